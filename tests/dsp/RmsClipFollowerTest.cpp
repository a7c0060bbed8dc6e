#include "dsp/RmsClipFollower.h"

#include <gtest/gtest.h>

#include <cmath>

using tavone::dsp::RmsClipFollower;

namespace
{
juce::AudioBuffer<float> constant (int channels, int samples, float left, float right = 0.0f)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample (0, i, left);
        if (channels > 1)
            buffer.setSample (1, i, right);
    }
    return buffer;
}
} // namespace

TEST (RmsClipFollower, PreparesItsTimeConstantsAndHold)
{
    RmsClipFollower meter;
    meter.prepare (44100.0);
    EXPECT_EQ (meter.clipHoldSamples, 66150);
    EXPECT_FLOAT_EQ (meter.attackCoeff, 1.0f - std::exp (-1.0f / (0.05f * 44100.0f)));
    EXPECT_FLOAT_EQ (meter.releaseCoeff, 1.0f - std::exp (-1.0f / (0.15f * 44100.0f)));
    EXPECT_EQ (meter.levelDb.load(), -100.0f);
    EXPECT_FALSE (meter.clipping.load());
}

TEST (RmsClipFollower, AveragesTheSquaresOfTheChannelsPresent)
{
    RmsClipFollower stereo;
    stereo.prepare (48000.0);
    stereo.process (constant (2, 48000, 0.5f, 0.0f));
    EXPECT_NEAR (stereo.levelDb.load(), 20.0f * std::log10 (std::sqrt (0.125f)), 0.01f);   // -9.03 dB
    EXPECT_FALSE (stereo.clipping.load());

    RmsClipFollower mono;
    mono.prepare (48000.0);
    mono.process (constant (1, 48000, 1.0f));
    EXPECT_NEAR (mono.levelDb.load(), 0.0f, 0.01f);
    EXPECT_TRUE (mono.clipping.load());

    RmsClipFollower bothFull;
    bothFull.prepare (48000.0);
    bothFull.process (constant (2, 48000, 1.0f, 0.0f));
    EXPECT_NEAR (bothFull.levelDb.load(), -3.01f, 0.01f);
}

TEST (RmsClipFollower, HoldsTheClipForExactlyOneAndAHalfSeconds)
{
    RmsClipFollower meter;
    meter.prepare (44100.0);
    meter.process (constant (2, 1, 1.0f, 0.0f));
    EXPECT_TRUE (meter.clipping.load());

    meter.process (constant (2, 66149, 0.0f));
    EXPECT_TRUE (meter.clipping.load());
    meter.process (constant (2, 1, 0.0f));
    EXPECT_FALSE (meter.clipping.load());
}

TEST (RmsClipFollower, ClipsFromAMagnitudeOfExactlyOne)
{
    const std::pair<float, bool> cases[] = { { 1.0f, true }, { -1.0f, true }, { std::nextafter (1.0f, 0.0f), false }, { 0.5f, false } };
    for (auto [value, clips] : cases)
    {
        RmsClipFollower meter;
        meter.prepare (44100.0);
        meter.process (constant (2, 4, 0.0f, value));
        EXPECT_EQ (meter.clipping.load(), clips) << value;
    }
}

TEST (RmsClipFollower, AnEmptyChunkChangesNothing)
{
    RmsClipFollower meter;
    meter.prepare (44100.0);
    meter.process (constant (2, 1000, 0.7f, 0.7f));
    const float level = meter.levelDb.load();
    const float meanSquare = meter.meanSquare;

    meter.process (juce::AudioBuffer<float> (2, 0));
    meter.process (juce::AudioBuffer<float> (0, 64));
    EXPECT_EQ (meter.levelDb.load(), level);
    EXPECT_EQ (meter.meanSquare, meanSquare);
}

TEST (RmsClipFollower, SilenceDecaysToTheFloor)
{
    RmsClipFollower meter;
    meter.prepare (44100.0);
    meter.process (constant (1, 4410, 0.5f));
    meter.process (constant (1, 441000, 0.0f));
    EXPECT_EQ (meter.levelDb.load(), -100.0f);
}
