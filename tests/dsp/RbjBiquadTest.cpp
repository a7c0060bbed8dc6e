/*
 * Checks a biquad filter through its output and through its coefficient and state fields, which
 * the tests read and overwrite directly. Frequency responses are measured on low shelves from one
 * helper. The later tests tell a real redesign from a skipped one by a marker value left in a
 * coefficient or by what setParameters returns, and compare batch designs with single ones for
 * exact equality.
 */
#include "dsp/RbjBiquad.h"
#include "../support/Measure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using tavone::dsp::RbjBiquad;

namespace
{
RbjBiquad lowShelf (float gainDb, float sampleRate = 48000.0f)
{
    RbjBiquad biquad;
    biquad.prepare (sampleRate);
    biquad.setParameters (RbjBiquad::lowShelf, 150.0f, gainDb, 1.0f);
    return biquad;
}
} // namespace

TEST (RbjBiquad, DefaultPassesItsInputThroughExactly)
{
    RbjBiquad biquad;
    for (float x : { 0.3f, -1.0f, 1.0e-8f, 0.0f, 7.5f })
        EXPECT_EQ (biquad.processSample (x), x);
}

TEST (RbjBiquad, LowShelfMinus15)
{
    // A cookbook shelf has its full gain at 0 Hz, half of it (in dB) at the corner and none at Nyquist.
    auto dc = lowShelf (-15.0f);
    // One second of a constant 1 lets the shelf settle, so the last output is its gain at 0 Hz:
    // about 0.178 for -15 dB.
    float settled = 0.0f;
    for (int i = 0; i < 48000; ++i)
        settled = dc.processSample (1.0f);
    EXPECT_NEAR (testsupport::toDb (settled), -15.0, 0.01);

    // Each measurement takes a fresh filter, so no state is left over from the run before.
    auto atCorner = lowShelf (-15.0f);
    EXPECT_NEAR (testsupport::responseDb ([&] (float x) { return atCorner.processSample (x); }, 150.0, 48000.0), -7.5, 0.05);

    auto high = lowShelf (-15.0f);
    EXPECT_NEAR (testsupport::responseDb ([&] (float x) { return high.processSample (x); }, 12000.0, 48000.0), 0.0, 0.05);
}

TEST (RbjBiquad, ZeroDbShelfReturnsItsInputUpToRounding)
{
    // At 0 dB the numerator and denominator are equal and cancel, but the recursion still rounds,
    // hence a tolerance instead of equality.
    auto biquad = lowShelf (0.0f);
    for (int i = 0; i < 1000; ++i)
    {
        const float x = std::sin (0.01f * static_cast<float> (i));
        EXPECT_NEAR (biquad.processSample (x), x, 1.0e-4f);   // rounding, raised by the poles near 0 Hz
    }
}

TEST (RbjBiquad, CachesDesignsAndKeepsStateAcrossRedesigns)
{
    auto biquad = lowShelf (-6.0f);
    biquad.processSample (0.7f);
    biquad.processSample (-0.2f);

    const float b0 = biquad.b0;
    // 42 is a marker: it survives the next call only if unchanged parameters skip the design.
    biquad.b0 = 42.0f;
    biquad.setParameters (RbjBiquad::lowShelf, 150.0f, -6.0f, 1.0f);
    EXPECT_EQ (biquad.b0, 42.0f);

    // The smallest possible step in gain must already count as a change. It overwrites the marker,
    // while the last two inputs stay in x1 and x2, newest first.
    biquad.setParameters (RbjBiquad::lowShelf, 150.0f, std::nextafter (-6.0f, 0.0f), 1.0f);
    EXPECT_NEAR (biquad.b0, b0, 1.0e-5f);
    EXPECT_EQ (biquad.x1, -0.2f);
    EXPECT_EQ (biquad.x2, 0.7f);
    EXPECT_NE (biquad.y1, 0.0f);

    // Preparing again at the same rate still clears the states.
    biquad.prepare (48000.0f);
    EXPECT_EQ (biquad.x1, 0.0f);
    EXPECT_EQ (biquad.y1, 0.0f);
    biquad.b0 = 42.0f;   // the same values design again after a preparation
    biquad.setParameters (RbjBiquad::lowShelf, 150.0f, std::nextafter (-6.0f, 0.0f), 1.0f);
    EXPECT_NEAR (biquad.b0, b0, 1.0e-5f);
}

TEST (RbjBiquad, DesignsMadeAheadAndRedesignsEqualAFreshDesign)
{
    const auto coefficientsOf = [] (const RbjBiquad& b) { return std::array<float, 5> { b.b0, b.b1, b.b2, b.a1, b.a2 }; };
    const float gains[] { -15.0f, -7.3f, -0.01f, 0.0f, 3.0f };

    // The five tracks a chunk's designs go to, one design per gain.
    constexpr int count = static_cast<int> (std::size (gains));
    std::array<float, count> amplitudes {}, b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
    // The batch design takes 10^(dB/40), the square root of the linear gain: -15 dB gives about
    // 0.422, whose square is 0.178.
    for (size_t i = 0; i < std::size (gains); ++i)
        amplitudes[i] = std::pow (10.0f, gains[i] / 40.0f);
    // Frequency and rate are the same for all the gains, so one angle serves the batch.
    const auto angle = RbjBiquad::angleOf (150.0f, 48000.0f);
    RbjBiquad::designLowShelves (amplitudes.data(), angle.cosine, angle.sine, 1.0f, count, b0.data(), b1.data(), b2.data(), a1.data(), a2.data());

    for (size_t i = 0; i < std::size (gains); ++i)
    {
        const auto fresh = coefficientsOf (lowShelf (gains[i]));
        EXPECT_EQ ((std::array<float, 5> { b0[i], b1[i], b2[i], a1[i], a2[i] }), fresh) << gains[i] << " dB made ahead";

        // A new gain at the same frequency reuses the angle: the same design.
        auto redesigned = lowShelf (-2.0f);
        // The start at -2 dB matches none of the listed gains, so each call has to design and
        // return true.
        EXPECT_TRUE (redesigned.setParameters (RbjBiquad::lowShelf, 150.0f, gains[i], 1.0f));
        EXPECT_EQ (coefficientsOf (redesigned), fresh) << gains[i] << " dB redesigned";

        // After a design set from outside, the same values design again.
        redesigned.setCoefficients (1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE (redesigned.setParameters (RbjBiquad::lowShelf, 150.0f, gains[i], 1.0f));
        EXPECT_EQ (coefficientsOf (redesigned), fresh) << gains[i] << " dB after a design from outside";
        // The repeat returns false: the design just made is cached again.
        EXPECT_FALSE (redesigned.setParameters (RbjBiquad::lowShelf, 150.0f, gains[i], 1.0f));
    }
}
