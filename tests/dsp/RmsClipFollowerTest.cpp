/*
 * Feeds constant signals to a level meter and reads back its level in decibels and its clip flag.
 * Each meter is prepared with a sample rate first, from which its hold length and smoothing
 * follow. State carries over from one process call to the next, so the rise, fall, hold and decay
 * checks depend on the order of their calls.
 */
#include "dsp/RmsClipFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tavone::dsp::RmsClipFollower;

namespace
{
// Channels of samples, handed to the meter as a span.
struct Channels
{
    std::vector<std::vector<float>> samples;
    // These point into the buffers of samples. Moving a Channels keeps them valid, but resizing a
    // channel may not, and a copy would still point at its source.
    std::vector<float*> pointers;

    Channels (size_t numChannels, size_t numSamples) : samples (numChannels, std::vector<float> (numSamples))
    {
        for (auto& channel : samples)
            pointers.push_back (channel.data());
    }

    // The span only borrows the buffers, so the Channels must outlive its use; a temporary passed
    // to process lasts until that call ends.
    operator tavone::dsp::ChannelSpan() const { return { pointers.data(), samples.size(), samples.empty() ? 0 : samples[0].size() }; }
};

// Needs at least one channel. In mono the right value is ignored, and channels past the second
// stay at zero.
Channels constant (size_t channels, size_t samples, float left, float right = 0.0f)
{
    Channels buffer (channels, samples);
    std::fill (buffer.samples[0].begin(), buffer.samples[0].end(), left);
    if (channels > 1)
        std::fill (buffer.samples[1].begin(), buffer.samples[1].end(), right);
    return buffer;
}
} // namespace

TEST (RmsClipFollower, StartsSilentWithItsHoldPrepared)
{
    RmsClipFollower meter;
    meter.prepare (44100.0);
    // 1.5 s x 44100 = 66150 samples.
    EXPECT_EQ (meter.clipHoldSamples, 66150);
    EXPECT_EQ (meter.levelDb.load(), -100.0f);
    EXPECT_FALSE (meter.clipping.load());
}

// The meter's mean square covers 1 - 1/e of a step up in 50 ms and falls to 1/e of it in 150 ms: its reading
// passes the level of those points after round(t x fs) samples, give or take one, one sample a call.
TEST (RmsClipFollower, RiseAndFallTimesMeasuredOnSteps)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        RmsClipFollower meter;
        meter.prepare (rate);
        // Counts one-sample calls from the meter's present state until the reading passes the
        // test. The cap ends the loop if that never happens.
        const auto samplesUntil = [&meter] (float input, auto reached)
        {
            int samples = 0;
            while (! reached (meter.levelDb.load()) && samples < 10000000)
            {
                meter.process (constant (1, 1, input));
                ++samples;
            }
            return samples;
        };

        const float amplitude = 0.5f;   // a mean square of 0.25
        // 0.25 x (1 - 1/e) is about 0.158, or -8.01 dB; at 44100 Hz it is due after 2205 samples.
        const float risenDb = 10.0f * std::log10 (0.25f * (1.0f - std::exp (-1.0f)));
        EXPECT_NEAR (samplesUntil (amplitude, [&] (float db) { return db >= risenDb; }), std::round (0.05 * rate), 1.0) << rate;

        // Brings the meter almost to its final -6.02 dB, so the fall starts from a settled level.
        samplesUntil (amplitude, [] (float db) { return db >= 10.0f * std::log10 (0.25f) - 1.0e-4f; });
        const float topDb = meter.levelDb.load();
        // A fall to 1/e of the mean square is 4.34 dB down from the reading actually reached.
        EXPECT_NEAR (samplesUntil (0.0f, [&] (float db) { return db <= topDb - 10.0f * std::log10 (std::exp (1.0f)); }),
                     std::round (0.15 * rate), 1.0) << rate;
    }
}

TEST (RmsClipFollower, AveragesTheSquaresOfTheChannelsPresent)
{
    RmsClipFollower stereo;
    stereo.prepare (48000.0);
    // The mean square is (0.25 + 0) / 2 = 0.125, and one second is twenty rise times.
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
    // With the right channel silent the mean square is 0.5, which reads -3.01 dB.
    bothFull.process (constant (2, 48000, 1.0f, 0.0f));
    EXPECT_NEAR (bothFull.levelDb.load(), -3.01f, 0.01f);
}

TEST (RmsClipFollower, HoldsTheClipForExactlyOneAndAHalfSeconds)
{
    RmsClipFollower meter;
    meter.prepare (44100.0);
    meter.process (constant (2, 1, 1.0f, 0.0f));
    EXPECT_TRUE (meter.clipping.load());

    // One sample short of the 66150-sample hold, so the flag must still stand; the next silent
    // sample clears it.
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
        // The value goes to the second channel beside a silent first, so clips must be found there
        // too.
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

    meter.process (Channels (2, 0));
    // No channels but 64 samples: the null pointer must not be read, nor the sum divided by a
    // channel count of zero.
    meter.process (tavone::dsp::ChannelSpan { nullptr, 0, 64 });
    EXPECT_EQ (meter.levelDb.load(), level);
    EXPECT_EQ (meter.meanSquare, meanSquare);
}

TEST (RmsClipFollower, SilenceDecaysToTheFloor)
{
    RmsClipFollower meter;
    meter.prepare (44100.0);
    meter.process (constant (1, 4410, 0.5f));
    // Ten seconds is over 66 fall times, about 290 dB down, so the reading rests exactly on the
    // floor.
    meter.process (constant (1, 441000, 0.0f));
    EXPECT_EQ (meter.levelDb.load(), -100.0f);
}
