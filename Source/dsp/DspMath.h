#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

// Level and time-constant conversions shared by every unit of the chain. Levels floor at -100 dB: a gain of
// -100 dB or less is silence, and silence reads as -100 dB.
namespace tavone::dsp
{
constexpr float pi = 3.14159265358979323846f;
constexpr float minusInfinityDb = -100.0f;

inline float decibelsToGain (float db) noexcept
{
    return db > minusInfinityDb ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

inline float gainToDecibels (float gain) noexcept
{
    return gain > 0.0f ? std::fmax (minusInfinityDb, 20.0f * std::log10 (gain)) : minusInfinityDb;
}

// One-pole coefficient that covers 1 - 1/e of a step in `seconds`, in single precision.
inline float onePoleCoefficient (float seconds, float sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (seconds * sampleRate));
}

// Hyperbolic tangent for the waveshapers, inline and without branches so that the oversampled loops stay
// tight. It works in double precision (exp by range reduction and a Taylor polynomial) and rounds once to
// float, so it is at least as accurate as the library's single-precision tanh.
inline float fastTanh (float input) noexcept
{
    constexpr double saturatesBeyond = 10.0;   // tanh rounds to +-1 in single precision from about 9.01 on
    constexpr double log2e = 1.4426950408889634, ln2High = 0.6931471805598903, ln2Low = 5.497923018708371e-14;
    constexpr double roundingShift = 6755399441055744.0;   // 1.5 * 2^52: adding it rounds to an integer

    const double x = std::fmin (std::fmax (static_cast<double> (input), -saturatesBeyond), saturatesBeyond);
    const double twoX = 2.0 * x;
    const double k = (twoX * log2e + roundingShift) - roundingShift;
    const double r = (twoX - k * ln2High) - k * ln2Low;   // |r| <= ln 2 / 2

    double p = 1.0 / 479001600.0;   // e^r, Taylor to the 12th power: relative error below 1e-15
    for (const double c : { 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0,
                            1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0 })
        p = p * r + c;

    const auto exponent = static_cast<std::int64_t> (static_cast<std::int32_t> (k) + 1023) << 52;
    double scale;
    std::memcpy (&scale, &exponent, sizeof (scale));
    const double e = p * scale;

    // Near zero e - 1 cancels; the series is exact to double precision there.
    const double small = x * (1.0 - x * x / 3.0);
    return static_cast<float> (std::fabs (x) < 1.0e-5 ? small : (e - 1.0) / (e + 1.0));
}

// Exact comparison for design caches: a value that differs in its last bit must count as a change.
inline bool sameValue (float a, float b) noexcept
{
    return std::equal_to<float>() (a, b);
}
} // namespace tavone::dsp
