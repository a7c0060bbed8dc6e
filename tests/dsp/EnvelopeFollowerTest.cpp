#include "dsp/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using tavone::dsp::EnvelopeFollower;

TEST (EnvelopeFollower, ReadsTheFloorWhenSilent)
{
    EnvelopeFollower follower;
    follower.prepare (48000.0, 10.0f, 100.0f);
    EXPECT_EQ (follower.levelDb(), -100.0f);
    follower.process (0.0f);
    EXPECT_EQ (follower.levelDb(), -100.0f);
}

TEST (EnvelopeFollower, CoefficientsComeFromTheTimeConstants)
{
    EnvelopeFollower follower;
    follower.prepare (44100.0, 10.0f, 500.0f);
    EXPECT_FLOAT_EQ (follower.attackCoeff, 1.0f - std::exp (-1.0f / (0.01f * 44100.0f)));
    EXPECT_FLOAT_EQ (follower.releaseCoeff, 1.0f - std::exp (-1.0f / (0.5f * 44100.0f)));
}

TEST (EnvelopeFollower, RisesWithAttackAndFallsWithRelease)
{
    EnvelopeFollower follower;
    follower.prepare (48000.0, 10.0f, 100.0f);

    // 10 ms of a constant input covers 1 - 1/e of the step.
    for (int i = 0; i < 480; ++i)
        follower.process (0.25f);
    EXPECT_NEAR (follower.meanSquare, 0.25f * (1.0f - std::exp (-1.0f)), 1.0e-3f);

    for (int i = 0; i < 48000; ++i)
        follower.process (0.25f);
    EXPECT_NEAR (follower.levelDb(), 10.0f * std::log10 (0.25f), 1.0e-3f);

    const float before = follower.meanSquare;
    for (int i = 0; i < 4800; ++i)
        follower.process (0.0f);
    EXPECT_NEAR (follower.meanSquare, before * std::exp (-1.0f), 1.0e-3f);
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
