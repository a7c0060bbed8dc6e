#include "dsp/SoftKneeCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using tavone::dsp::SoftKneeCompressor;

namespace
{
SoftKneeCompressor parallelSettings()
{
    SoftKneeCompressor compressor;
    compressor.prepare (48000.0, -14.0f, 6.0f, 0.01f, 0.05f, 3.0f);
    return compressor;
}

float dbToLinear (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (SoftKneeCompressor, StaticCurveAroundTheKnee)
{
    const auto compressor = parallelSettings();
    const float slope = 1.0f / 6.0f - 1.0f;

    const std::pair<float, float> cases[] = {
        { -14.0f - 10.0f, 0.0f },                    // far below
        { -14.0f - 1.5f, 0.0f },                     // bottom edge of the 3 dB knee
        { -14.0f, 2.25f * slope / 6.0f },            // middle of the knee: (1.5)^2 s / (2 * 3)
        { -14.0f + 1.5f, 1.5f * slope },             // top edge: -1.25 dB, where knee and line meet
        { -14.0f + 12.0f, 12.0f * slope },           // on the line
    };

    for (auto [levelDb, expected] : cases)
        EXPECT_NEAR (compressor.staticCurveDb (levelDb), expected, 1.0e-5f) << "level " << levelDb;

    EXPECT_NEAR (compressor.staticCurveDb (-12.5f), -1.25f, 1.0e-5f);
}

TEST (SoftKneeCompressor, SettlesToTheStaticCurve)
{
    auto compressor = parallelSettings();
    float gain = 1.0f;
    for (int i = 0; i < 48000; ++i)
        gain = compressor.computeGain (dbToLinear (-12.5f));
    EXPECT_NEAR (20.0f * std::log10 (gain), -1.25f, 1.0e-4f);

    for (int i = 0; i < 48000; ++i)
        gain = compressor.computeGain (dbToLinear (-15.5f));
    EXPECT_NEAR (gain, 1.0f, 1.0e-5f);
}

TEST (SoftKneeCompressor, GrowsWithAttackAndRecoversWithRelease)
{
    auto compressor = parallelSettings();
    const float target = 10.0f * (1.0f / 6.0f - 1.0f);   // 10 dB over the threshold
    const float attack = 1.0f - std::exp (-1.0f / (0.01f * 48000.0f));
    const float release = 1.0f - std::exp (-1.0f / (0.05f * 48000.0f));

    compressor.computeGain (dbToLinear (-4.0f));
    EXPECT_NEAR (compressor.envelopeDb, target * attack, 1.0e-5f);

    for (int i = 1; i < 480; ++i)
        compressor.computeGain (dbToLinear (-4.0f));
    EXPECT_NEAR (compressor.envelopeDb, target * (1.0f - std::pow (1.0f - attack, 480.0f)), 2.0e-3f);

    const float held = compressor.envelopeDb;
    for (int i = 0; i < 2400; ++i)
        compressor.computeGain (0.0f);
    EXPECT_NEAR (compressor.envelopeDb, held * std::pow (1.0f - release, 2400.0f), 2.0e-3f);
}

TEST (SoftKneeCompressor, HardKneeBelowOneThousandthOfADb)
{
    SoftKneeCompressor compressor;
    compressor.prepare (48000.0, -20.0f, 4.0f, 0.01f, 0.1f, 0.0009f);
    EXPECT_EQ (compressor.staticCurveDb (-20.1f), 0.0f);
    EXPECT_NEAR (compressor.staticCurveDb (-19.9f), 0.1f * (0.25f - 1.0f), 1.0e-5f);

    compressor.kneeDb = 0.001f;   // soft again: inside the knee the curve is quadratic
    EXPECT_NEAR (compressor.staticCurveDb (-20.0f), 0.0005f * 0.0005f * -0.75f / 0.002f, 1.0e-7f);
}

TEST (SoftKneeCompressor, SilenceReadsAsTheFloor)
{
    auto compressor = parallelSettings();
    EXPECT_EQ (compressor.computeGain (0.0f), 1.0f);
    EXPECT_EQ (compressor.envelopeDb, 0.0f);
}

TEST (SoftKneeCompressor, GainsStayWithinAHundredThousandthOfTheLibrarysConversions)
{
    // Peaks from far below to above the knee, densest around the knee's start, with the threshold moving as
    // the parallel stage moves it; the reference runs the same envelope on the library's logarithm and power.
    for (float kneeDb : { 3.0f, 0.0f, 12.0f })
    {
        // Prepared hard-kneed, then given the knee under test as a plain field: the curve must follow it.
        SoftKneeCompressor compressor;
        compressor.prepare (48000.0, -14.0f, 6.0f, 0.01f, 0.05f, 0.0f);
        compressor.computeGain (0.01f);
        compressor.kneeDb = kneeDb;
        float envelopeDb = 0.0f;

        for (int i = 0; i < 20000; ++i)
        {
            compressor.thresholdDb = i < 10000 ? -14.0f : -14.0f - 10.0f * static_cast<float> (i - 10000) / 10000.0f;
            const float kneeStartDb = compressor.thresholdDb - kneeDb / 2.0f;
            const float peak = dbToLinear (kneeStartDb + 0.002f * static_cast<float> ((i * 7919) % 2001 - 1000)
                                           + ((i % 5 == 0) ? -40.0f : 0.0f));

            const float target = compressor.staticCurveDb (tavone::dsp::gainToDecibels (peak));
            envelopeDb += (target - envelopeDb) * (envelopeDb <= target ? compressor.releaseCoeff : compressor.attackCoeff);

            const float expected = tavone::dsp::decibelsToGain (envelopeDb);
            ASSERT_NEAR (compressor.computeGain (peak), expected, 1.0e-5f * expected) << "knee " << kneeDb << ", " << i;
        }
    }
}

TEST (SoftKneeCompressor, AWholeBlockGivesTheGainsOfSampleBySample)
{
    // Silence, quiet peaks, a burst into the knee and beyond, release, and a settled stretch; in blocks of
    // uneven sizes, with the result written over the peaks and to a separate array; with the threshold held, and
    // with a threshold that moves every sample (a knob ramping), set before each sample-by-sample call.
    std::vector<float> peaks, thresholds;
    for (int i = 0; i < 6000; ++i)
    {
        const float t = static_cast<float> (i);
        const float burst = (i >= 1000 && i < 2500) ? 0.9f * std::fabs (std::sin (0.013f * t)) + 0.05f : 0.0f;
        const float quiet = i < 500 ? 0.0f : 0.01f * (1.0f + std::sin (0.002f * t));
        peaks.push_back (i >= 5000 ? 0.5f : std::max (burst, quiet));
        thresholds.push_back (-19.0f + 5.0f * std::sin (0.0031f * t));
    }

    for (bool movingThreshold : { false, true })
        for (bool inPlace : { true, false })
        {
            auto sampleBySample = parallelSettings();
            auto wholeBlocks = parallelSettings();
            std::vector<float> blockPeaks = peaks, gains (peaks.size());

            for (size_t start = 0, size = 1; start < peaks.size(); start += size, size = size * 3 % 1021 + 1)
            {
                const int count = static_cast<int> (std::min (size, peaks.size() - start));
                float* out = inPlace ? blockPeaks.data() + start : gains.data() + start;
                if (movingThreshold)
                    wholeBlocks.computeGains (blockPeaks.data() + start, thresholds.data() + start, out, count);
                else
                    wholeBlocks.computeGains (blockPeaks.data() + start, out, count);

                for (size_t i = start; i < start + static_cast<size_t> (count); ++i)
                {
                    if (movingThreshold)
                        sampleBySample.thresholdDb = thresholds[i];
                    ASSERT_EQ (out[i - start], sampleBySample.computeGain (peaks[i]))
                        << (movingThreshold ? "moving threshold, " : "") << (inPlace ? "in place, " : "") << "sample " << i;
                }
            }
            EXPECT_EQ (wholeBlocks.envelopeDb, sampleBySample.envelopeDb);
            EXPECT_EQ (wholeBlocks.thresholdDb, sampleBySample.thresholdDb);
        }

    // An empty block changes nothing, not even the threshold.
    auto compressor = parallelSettings();
    compressor.computeGains (peaks.data(), thresholds.data(), nullptr, 0);
    EXPECT_EQ (compressor.thresholdDb, -14.0f);
    EXPECT_EQ (compressor.envelopeDb, 0.0f);
}
