#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <vector>

// Measuring helpers for the DSP tests: every expectation is computed from a formula, and these only read what
// a unit actually does.
namespace testsupport
{
constexpr double pi = 3.14159265358979323846;

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

// Amplitude of the component at `frequency` in `signal`, over whole periods from `start` (a single-bin DFT).
inline double amplitudeAt (const std::vector<float>& signal, double frequency, double sampleRate, size_t start)
{
    const double samplesPerPeriod = sampleRate / frequency;
    const auto periods = std::floor (static_cast<double> (signal.size() - start) / samplesPerPeriod);
    const auto length = static_cast<size_t> (std::floor (periods * samplesPerPeriod));
    double re = 0.0, im = 0.0;

    for (size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double> (i) / sampleRate;
        re += signal[start + i] * std::cos (phase);
        im += signal[start + i] * std::sin (phase);
    }

    return 2.0 * std::hypot (re, im) / static_cast<double> (length);
}

inline std::vector<float> sine (double frequency, double sampleRate, size_t length, double amplitude = 1.0)
{
    std::vector<float> signal (length);
    for (size_t i = 0; i < length; ++i)
        signal[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (i) / sampleRate));
    return signal;
}

// Uniform white noise in [-amplitude, amplitude], the same for the same seed.
inline std::vector<float> noise (size_t length, float amplitude, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> signal (length);
    for (auto& x : signal)
        x = uniform (random);
    return signal;
}

// Gain in dB of a per-sample process at `frequency`: one second to settle, then half a second measured.
inline double responseDb (const std::function<float (float)>& process, double frequency, double sampleRate)
{
    const auto settle = static_cast<size_t> (sampleRate);
    auto signal = sine (frequency, sampleRate, settle + static_cast<size_t> (sampleRate / 2), 0.1);
    for (auto& x : signal)
        x = process (x);
    return toDb (amplitudeAt (signal, frequency, sampleRate, settle) / 0.1);
}

// Complex response of a bilinear-transformed analogue prototype, evaluated at the warped frequency `s`.
inline std::complex<double> warpedS (double cutoff, double sampleRate, double frequency)
{
    return { 0.0, std::tan (pi * frequency / sampleRate) / std::tan (pi * cutoff / sampleRate) };
}

inline std::complex<double> svfBand (int mode, double centre, double gainDb, double q, double sampleRate, double frequency)
{
    const auto s = warpedS (centre, sampleRate, frequency);
    const double k = 1.0 / q;
    const auto denominator = s * s + k * s + 1.0;
    const double a = std::pow (10.0, gainDb / 20.0);
    const std::complex<double> shaped = mode == 0 ? 1.0 / denominator : mode == 1 ? k * s / denominator : s * s / denominator;
    return 1.0 + (a - 1.0) * shaped;
}

// Response of a bilinear-transformed state-variable band with pre-warped centre `centre`: the analogue
// prototype evaluated at the warped frequency. mode 0 low shelf, 1 bell, 2 high shelf.
inline double svfBandDb (int mode, double centre, double gainDb, double q, double sampleRate, double frequency)
{
    return toDb (std::abs (svfBand (mode, centre, gainDb, q, sampleRate, frequency)));
}
} // namespace testsupport
