#include "chain/ParallelCompression.h"

#include "../support/Measure.h"
#include "../support/StageChunk.h"

#include <gtest/gtest.h>

using tavone::chain::ParallelCompression;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// The stage on a steady level `levelDb` with PCOMP_MIX at `knob`, from rest: the gain it has settled at, in dB.
double settledGainDb (float knob, double levelDb)
{
    ParallelCompression stage;
    stage.prepare (rate, block);
    stage.clear();
    const auto level = static_cast<float> (std::pow (10.0, levelDb / 20.0));
    const auto out = testsupport::inChunks (std::vector<float> (48000, level), block, [&] (float* main, int n)
                                            { stage.process (testsupport::monoChunk (main, n, rate), knob); });
    return testsupport::toDb (out.back() / level);
}
} // namespace

// The knob puts the compressor in from its first half step, then lowers the threshold from -14 to -24 dB and
// raises the makeup to +9 dB; ratio 6 with a 3 dB knee.
TEST (ParallelCompression, FollowsThresholdAndMakeup)
{
    EXPECT_NEAR (settledGainDb (0.0f, -12.5), 0.0, 0.01);                        // dry
    EXPECT_NEAR (settledGainDb (0.1f, -12.5), 1.5 * (1.0 / 6.0 - 1.0), 0.01);    // threshold -14, top of the knee
    EXPECT_NEAR (settledGainDb (0.1f, -15.5), 0.0, 0.01);                        // below the knee
    EXPECT_NEAR (settledGainDb (10.0f, -18.0), 6.0 * (1.0 / 6.0 - 1.0) + 9.0, 0.01);  // threshold -24, +9 dB

    const std::tuple<float, float, float, float> settings[] { { 0.0f, 0.0f, -14.0f, 0.0f }, { 0.04f, 0.0f, -14.0f, 0.0f },
                                                              { 0.05f, 1.0f, -14.0f, 0.0f }, { 5.05f, 1.0f, -19.0f, 4.5f },
                                                              { 10.0f, 1.0f, -24.0f, 9.0f } };
    for (const auto& [knob, active, thresholdDb, makeupDb] : settings)
    {
        const auto setting = ParallelCompression::settingFor (knob);
        EXPECT_EQ (setting.active, active) << knob;
        EXPECT_NEAR (setting.thresholdDb, thresholdDb, 1.0e-5) << knob;
        EXPECT_NEAR (setting.makeupDb, makeupDb, 1.0e-5) << knob;
    }
}

// Two seconds after the knob went to 0 the compressor stops running, at rest; it runs again at once when needed.
TEST (ParallelCompression, AnIdleCompressorStopsAfterTwoSeconds)
{
    ParallelCompression stage;
    stage.prepare (rate, block);
    stage.clear();
    std::vector<float> signal (block, 0.5f);
    const auto chunk = testsupport::monoChunk (signal.data(), block, rate);
    const int chunksInTwoSeconds = static_cast<int> (2.0 * rate / block);

    EXPECT_TRUE (stage.process (chunk, 10.0f));
    for (int i = 0; i < chunksInTwoSeconds; ++i)
        EXPECT_TRUE (stage.process (chunk, 0.0f)) << i;
    EXPECT_FALSE (stage.process (chunk, 0.0f));
    EXPECT_EQ (stage.compressor.envelopeDb, 0.0f);
    EXPECT_FALSE (stage.isSmoothing());
    EXPECT_TRUE (stage.process (chunk, 1.0f));
}
