#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

// Level and time-constant conversions shared by every unit of the chain. Levels floor at -100 dB: a gain of
// -100 dB or less is silence, and silence reads as -100 dB.
namespace tavone::dsp
{
constexpr float pi = 3.14159265358979323846f;
constexpr float minusInfinityDb = -100.0f;

// `condition ? whenTrue : whenFalse`, chosen by bit masks: the same value, but a loop built from such choices
// compiles to vector code at any vector width, where the compiler may not turn a branch into a blend.
inline float selectBits (bool condition, float whenTrue, float whenFalse) noexcept
{
    std::uint32_t t, f;
    std::memcpy (&t, &whenTrue, sizeof (t));
    std::memcpy (&f, &whenFalse, sizeof (f));
    const auto mask = std::uint32_t (0) - static_cast<std::uint32_t> (condition);
    const std::uint32_t chosen = (t & mask) | (f & ~mask);
    float result;
    std::memcpy (&result, &chosen, sizeof (result));
    return result;
}

inline float decibelsToGain (float db) noexcept
{
    return db > minusInfinityDb ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

inline float gainToDecibels (float gain) noexcept
{
    return gain > 0.0f ? std::max (minusInfinityDb, 20.0f * std::log10 (gain)) : minusInfinityDb;
}

// One-pole coefficient that covers 1 - 1/e of a step in `seconds`, in single precision.
inline float onePoleCoefficient (float seconds, float sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (seconds * sampleRate));
}

// Every filter of the chain is designed at most at this fraction of the sample rate. Near the Nyquist frequency a
// design's warped frequency runs off to infinity; at 44.1 kHz and above no design of the chain comes near it.
constexpr float maxDesignFrequencyRatio = 0.45f;

inline float designFrequency (float frequency, float sampleRate) noexcept
{
    return std::min (frequency, maxDesignFrequencyRatio * sampleRate);
}

// Exact comparison for design caches: a value that differs in its last bit must count as a change.
inline bool sameValue (float a, float b) noexcept
{
    return std::equal_to<float>() (a, b);
}

// What a filter was last designed for, so that asking again for the same design costs comparisons only. Every
// value starts as one that equals nothing (NaN, and no mode), so the first request after a preparation designs.
struct DesignKey
{
    int mode = -1;
    float frequency = std::numeric_limits<float>::quiet_NaN();
    float q = std::numeric_limits<float>::quiet_NaN();
    float gainDb = std::numeric_limits<float>::quiet_NaN();
};
} // namespace tavone::dsp
