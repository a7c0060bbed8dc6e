#include "dsp/EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

using tavone::dsp::EnvelopeFollower;

TEST (EnvelopeFollower, ReadsTheFloorWhenSilent)
{
    EnvelopeFollower follower;
    follower.prepare (48000.0, 10.0f, 100.0f);
    EXPECT_EQ (follower.levelDb(), -100.0f);
    follower.process (0.0f);
    EXPECT_EQ (follower.levelDb(), -100.0f);
}

// On a step up the mean square covers 1 - 1/e of it in the attack time; on a step down it falls to 1/e of
// where it was in the release time: round(t x fs) samples, give or take one, or 0.2 % over long times, where
// single-precision rounding adds up over tens of thousands of steps.
TEST (EnvelopeFollower, AttackAndReleaseTimesMeasuredOnSteps)
{
    struct Case
    {
        double rate;
        float attackMs, releaseMs;
    };
    for (const auto& c : { Case { 44100.0, 10.0f, 500.0f }, Case { 48000.0, 10.0f, 100.0f }, Case { 96000.0, 500.0f, 500.0f } })
    {
        EnvelopeFollower follower;
        follower.prepare (c.rate, c.attackMs, c.releaseMs);
        const auto samplesUntil = [&follower] (float input, auto reached)
        {
            int samples = 0;
            while (! reached (follower.meanSquare) && samples < 10000000)
            {
                follower.process (input);
                ++samples;
            }
            return samples;
        };

        const auto tolerance = [] (double samples) { return std::max (1.0, 0.002 * samples); };
        const float step = 0.25f;
        const int rise = samplesUntil (step, [&] (float m) { return m >= step * (1.0f - std::exp (-1.0f)); });
        const double attackSamples = std::round (c.attackMs * 0.001 * c.rate);
        EXPECT_NEAR (rise, attackSamples, tolerance (attackSamples)) << c.rate << " Hz";

        // Settled after ten attack times; single precision leaves a slow follower a few thousandths of a dB short.
        for (int i = 0; i < 10 * static_cast<int> (attackSamples); ++i)
            follower.process (step);
        EXPECT_NEAR (follower.levelDb(), 10.0f * std::log10 (step), 0.01f);
        const float top = follower.meanSquare;
        const int fall = samplesUntil (0.0f, [&] (float m) { return m <= top * std::exp (-1.0f); });
        const double releaseSamples = std::round (c.releaseMs * 0.001 * c.rate);
        EXPECT_NEAR (fall, releaseSamples, tolerance (releaseSamples)) << c.rate << " Hz";
    }
}

TEST (EnvelopeFollower, LevelNeverFallsAsTheMeanSquareRises)
{
    // The chain compares two followers' mean squares instead of their levels; that is only sound while the
    // level is monotonic, checked here across the whole range on a dense grid of floats.
    EnvelopeFollower follower;
    float previous = -1000.0f;
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 4099)
    {
        std::memcpy (&follower.meanSquare, &bits, sizeof (bits));
        const float level = follower.levelDb();
        ASSERT_GE (level, previous) << follower.meanSquare;
        previous = level;
    }
}

// Skipped silence fades a follower at once: the same bits as that many silent samples, from any level (down to the
// subnormal ones and +0), with denormals flushed (as in the plug-in) or kept (as in the browser).
TEST (EnvelopeFollower, FadesInSilenceAsSilentSamplesWould)
{
    for (bool flushDenormals : { false, true })
    {
        SCOPED_TRACE (flushDenormals ? "denormals flushed" : "denormals kept");
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals.emplace();

        for (float start : { 1.0f, 0.1f, 3.0e-5f, 1.0e-30f, 4.0f * std::numeric_limits<float>::min(), 1.0e-40f, 0.0f })
            for (int numSamples : { 1, 7, 256, 48000 * 50 })
            {
                EnvelopeFollower sampled, faded;
                for (auto* follower : { &sampled, &faded })
                {
                    follower->prepare (48000.0, 500.0f, 500.0f);
                    follower->meanSquare = start;
                }
                for (int i = 0; i < numSamples; ++i)
                    sampled.process (0.0f);
                faded.fadeInSilence (numSamples);

                std::uint32_t sampledBits, fadedBits;
                std::memcpy (&sampledBits, &sampled.meanSquare, sizeof (float));
                std::memcpy (&fadedBits, &faded.meanSquare, sizeof (float));
                EXPECT_EQ (fadedBits, sampledBits) << "from " << start << " over " << numSamples << " samples";
            }
    }
}
