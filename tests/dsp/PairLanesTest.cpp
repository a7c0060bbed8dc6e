#include "dsp/FirstOrderFilter.h"
#include "dsp/PairLanes.h"
#include "dsp/RbjBiquad.h"
#include "dsp/SvfEqBand.h"
#include "dsp/ThreePoleFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using tavone::dsp::FirstOrderFilter;
using tavone::dsp::Lanes;
using tavone::dsp::PairLanes;
using tavone::dsp::RbjBiquad;
using tavone::dsp::SvfEqBand;
using tavone::dsp::ThreePoleFilter;

namespace
{
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// Noise at full scale with the values where rounding and signs are easiest to get wrong: zeros of both signs,
// subnormals, the largest normal numbers a chain can meet and steps between them.
std::vector<float> awkwardSignal (unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> signal (3000);
    for (auto& x : signal)
        x = noise (random);

    const float specials[] = { 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1.0e-40f, 1.0e-30f, 40.0f, -40.0f, 1.0f, -1.0f };
    for (size_t i = 0; i < std::size (specials); ++i)
        signal[100 + 37 * i] = specials[i];
    std::fill (signal.begin() + 2000, signal.begin() + 2400, 0.0f);   // a gap the states ring down in
    return signal;
}

// Runs two channels through a pair of units side by side and through two lone copies, and checks every output
// sample and every state afterwards, bit for bit.
template <typename Unit>
void expectLanesMatchLoneUnits (const Unit& designed, const std::string& what)
{
    const auto left = awkwardSignal (1), right = awkwardSignal (2);

    Unit loneLeft = designed, loneRight = designed;
    std::array<Unit, 2> pair { designed, designed };
    {
        PairLanes<Unit> lanes (pair, 2);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const Lanes y = lanes.process (Lanes { left[i], right[i] });
            ASSERT_EQ (bitsOf (y[0]), bitsOf (loneLeft.processSample (left[i]))) << what << ", left, sample " << i;
            ASSERT_EQ (bitsOf (y[1]), bitsOf (loneRight.processSample (right[i]))) << what << ", right, sample " << i;
        }
    }
    for (size_t k = 0; k < loneLeft.states().size(); ++k)
    {
        EXPECT_EQ (bitsOf (pair[0].states()[k]), bitsOf (loneLeft.states()[k])) << what << ", left state " << k;
        EXPECT_EQ (bitsOf (pair[1].states()[k]), bitsOf (loneRight.states()[k])) << what << ", right state " << k;
    }
}

// In mono the second lane repeats the first from the first unit's states; the second unit's states stand still
// and it takes the first one's design.
template <typename Unit>
void expectMonoLeavesTheSecondUnitStanding (const Unit& designed, const Unit& otherDesign, const std::string& what)
{
    const auto signal = awkwardSignal (3);
    Unit lone = designed;
    std::array<Unit, 2> pair { designed, otherDesign };
    for (float x : { 0.5f, -0.25f, 0.125f })   // states of its own for the second unit
        pair[1].processSample (x);
    const auto standing = pair[1].states();

    {
        PairLanes<Unit> lanes (pair, 1);
        for (size_t i = 0; i < signal.size(); ++i)
        {
            const Lanes y = lanes.process (Lanes { signal[i], signal[i] });
            const float expected = lone.processSample (signal[i]);
            ASSERT_EQ (bitsOf (y[0]), bitsOf (expected)) << what << ", sample " << i;
            ASSERT_EQ (bitsOf (y[1]), bitsOf (expected)) << what << ", second lane, sample " << i;
        }
    }
    for (size_t k = 0; k < standing.size(); ++k)
    {
        EXPECT_EQ (bitsOf (pair[0].states()[k]), bitsOf (lone.states()[k])) << what << ", state " << k;
        EXPECT_EQ (bitsOf (pair[1].states()[k]), bitsOf (standing[k])) << what << ", second unit's state " << k;
    }

    // Both now hold the first design: from the same states they give the same samples.
    pair[1].setStates (pair[0].states());
    for (float x : signal)
        ASSERT_EQ (bitsOf (pair[0].processSample (x)), bitsOf (pair[1].processSample (x))) << what << ", design";
}

SvfEqBand band (int mode, float frequency, float gainDb, float q)
{
    SvfEqBand b;
    b.prepare (48000.0f);
    b.setParameters (mode, frequency, gainDb, q);
    return b;
}

RbjBiquad lowShelf (float gainDb)
{
    RbjBiquad b;
    b.prepare (44100.0f);
    b.setParameters (RbjBiquad::lowShelf, 150.0f, gainDb, 0.7f);
    return b;
}

ThreePoleFilter threePole (int mode, float cutoff)
{
    ThreePoleFilter f;
    f.prepare (48000.0);
    f.setMode (mode);
    f.setCutoffFrequency (cutoff);
    return f;
}

FirstOrderFilter firstOrder (int mode, float frequency)
{
    FirstOrderFilter f;
    f.setDesign (mode, 48000.0, frequency);
    return f;
}
} // namespace

TEST (PairLanes, EachLaneGivesItsChannelsSamplesBitForBit)
{
    expectLanesMatchLoneUnits (band (SvfEqBand::lowShelf, 150.0f, -12.0f, 0.7071f), "low shelf band");
    expectLanesMatchLoneUnits (band (SvfEqBand::bell, 900.0f, 15.0f, 1.0f), "bell");
    expectLanesMatchLoneUnits (band (SvfEqBand::highShelf, 3000.0f, 9.0f, 0.7071f), "high shelf");
    expectLanesMatchLoneUnits (lowShelf (-15.0f), "cookbook low shelf");
    expectLanesMatchLoneUnits (threePole (ThreePoleFilter::lowPass, 150.0f), "three-pole low-pass");
    expectLanesMatchLoneUnits (threePole (ThreePoleFilter::highPass, 40.0f), "three-pole high-pass");
    expectLanesMatchLoneUnits (firstOrder (FirstOrderFilter::highPass, 40.0f), "first-order high-pass");
}

TEST (PairLanes, InMonoTheSecondLaneRepeatsTheFirstAndTheSecondUnitStandsStill)
{
    expectMonoLeavesTheSecondUnitStanding (band (SvfEqBand::bell, 900.0f, 15.0f, 1.0f), band (SvfEqBand::highShelf, 200.0f, -6.0f, 2.0f), "bell");
    expectMonoLeavesTheSecondUnitStanding (lowShelf (-15.0f), lowShelf (-3.0f), "cookbook low shelf");
    expectMonoLeavesTheSecondUnitStanding (threePole (ThreePoleFilter::lowPass, 150.0f), threePole (ThreePoleFilter::highPass, 900.0f),
                                           "three-pole");
    expectMonoLeavesTheSecondUnitStanding (firstOrder (FirstOrderFilter::highPass, 40.0f), firstOrder (FirstOrderFilter::lowPass, 400.0f),
                                           "first-order");
}
