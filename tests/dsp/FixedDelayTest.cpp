/*
 * Checks a sample delay against outputs that can be worked out by hand. ramp gives inputs whose
 * value tells their position, runInPieces feeds them through one channel in blocks of chosen
 * lengths, and the tests compare the result with the shifted input. The delay keeps its contents
 * between process calls, so a test prepares it first and needs a reset, or a new object, to start
 * from zeros again.
 */
#include "dsp/FixedDelay.h"

#include <gtest/gtest.h>

#include <vector>

using tavone::dsp::FixedDelay;

namespace
{
// Runs `signal` through a one-channel delay in consecutive pieces of the given lengths, in place.
std::vector<float> runInPieces (FixedDelay& delay, std::vector<float> signal, const std::vector<int>& pieces)
{
    size_t start = 0;
    for (size_t p = 0; start < signal.size(); ++p)
    {
        // The lengths repeat in turn and the last piece is cut to fit: 1000 samples with { 7, 300,
        // 2 } make three rounds of 309, then 7, then 66 instead of 300. The list must not be
        // empty, and its lengths must be positive for the loop to advance.
        const int n = std::min (pieces[p % pieces.size()], static_cast<int> (signal.size() - start));
        float* samples = signal.data() + start;
        delay.process (&samples, &samples, 1, n);
        start += static_cast<size_t> (n);
    }
    return signal;
}

// Counts from 1, so a 0 in the output can come from the cleared delay but not from a delayed
// sample.
std::vector<float> ramp (size_t length)
{
    std::vector<float> signal (length);
    for (size_t i = 0; i < length; ++i)
        signal[i] = static_cast<float> (i + 1);
    return signal;
}
} // namespace

TEST (FixedDelay, DelaysByExactlyItsLengthWhateverThePieces)
{
    for (int length : { 1, 5, 131 })
        for (const std::vector<int>& pieces : { std::vector<int> { 512 }, { 1 }, { 7, 300, 2 }, { 131 } })
        {
            FixedDelay delay;
            delay.prepare (1, length);
            const auto output = runInPieces (delay, ramp (1000), pieces);

            for (size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ (output[i], i < static_cast<size_t> (length) ? 0.0f : static_cast<float> (i + 1 - static_cast<size_t> (length)))
                    << "length " << length << ", sample " << i;
        }
}

TEST (FixedDelay, ZeroLengthCopiesThrough)
{
    FixedDelay delay;
    delay.prepare (1, 0);
    const std::vector<float> input { 0.5f, -1.0f, 2.0f };
    std::vector<float> output (3, 9.0f);
    const float* in = input.data();
    float* out = output.data();
    delay.process (&in, &out, 1, 3);
    EXPECT_EQ (output, input);
}

TEST (FixedDelay, ChannelsKeepTheirOwnRingsAndExtraChannelsAreLeftAlone)
{
    FixedDelay delay;
    delay.prepare (2, 3);
    std::vector<float> left { 1, 2, 3, 4, 5 }, right { -1, -2, -3, -4, -5 }, extra { 7, 7, 7, 7, 7 };
    float* channels[] { left.data(), right.data(), extra.data() };
    delay.process (channels, channels, 3, 5);

    EXPECT_EQ (left, (std::vector<float> { 0, 0, 0, 1, 2 }));
    EXPECT_EQ (right, (std::vector<float> { 0, 0, 0, -1, -2 }));
    EXPECT_EQ (extra, (std::vector<float> (5, 7.0f)));
}

TEST (FixedDelay, ResetForgetsWhatWasWritten)
{
    FixedDelay delay;
    delay.prepare (1, 4);
    // Leaves 3, 4, 5, 6 in the delay; without the reset these would lead the next output in place
    // of the four zeros.
    runInPieces (delay, ramp (6), { 6 });
    delay.reset();
    EXPECT_EQ (runInPieces (delay, ramp (6), { 6 }), (std::vector<float> { 0, 0, 0, 0, 1, 2 }));
}

TEST (FixedDelay, SkippingSilenceMovesOnAsProcessingIt)
{
    // Less than, exactly and more than one turn of the 131-sample delay.
    for (int n : { 1, 5, 131, 1000 })
    {
        FixedDelay processed, skipped;
        for (auto* delay : { &processed, &skipped })
            delay->prepare (2, 131);
        EXPECT_TRUE (processed.isSilent());

        std::vector<float> zeros (static_cast<size_t> (n), 0.0f), other = zeros;
        float* channels[] { zeros.data(), other.data() };
        processed.process (channels, channels, 2, n);
        skipped.skipSilence (n);
        EXPECT_EQ (processed.position, skipped.position) << n;
        EXPECT_TRUE (processed.isSilent());

        // The same samples come out of both afterwards.
        const auto a = runInPieces (processed, ramp (400), { 64 });
        const auto b = runInPieces (skipped, ramp (400), { 64 });
        EXPECT_EQ (a, b) << n;
        EXPECT_FALSE (processed.isSilent());
    }
}
