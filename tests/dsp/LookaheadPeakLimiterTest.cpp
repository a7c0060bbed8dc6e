/*
 * Checks a peak limiter that delays its input and lowers one shared gain in time for loud samples.
 * Some tests compare the output with values worked out from the ceiling and the lookahead; others
 * read the limiter's fields directly, such as the running sum and the queue of minimums. The
 * limiter works in place and keeps its state between calls, so prepare must come first. Copies of
 * a prepared limiter serve as twins: one takes a shortcut, the other processes sample by sample or
 * as a whole, and expectSameState then compares everything that affects later output.
 */
#include "dsp/LookaheadPeakLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using tavone::dsp::LookaheadPeakLimiter;

namespace
{
// The quiet signals below stay within 0.89, just under this, so they need no reduction.
constexpr float ceiling = 0.891250908f;

LookaheadPeakLimiter preparedAt (double sampleRate)
{
    LookaheadPeakLimiter limiter;
    limiter.prepare (sampleRate);
    return limiter;
}

// Every state that decides what comes out later.
void expectSameState (const LookaheadPeakLimiter& actual, const LookaheadPeakLimiter& expected, int n)
{
    // Exact comparison throughout, floats included: a shortcut that is merely close would drift
    // away from the full computation later. EXPECT lets one failure list each field that differs.
    EXPECT_EQ (actual.sampleCounter, expected.sampleCounter) << n;
    EXPECT_EQ (actual.writeIndex, expected.writeIndex) << n;
    EXPECT_EQ (actual.avgIndex, expected.avgIndex) << n;
    EXPECT_EQ (actual.avgSum, expected.avgSum) << n;
    EXPECT_EQ (actual.minHead, expected.minHead) << n;
    EXPECT_EQ (actual.minCount, expected.minCount) << n;
    EXPECT_EQ (actual.minTimes, expected.minTimes) << n;
    EXPECT_EQ (actual.minValues, expected.minValues) << n;
    EXPECT_EQ (actual.avgRing, expected.avgRing) << n;
    EXPECT_EQ (actual.onesInRing, expected.onesInRing) << n;
    EXPECT_EQ (actual.delayLine0, expected.delayLine0) << n;
    EXPECT_EQ (actual.delayLine1, expected.delayLine1) << n;
    EXPECT_EQ (actual.gain, expected.gain) << n;
}
} // namespace

TEST (LookaheadPeakLimiter, LookaheadFollowsTheSampleRate)
{
    // The figures fit 1.5 ms rounded to the nearest sample: 44100 * 0.0015 = 66.15 gives 66, 1800
    // gives 2.7 and so 3, 1600 gives 2.4 and so 2.
    const std::pair<double, int> cases[] = { { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 }, { 1800.0, 3 }, { 1600.0, 2 }, { 1000.0, 2 } };
    for (auto [rate, lookahead] : cases)
        EXPECT_EQ (preparedAt (rate).lookahead, lookahead) << rate;

    auto limiter = preparedAt (44100.0);
    EXPECT_FLOAT_EQ (limiter.ceiling, ceiling);
    // The per-sample step of an exponential release with a time constant of 0.1 s: 1 - exp (-1 /
    // 4410), about 0.000227.
    EXPECT_FLOAT_EQ (limiter.releaseCoeff, 1.0f - std::exp (-1.0f / (0.1f * 44100.0f)));
}

TEST (LookaheadPeakLimiter, QuietInputComesOutDelayedAndUnchanged)
{
    auto limiter = preparedAt (44100.0);
    // One less than the lookahead, because a sample counts as the first of its own window.
    const int delay = limiter.lookahead - 1;   // 65 samples at 44.1 kHz

    std::vector<float> left (2000), right (2000);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> quiet (-0.89f, 0.89f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = quiet (random);
        right[i] = quiet (random);
    }

    auto outLeft = left, outRight = right;
    limiter.processSamples (outLeft.data(), outRight.data(), static_cast<int> (outLeft.size()));

    for (size_t i = 0; i < left.size(); ++i)
    {
        // The first 65 outputs come from the cleared delay line. From then on the match is exact,
        // which requires a gain of exactly 1.
        const float expectedLeft = i >= static_cast<size_t> (delay) ? left[i - static_cast<size_t> (delay)] : 0.0f;
        const float expectedRight = i >= static_cast<size_t> (delay) ? right[i - static_cast<size_t> (delay)] : 0.0f;
        ASSERT_EQ (outLeft[i], expectedLeft) << i;
        ASSERT_EQ (outRight[i], expectedRight) << i;
    }
}

TEST (LookaheadPeakLimiter, ASingleLoudSampleLeavesExactlyAtTheCeiling)
{
    auto limiter = preparedAt (48000.0);
    const int length = limiter.lookahead;
    std::vector<float> samples (static_cast<size_t> (4 * length), 0.0f);
    // Needs a gain of 0.891 / 2, about 0.446.
    samples[10] = 2.0f;

    std::vector<float> gains;
    for (auto& x : samples)
    {
        // One sample per call, so that the gain can be recorded after each; a null second channel
        // means mono.
        limiter.processSamples (&x, nullptr, 1);
        gains.push_back (limiter.gain);
    }

    // 10 + 71 = 81 at 48 kHz, where the lookahead is 72.
    const size_t exit = 10 + static_cast<size_t> (length - 1);
    EXPECT_EQ (samples[exit], ceiling);

    // The gain ramps down linearly over L samples to what the loud sample needs.
    const float step = (1.0f - ceiling / 2.0f) / static_cast<float> (length);
    // At i = 10 the gain has gone down by one step of about 0.0077. At i = 81 it has gone down by
    // 72 steps, just as the loud sample leaves.
    for (size_t i = 10; i <= exit; ++i)
        EXPECT_NEAR (gains[i], 1.0f - step * static_cast<float> (i - 9), 1.0e-6f) << i;

    // Compares samples 154 and 153: by then the loud sample has passed through the whole window
    // and the release is raising the gain.
    EXPECT_GT (gains[exit + 1 + static_cast<size_t> (length)], gains[exit + static_cast<size_t> (length)]);
}

TEST (LookaheadPeakLimiter, ConstantFullScaleAfterResetIsSilentThenAtTheCeiling)
{
    auto limiter = preparedAt (44100.0);
    // Leaves sound in the delay line for the reset to clear. The temporary vector lives until the
    // end of this statement, long enough for the call.
    limiter.processSamples (std::vector<float> (100, 0.3f).data(), nullptr, 100);
    limiter.reset();

    std::vector<float> samples (500, 1.0f);
    limiter.processSamples (samples.data(), nullptr, static_cast<int> (samples.size()));

    // The first full-scale sample leaves at index 65, when 66 samples have brought the gain down
    // to the ceiling.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ (samples[i], i < 65 ? 0.0f : ceiling) << i;
}

TEST (LookaheadPeakLimiter, NothingAboveTheCeilingLeavesIt)
{
    for (double rate : { 22050.0, 44100.0, 192000.0 })
    {
        auto limiter = preparedAt (rate);
        std::mt19937 random (11);
        std::uniform_real_distribution<float> loud (-8.0f, 8.0f);
        std::bernoulli_distribution burst (0.01);

        std::vector<float> left (20000), right (20000);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Bursts reach 8 * 4 = 32, the rest 2.4. Both channels share the scale, but their
            // samples are drawn separately, so either one can hold the larger peak.
            const float scale = burst (random) ? 4.0f : 0.3f;
            left[i] = loud (random) * scale;
            right[i] = loud (random) * scale;
        }

        // 333 is no multiple of the lookaheads at these rates, so block borders fall at changing
        // places in the window. The last block has 20 samples.
        for (size_t start = 0; start < left.size(); start += 333)
        {
            const int n = static_cast<int> (std::min<size_t> (333, left.size() - start));
            limiter.processSamples (left.data() + start, right.data() + start, n);
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            // The small margin allows for rounding in the product of sample and gain.
            ASSERT_LE (std::fabs (left[i]), ceiling * (1.0f + 1.0e-6f)) << i << " at " << rate;
            ASSERT_LE (std::fabs (right[i]), ceiling * (1.0f + 1.0e-6f)) << i << " at " << rate;
        }
    }
}

TEST (LookaheadPeakLimiter, BothChannelsShareTheGain)
{
    auto limiter = preparedAt (44100.0);
    std::vector<float> left (400, 0.5f), right (400, 0.25f);
    // Loud on the left alone; its gain of about 0.297 must reach the right channel too.
    left[100] = 3.0f;
    const auto inLeft = left, inRight = right;
    limiter.processSamples (left.data(), right.data(), 400);

    // Output divided by the delayed input leaves the gain. The first 65 outputs are skipped
    // because they come from the empty delay line.
    for (size_t i = 65; i < 400; ++i)
        ASSERT_FLOAT_EQ (left[i] / inLeft[i - 65], right[i] / inRight[i - 65]) << i;

    // Sample 100 leaves at 165, where the right channel should be near 0.25 * 0.297 = 0.074.
    EXPECT_LT (right[165], 0.25f * 0.9f);
}

TEST (LookaheadPeakLimiter, TheRunningSumIsExactAfterEveryWindow)
{
    auto limiter = preparedAt (48000.0);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> loud (-5.0f, 5.0f);

    for (int block = 0; block < 2000; ++block)
    {
        // Exactly one window per block, so avgIndex is back at 0 whenever the sum is checked.
        std::vector<float> samples (static_cast<size_t> (limiter.lookahead));
        for (auto& x : samples)
            x = loud (random);
        limiter.processSamples (samples.data(), nullptr, limiter.lookahead);

        // Added up afresh in double and compared without tolerance: over 2000 windows, adding and
        // subtracting must leave no error behind in avgSum.
        double exact = 0.0;
        for (float value : limiter.avgRing)
            exact += static_cast<double> (value);
        ASSERT_EQ (limiter.avgIndex, 0);
        ASSERT_EQ (limiter.avgSum, exact) << "window " << block;
    }
}

TEST (LookaheadPeakLimiter, ResetRestoresTheRestingState)
{
    auto limiter = preparedAt (44100.0);
    std::vector<float> samples (300, 2.0f);
    limiter.processSamples (samples.data(), samples.data(), 300);

    limiter.reset();
    EXPECT_EQ (limiter.gain, 1.0f);
    // 66 slots holding 1.0 each, which stands for no reduction.
    EXPECT_EQ (limiter.avgSum, 66.0);
    EXPECT_EQ (limiter.minCount, 0);
    EXPECT_EQ (limiter.sampleCounter, 0);
    EXPECT_EQ (limiter.writeIndex, 0);
    for (float x : limiter.delayLine0)
        EXPECT_EQ (x, 0.0f);
    EXPECT_EQ (limiter.delayLine0.size(), 66u);
    // The queue of minimums has one slot more than the lookahead of 66.
    EXPECT_EQ (limiter.minValues.size(), 67u);
}

TEST (LookaheadPeakLimiter, SkippingASteadyInputIsRunningIt)
{
    // Once a loud passage has been released and the input holds one value (silence, or the last trace a stopped
    // filter gives), the limiter is steady; skipping n samples must leave it exactly where processing them does,
    // for lengths that end inside, on and across the ring's windows.
    const juce::ScopedNoDenormals noDenormals;
    for (float steady : { 0.0f, 2.0e-37f, -1.0e-30f })
        for (int n : { 1, 7, 71, 72, 73, 256, 4096 })
        {
            auto run = preparedAt (48000.0);
            std::vector<float> loud (500, 3.0f);
            run.processSamples (loud.data(), loud.data(), 500);
            EXPECT_FALSE (run.isSteady());

            int samples = 0;
            // Sixty seconds of samples is the limit, so a release that never settles fails the
            // assertion below instead of hanging the test.
            for (; ! run.isSteady() && samples < 48000 * 60; ++samples)
            {
                float left = steady, right = steady;
                run.processSamples (&left, &right, 1);
            }
            ASSERT_TRUE (run.isSteady()) << "the release never settled";

            // The copy is taken before `run` goes on, so both start from the same steady state.
            auto skipped = run;
            std::vector<float> left (static_cast<size_t> (n), steady), right = left;
            run.processSamples (left.data(), right.data(), n);
            skipped.skipSteadyInput (n);

            // The gain is read after processing but has to fit each output sample, so it must not
            // have moved during the block.
            const float expected = steady * run.gain;
            for (size_t i = 0; i < left.size(); ++i)
                ASSERT_TRUE (std::memcmp (&left[i], &expected, sizeof (float)) == 0 && std::memcmp (&right[i], &expected, sizeof (float)) == 0) << i;
            expectSameState (skipped, run, n);
            EXPECT_TRUE (run.isSteady());

            // And both go on alike into sound.
            std::vector<float> a (300, 2.5f), b (300, 2.5f);
            run.processSamples (a.data(), nullptr, 300);
            skipped.processSamples (b.data(), nullptr, 300);
            EXPECT_EQ (a, b) << n;
        }
}

TEST (LookaheadPeakLimiter, AtRestAQuietBlockTakesTheShortWayToTheSameResult)
{
    // At rest (fresh, at unity, or released after a loud passage, where the gain settles a little below unity), a
    // block that needs no reduction only passes the delay. Against the same block with one loud sample after it,
    // which takes the full way: the same samples and the same state, for lengths that end inside, on and across
    // the ring's windows, and both go on alike.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> quiet (-0.89f, 0.89f), loud (-4.0f, 4.0f);
    std::bernoulli_distribution burst (0.02);

    for (bool afterLoudPassage : { false, true })
        for (int n : { 1, 7, 71, 72, 73, 256 })
        {
            auto settled = preparedAt (48000.0);
            float first = 0.5f;
            // A fresh limiter has an empty queue and is not yet settled; this sample fills it.
            settled.processSamples (&first, &first, 1);
            if (afterLoudPassage)
            {
                std::vector<float> loudPassage (500, 3.0f);
                settled.processSamples (loudPassage.data(), loudPassage.data(), 500);
                for (int i = 0; ! settled.isAtRest() && i < 48000 * 60; ++i)
                {
                    float left = quiet (random), right = quiet (random);
                    settled.processSamples (&left, &right, 1);
                }
                // The release ends short of 1, so the short way must also hold for a resting gain
                // below unity.
                EXPECT_LT (settled.gain, 1.0f);
            }
            ASSERT_TRUE (settled.isAtRest()) << n;

            auto shortWay = settled, fullWay = settled;
            // One sample more than n; the extra slot takes the loud sample.
            std::vector<float> left (static_cast<size_t> (n) + 1), right (left.size());
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = quiet (random);
                right[i] = quiet (random);
            }
            left.back() = 2.0f;
            auto fullLeft = left, fullRight = right;

            // The first call sees quiet samples alone and can take the short way. The loud one
            // follows by itself, so both limiters have had the same n + 1 samples.
            shortWay.processSamples (left.data(), right.data(), n);
            shortWay.processSamples (left.data() + n, right.data() + n, 1);
            fullWay.processSamples (fullLeft.data(), fullRight.data(), n + 1);
            EXPECT_EQ (left, fullLeft) << n;
            EXPECT_EQ (right, fullRight) << n;
            expectSameState (shortWay, fullWay, n);

            std::vector<float> later (3000);
            for (auto& x : later)
                x = burst (random) ? loud (random) : quiet (random);
            auto fullLater = later;
            // Thirty blocks of mixed quiet and loud samples, which would bring out a difference in
            // state that the field comparison does not cover.
            for (size_t start = 0; start < later.size(); start += 100)
            {
                shortWay.processSamples (later.data() + start, nullptr, 100);
                fullWay.processSamples (fullLater.data() + start, nullptr, 100);
            }
            EXPECT_EQ (later, fullLater) << n;
        }
}

TEST (LookaheadPeakLimiter, ARestartedLimiterIsSteadyAfterOneSilentSample)
{
    // After a reset the queue is empty: the first sample fills it.
    auto limiter = preparedAt (44100.0);
    EXPECT_FALSE (limiter.isSteady());
    float zero = 0.0f;
    limiter.processSamples (&zero, nullptr, 1);
    EXPECT_TRUE (limiter.isSteady());

    // A -0 among the +0s is not one value: it would leave as -0.
    limiter.delayLine0[5] = -0.0f;
    // -0.0f == 0.0f is true, so this passes only if isSteady tells the two zeros apart.
    EXPECT_FALSE (limiter.isSteady());
}
