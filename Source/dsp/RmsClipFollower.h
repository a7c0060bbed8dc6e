#pragma once

#include "ChannelSpan.h"
#include "DspMath.h"

#include <atomic>

namespace tavone::dsp
{
// Measures the RMS level of channels 0 and 1 (smoothed, 50 ms rise and 150 ms fall) and holds a clip flag
// for 1.5 s after any sample of magnitude 1.0 or more. The audio thread publishes `levelDb` and `clipping`
// once per call; the editor reads them at any moment, so they are relaxed atomics.
struct RmsClipFollower
{
    static constexpr float attackSeconds = 0.05f;
    static constexpr float releaseSeconds = 0.15f;
    static constexpr double clipHoldSeconds = 1.5;
    static constexpr float clipThreshold = 1.0f;

    double sampleRate = 44100.0;
    float attackCoeff = 0.1f;
    float releaseCoeff = 0.03f;
    float meanSquare = 0.0f;
    int clipHoldSamples = 0;
    int clipHoldCounter = 0;
    std::atomic<float> levelDb { minusInfinityDb };
    std::atomic<bool> clipping { false };

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        const auto rate = static_cast<float> (sampleRate);
        attackCoeff = onePoleCoefficient (attackSeconds, rate);
        releaseCoeff = onePoleCoefficient (releaseSeconds, rate);
        clipHoldSamples = static_cast<int> (clipHoldSeconds * sampleRate);
        reset();
    }

    // Back to silence: level at the floor, no clip.
    void reset() noexcept
    {
        meanSquare = 0.0f;
        clipHoldCounter = 0;
        levelDb.store (minusInfinityDb, std::memory_order_relaxed);
        clipping.store (false, std::memory_order_relaxed);
    }

    void process (const ChannelSpan& block) noexcept
    {
        const size_t numSamples = block.numSamples;
        if (block.numChannels == 0 || numSamples == 0)
            return;

        const float* left = block.channel (0);
        const float* right = block.numChannels > 1 ? block.channel (1) : nullptr;

        for (size_t i = 0; i < numSamples; ++i)
        {
            float squares = left[i] * left[i];
            float peak = std::fabs (left[i]);

            if (right != nullptr)
            {
                squares = (squares + right[i] * right[i]) / 2.0f;
                peak = std::max (peak, std::fabs (right[i]));
            }

            meanSquare += (squares - meanSquare) * (squares > meanSquare ? attackCoeff : releaseCoeff);

            if (peak >= clipThreshold)
                clipHoldCounter = clipHoldSamples;
            else if (clipHoldCounter > 0)
                --clipHoldCounter;
        }

        levelDb.store (levelDbOf (meanSquare), std::memory_order_relaxed);
        clipping.store (clipHoldCounter > 0, std::memory_order_relaxed);
    }

    // Whether the meter shows nothing: its level at the floor, no clip held.
    bool showsNothing() const noexcept { return clipHoldCounter == 0 && levelDbOf (meanSquare) <= minusInfinityDb; }

private:
    static float levelDbOf (float meanSquareValue) noexcept { return gainToDecibels (std::sqrt (std::max (0.0f, meanSquareValue))); }
};
} // namespace tavone::dsp
