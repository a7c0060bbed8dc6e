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

    // `numSamples` of process (0) at once, with the same bits: fed silence, a mean square (never negative) only
    // falls by its release, and 0 - x times the coefficient, added, is x minus x times it, rounded alike. One
    // subtraction and one product per sample, in series: the shortest path the recursion allows. A step that keeps
    // every bit (at +0, or where the product falls below the smallest normal number and is flushed) is the last.
    void fadeInSilence (int numSamples) noexcept
    {
        float value = meanSquare;
        const float coeff = releaseCoeff;
        for (int i = 0; i < numSamples; ++i)
        {
            const float next = value - value * coeff;
            if (sameBits (next, value))
                break;
            value = next;
        }
        meanSquare = value;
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
