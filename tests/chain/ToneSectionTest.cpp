#include "chain/ToneSection.h"

#include "../support/ChainDesign.h"
#include "../support/Measure.h"
#include "../support/StageChunk.h"

#include <gtest/gtest.h>

using tavone::chain::ToneSection;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double quiet = 0.001;   // -60 dBFS: LOW's boost compressor rests far below it

// The tone section alone, mono, its knobs placed (no ramp); the saturation path beside it never joins.
struct ToneStage
{
    ToneSection tone;
    tavone::chain::SaturationPath saturation;
    tavone::chain::Controls controls {};

    explicit ToneStage (float tavone::chain::Controls::*knob = nullptr, float value = 0.0f)
    {
        const tavone::chain::PrepareSpec spec { rate, block };
        tone.prepare (spec);
        saturation.prepare (spec, 1);
        if (knob != nullptr)
            controls.*knob = value;
        tone.placeKnobs (controls);
        tone.clear();
    }

    std::vector<float> process (const std::vector<float>& input)
    {
        return testsupport::inChunks (input, block, [this] (float* main, int n)
        {
            tone.process (testsupport::monoChunk (main, n, rate, &tone.low.boostBuffer, &saturation.buffer), controls, { saturation, false, 0.0f });
        });
    }

    // The gain in dB of a quiet sine at `f` once the section has settled.
    double gainDb (double f)
    {
        const auto out = process (testsupport::sine (f, rate, static_cast<size_t> (rate), quiet));
        return testsupport::toDb (testsupport::amplitudeAt (out, f, rate, static_cast<size_t> (rate / 2)) / quiet);
    }
};

double rms (const std::vector<float>& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (signal[i]) * signal[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}
} // namespace

// Each control at its extremes, against the responses of its designs: MID and HIGH bells of +-15 dB, LOW's
// cookbook shelf (half its cut at the corner) and its parallel boost (a three-pole low-pass, up to +15 dB at the
// top of the knob, half of +8 dB at the middle of its upper half), PRESENCIA's shelf cutting 15 dB. With every
// knob at 0 the section is flat.
TEST (ToneSection, ControlsAtTheirExtremes)
{
    using Controls = tavone::chain::Controls;
    struct ToneCase
    {
        const char* id;
        float Controls::*knob;
        float value;
        double frequency;
        double expectedDb;
    };

    const auto boostAt50 = [] (double boostDb, double level)
    { return testsupport::toDb (std::abs (1.0 + std::pow (10.0, boostDb / 20.0) * level * testsupport::threePoleLowPass (50.0, rate))); };
    const ToneCase cases[] = {
        { "none", nullptr, 0.0f, 100.0, 0.0 },
        { "none", nullptr, 0.0f, 3000.0, 0.0 },
        { "MID", &Controls::mid, 10.0f, 300.0, 15.0 },
        { "MID", &Controls::mid, -10.0f, 300.0, -15.0 },
        { "HIGH", &Controls::high, -10.0f, 900.0, -15.0 },
        { "HIGH", &Controls::high, 10.0f, 900.0, 15.0 },
        { "LOW", &Controls::low, -10.0f, 150.0, -7.5 },
        { "LOW", &Controls::low, 10.0f, 50.0, boostAt50 (15.0, 1.0) },
        { "LOW", &Controls::low, 5.0f, 50.0, boostAt50 (8.0, 0.5) },
        { "PRESENCIA", &Controls::presencia, -10.0f, 300.0, testsupport::svfBandDb (2, 300.0, -15.0, 0.7071, rate, 300.0) },
        { "PRESENCIA", &Controls::presencia, -10.0f, 8000.0, testsupport::svfBandDb (2, 300.0, -15.0, 0.7071, rate, 8000.0) },
    };

    for (const auto& c : cases)
    {
        ToneStage turned (c.knob, c.value);
        EXPECT_NEAR (turned.gainDb (c.frequency), c.expectedDb, 0.05) << c.id << " " << c.value << " at " << c.frequency << " Hz";
    }
}

// PRESENCIA boosting: a burst's onset is pulled back by the full 9 dB at the top of the knob, and the steady sine
// keeps the reduction its followers' gap leaves; never more than the 9 dB.
TEST (ToneSection, PresenciaPullsItsBoostBackOnTransients)
{
    std::vector<float> burst (static_cast<size_t> (2.5 * rate), 0.0f);
    const auto sine = testsupport::sine (3000.0, rate, static_cast<size_t> (2.0 * rate), 0.005);
    std::copy (sine.begin(), sine.end(), burst.begin() + 24000);

    ToneStage flat, boosted (&tavone::chain::Controls::presencia, 10.0f);
    const auto reference = flat.process (burst);
    const auto output = boosted.process (burst);
    const size_t onset = 24000;

    const auto gainDb = [&] (size_t from, size_t to) { return testsupport::toDb (rms (output, from, to) / rms (reference, from, to)); };
    const double steadyShelf = testsupport::svfBandDb (2, 300.0, 15.0, 0.7071, rate, 3000.0);

    EXPECT_NEAR (gainDb (onset + 480, onset + 1920), steadyShelf - 9.0, 0.5);    // the full 9 dB pulled back

    // On a steady sine the slow follower settles at the mean square, the fast one (attack ten times quicker
    // than its release) above it; their gap is the reduction that remains.
    const auto fastFollowerLevel = []
    {
        const double attack = 1.0 - std::exp (-1.0 / (0.01 * rate)), release = 1.0 - std::exp (-1.0 / (0.1 * rate));
        double low = 0.0, high = 1.0;
        for (int iteration = 0; iteration < 60; ++iteration)
        {
            const double m = (low + high) / 2.0;
            double rise = 0.0, fall = 0.0;
            for (int k = 0; k < 16; ++k)   // a 3 kHz sine has 16 samples per period at 48 kHz
            {
                const double u = std::pow (std::sin (2.0 * testsupport::pi * k / 16.0 + 0.3), 2.0);
                rise += std::max (u - m, 0.0);
                fall += std::max (m - u, 0.0);
            }
            (attack * rise > release * fall ? low : high) = m;
        }
        return low;
    };
    const double remainingReductionDb = 10.0 * std::log10 (fastFollowerLevel() / 0.5);
    EXPECT_NEAR (gainDb (onset + 84000, onset + 93600),
                 testsupport::svfBandDb (2, 300.0, 15.0 - remainingReductionDb, 0.7071, rate, 3000.0), 0.5);
    for (size_t from = onset; from + 480 < onset + 93600; from += 480)
        ASSERT_GE (gainDb (from, from + 480), steadyShelf - 9.5) << from;
}
