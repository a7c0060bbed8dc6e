#pragma once

#include "DspMath.h"

namespace tavone::dsp
{
// Follows a squared peak with separate rise and fall time constants and reads it out in dB.
struct EnvelopeFollower
{
    double sampleRate = 44100.0;
    float attackMs = 10.0f;
    float releaseMs = 100.0f;
    float attackCoeff = 0.1f;
    float releaseCoeff = 0.01f;
    float meanSquare = 0.0f;

    void prepare (double newSampleRate, float newAttackMs, float newReleaseMs) noexcept
    {
        sampleRate = newSampleRate;
        attackMs = newAttackMs;
        releaseMs = newReleaseMs;
        const auto rate = static_cast<float> (sampleRate);
        attackCoeff = onePoleCoefficient (0.001f * attackMs, rate);
        releaseCoeff = onePoleCoefficient (0.001f * releaseMs, rate);
        meanSquare = 0.0f;
    }

    TAVONE_PER_SAMPLE void process (float squaredPeak) noexcept
    {
        const float coeff = squaredPeak > meanSquare ? attackCoeff : releaseCoeff;
        meanSquare += (squaredPeak - meanSquare) * coeff;
    }

    float levelDb() const noexcept
    {
        return levelDbOf (meanSquare);
    }

    // The level in dB of a mean square that this follower held, for callers that kept it.
    static float levelDbOf (float meanSquareValue) noexcept
    {
        return fastGainToDecibels (std::sqrt (std::max (meanSquareValue, 0.0f)));
    }
};
} // namespace tavone::dsp
