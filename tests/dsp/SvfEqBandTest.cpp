/*
 * Checks an equaliser band from three sides: its frequency response against named figures and a
 * reference curve, its stability at low sample rates, and the bookkeeping that decides when
 * coefficients are designed anew. Response tests go through bandResponseDb, which hands a newly
 * designed band to a measuring helper as a sample-by-sample function. The other tests drive a band
 * directly and read or overwrite its coefficients and integrator states. Where two routes must
 * lead to one design, the results are compared for exact equality.
 */
#include "dsp/SvfEqBand.h"
#include "../support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>

using tavone::dsp::SvfEqBand;
using testsupport::responseDb;
using testsupport::svfBandDb;

namespace
{
// A new band for every measurement, so no state is carried from one frequency to the next. The
// rate must be set first: prepare drops a design made before it, as
// PrepareInvalidatesTheDesignAndClearsTheState shows.
double bandResponseDb (int mode, float centre, float gainDb, float q, float sampleRate, double frequency)
{
    SvfEqBand band;
    band.prepare (sampleRate);
    band.setParameters (mode, centre, gainDb, q);
    return responseDb ([&band] (float x) { return band.processSample (x); }, frequency, sampleRate);
}

// centre, gainDb and q describe the design; frequency is where its response is measured, which may
// lie far from centre. The +6 dB bell at 1000 Hz and 48 kHz appears three times: 6 dB at its
// centre, 0 dB at 20 Hz and at 22000 Hz.
struct ResponseCase
{
    const char* what;
    int mode;
    float centre, gainDb, q, sampleRate;
    double frequency, expectedDb;
};

// The gains the product promises at the frequencies it names.
const ResponseCase namedFigures[] = {
    { "+6 dB bell at its centre", SvfEqBand::bell, 1000.0f, 6.0f, 1.0f, 48000.0f, 1000.0, 6.0 },
    { "HIGH at -10 at 900 Hz", SvfEqBand::bell, 900.0f, -15.0f, 1.0f, 48000.0f, 900.0, -15.0 },
    { "MID at +10 at 300 Hz", SvfEqBand::bell, 300.0f, 15.0f, 1.0f, 44100.0f, 300.0, 15.0 },
    { "fixed upper bell", SvfEqBand::bell, 3320.0f, -0.7f, 1.0f, 44100.0f, 3320.0, -0.7 },
    { "fixed low bell", SvfEqBand::bell, 60.0f, 1.5f, 0.1f, 48000.0f, 60.0, 1.5 },
    { "bell at 8 kHz sample rate", SvfEqBand::bell, 1000.0f, 6.0f, 1.0f, 8000.0f, 1000.0, 6.0 },
    { "HIGH at 8 kHz sample rate", SvfEqBand::bell, 900.0f, -15.0f, 1.0f, 8000.0f, 900.0, -15.0 },
    { "low shelf at 5 Hz", SvfEqBand::lowShelf, 150.0f, -15.0f, 0.7071f, 48000.0f, 5.0, svfBandDb (0, 150.0, -15.0, 0.7071, 48000.0, 5.0) },
    { "high shelf near Nyquist", SvfEqBand::highShelf, 300.0f, 15.0f, 0.7071f, 48000.0f, 23000.0, 15.0 },
    { "bell far below", SvfEqBand::bell, 1000.0f, 6.0f, 1.0f, 48000.0f, 20.0, 0.0 },
    { "bell far above", SvfEqBand::bell, 1000.0f, 6.0f, 1.0f, 48000.0f, 22000.0, 0.0 },
};
} // namespace

TEST (SvfEqBand, MeetsTheNamedGains)
{
    for (const auto& c : namedFigures)
        EXPECT_NEAR (bandResponseDb (c.mode, c.centre, c.gainDb, c.q, c.sampleRate, c.frequency), c.expectedDb, 0.05) << c.what;
}

TEST (SvfEqBand, FollowsTheBilinearPrototypeAcrossTheBand)
{
    for (int mode : { 0, 1, 2 })
        for (double f : { 50.0, 150.0, 300.0, 700.0, 2000.0, 6000.0, 15000.0 })
            EXPECT_NEAR (bandResponseDb (mode, 600.0f, 9.0f, 0.7071f, 44100.0f, f), svfBandDb (mode, 600.0, 9.0, 0.7071, 44100.0, f), 0.05)
                << "mode " << mode << " at " << f << " Hz";
}

TEST (SvfEqBand, LowShelfHasItsFullGainAtZeroHertz)
{
    SvfEqBand band;
    band.prepare (48000.0f);
    band.setParameters (SvfEqBand::lowShelf, 150.0f, -15.0f, 0.7071f);
    float settled = 0.0f;
    // A constant input is zero hertz: after one second the transient has died away and the output
    // itself is the gain, about 0.178 for -15 dB.
    for (int i = 0; i < 48000; ++i)
        settled = band.processSample (1.0f);
    EXPECT_NEAR (testsupport::toDb (settled), -15.0, 0.01);
}

TEST (SvfEqBand, StaysBoundedAtLowSampleRates)
{
    SvfEqBand band;
    band.prepare (8000.0f);
    band.setParameters (SvfEqBand::highShelf, 3320.0f, 15.0f, 0.7071f);

    float largest = 0.0f;
    // Alternating signs make a tone at exactly half the sample rate, where a high shelf gives its
    // full gain. The limit of 10 leaves room for overshoot at the start.
    for (int i = 0; i < 80000; ++i)
        largest = std::fmax (largest, std::fabs (band.processSample (i % 2 == 0 ? 1.0f : -1.0f)));

    EXPECT_LT (largest, 10.0f);   // +15 dB is 5.62; a diverging band grows without limit
}

TEST (SvfEqBand, ZeroDbReturnsItsInputExactlyWhateverTheState)
{
    for (int mode : { 0, 1, 2, 7 })
    {
        SvfEqBand band;
        band.prepare (48000.0f);
        band.setParameters (mode, 1234.0f, 0.0f, 0.8f);
        // Set after prepare, which would clear them. Values this far from zero would show in the
        // output if they leaked in at 0 dB; mode 7, outside the three tested elsewhere, must pass
        // its input through as well.
        band.s1 = 0.37f;
        band.s2 = -1.9f;

        for (float x : { 0.0f, 0.25f, -0.8f, 1.0e-7f, 3.0f })
            EXPECT_EQ (band.processSample (x), x) << "mode " << mode;
    }
}

TEST (SvfEqBand, DesignsOnlyWhenAValueChangesEvenByOneBit)
{
    SvfEqBand band;
    band.prepare (48000.0f);
    band.setParameters (SvfEqBand::bell, 1000.0f, 6.0f, 1.0f);

    const float designedG = band.g;
    band.g = -1.0f;   // a marker: only a redesign overwrites it
    band.setParameters (SvfEqBand::bell, 1000.0f, 6.0f, 1.0f);
    EXPECT_EQ (band.g, -1.0f);

    // The next float above 1000 is about 1000.00006. So small a step leaves g within 1e-6 of the
    // first design, yet it must not count as the same request.
    band.setParameters (SvfEqBand::bell, std::nextafter (1000.0f, 2000.0f), 6.0f, 1.0f);
    EXPECT_NEAR (band.g, designedG, 1.0e-6f);
    EXPECT_NE (band.g, -1.0f);

    band.g = -1.0f;
    band.setParameters (SvfEqBand::highShelf, std::nextafter (1000.0f, 2000.0f), 6.0f, 1.0f);
    EXPECT_EQ (band.mode, SvfEqBand::highShelf);
}

TEST (SvfEqBand, PrepareInvalidatesTheDesignAndClearsTheState)
{
    SvfEqBand band;
    band.prepare (48000.0f);
    band.setParameters (SvfEqBand::bell, 1000.0f, 6.0f, 1.0f);
    band.processSample (1.0f);

    band.prepare (96000.0f);
    EXPECT_EQ (band.s1, 0.0f);
    EXPECT_EQ (band.s2, 0.0f);

    // Read between prepare and the next design, g is still the 48 kHz value. At twice the rate,
    // 1000 Hz is 1/96 of the rate, not 1/48, so the new g is smaller.
    const float g48 = band.g;
    // The same four values as before: without the invalidation they would match the cache and the
    // old coefficients would stay.
    band.setParameters (SvfEqBand::bell, 1000.0f, 6.0f, 1.0f);
    EXPECT_LT (band.g, g48);   // designed again, for the new rate
}

TEST (SvfEqBand, ARedesignKeepsTheIntegratorStates)
{
    SvfEqBand band;
    band.prepare (48000.0f);
    band.setParameters (SvfEqBand::bell, 1000.0f, 6.0f, 1.0f);
    // Moves the states away from the zeros left by prepare, so that a redesign that cleared them
    // would be noticed.
    for (int i = 0; i < 10; ++i)
        band.processSample (0.5f);

    const float s1 = band.s1, s2 = band.s2;
    band.setParameters (SvfEqBand::highShelf, 3000.0f, -4.0f, 0.5f);
    EXPECT_EQ (band.s1, s1);
    EXPECT_EQ (band.s2, s2);
}

TEST (SvfEqBand, GainOnlyChangesGiveTheSameBitsAsAFullDesign)
{
    // A ramping gain skips the tangent; the coefficients must match a band designed from scratch.
    SvfEqBand ramped, fresh;
    ramped.prepare (44100.0f);
    ramped.setParameters (SvfEqBand::highShelf, 300.0f, 1.0f, 0.7071f);

    for (float db = 1.0f; db < 15.0f; db += 0.37f)
    {
        ramped.setParameters (SvfEqBand::highShelf, 300.0f, db, 0.7071f);
        // prepare forces a full design on each pass, while ramped sees only its gain change. The
        // loop covers 38 gains, from 1 dB to about 14.69 dB.
        fresh.prepare (44100.0f);
        fresh.setParameters (SvfEqBand::highShelf, 300.0f, db, 0.7071f);
        EXPECT_EQ (ramped.gain, fresh.gain);
        EXPECT_EQ (ramped.g, fresh.g);
        EXPECT_EQ (ramped.r, fresh.r);
    }
}

TEST (SvfEqBand, DampingForTheQsInUse)
{
    // The damping is 1 / (2 Q): for Q 0.8 that is 1 / 1.6 = 0.625. The sample rate has no part in
    // it, so the band needs no prepare here.
    const std::pair<float, float> cases[] = { { 0.1f, 5.0f }, { 0.7071f, 0.70711356f }, { 0.8f, 0.625f }, { 1.0f, 0.5f } };
    for (auto [q, r] : cases)
    {
        SvfEqBand band;
        band.setParameters (SvfEqBand::bell, 1000.0f, 3.0f, q);
        EXPECT_FLOAT_EQ (band.r, r) << "Q " << q;
    }
}

TEST (SvfEqBand, ACopiedDesignRunsBitForBitLikeItsOwnAndReportsChanges)
{
    // The second band of a pair takes the first's design instead of designing; both must then run alike.
    SvfEqBand designed, copied, source;
    for (auto* band : { &designed, &copied, &source })
        band->prepare (48000.0f);

    for (int i = 0; i < 2000; ++i)
    {
        const float db = 9.0f - 6.0f * std::sin (0.01f * static_cast<float> (i));
        const bool changed = source.setParameters (SvfEqBand::highShelf, 300.0f, db, 0.7071f);
        EXPECT_EQ (changed, designed.setParameters (SvfEqBand::highShelf, 300.0f, db, 0.7071f));
        if (changed)
            tavone::dsp::copyDesign (copied, source);

        const float x = std::sin (0.37f * static_cast<float> (i));
        source.processSample (-x);   // a different signal: its states must not travel with the design
        ASSERT_EQ (copied.processSample (x), designed.processSample (x)) << i;
    }

    // gainDb must return the very value last set; a rounded one would count as a change here.
    EXPECT_FALSE (source.setParameters (SvfEqBand::highShelf, 300.0f, source.gainDb(), 0.7071f));
}

// The shape (mode, frequency, Q) and the gain are designed apart: each keeps the other, and together they give
// the whole design's bits. A fresh band designs on its first request, whatever it asks for.
TEST (SvfEqBand, ShapeAndGainAreDesignedApart)
{
    EXPECT_TRUE (SvfEqBand {}.setParameters (SvfEqBand::bell, 1000.0f, 0.0f, 1.0f));

    SvfEqBand whole, apart;
    whole.prepare (48000.0f);
    apart.prepare (48000.0f);
    EXPECT_TRUE (apart.setShape (SvfEqBand::highShelf, 300.0f, 0.7071f));
    EXPECT_FALSE (apart.setShape (SvfEqBand::highShelf, 300.0f, 0.7071f));
    EXPECT_TRUE (apart.setGain (6.0f));
    EXPECT_FALSE (apart.setGain (6.0f));
    whole.setParameters (SvfEqBand::highShelf, 300.0f, 6.0f, 0.7071f);
    for (int i = 0; i < 500; ++i)
    {
        const float x = std::sin (0.37f * static_cast<float> (i));
        ASSERT_EQ (apart.processSample (x), whole.processSample (x)) << i;
    }

    // Only the frequency moves. The gain set earlier must survive in both forms, 6 dB and its
    // linear factor of about 1.995.
    EXPECT_TRUE (apart.setShape (SvfEqBand::highShelf, 400.0f, 0.7071f));
    EXPECT_EQ (apart.gainDb(), 6.0f);
    EXPECT_EQ (apart.gain, SvfEqBand::linearGain (6.0f));
}

TEST (SvfEqBand, AMovedGainRunsBitForBitLikeADesignAndKeepsTheCache)
{
    // A band whose gain moves every sample may take the linear gain computed ahead; it must run exactly like one
    // designed sample by sample, and its design cache must know the gain it holds.

    SvfEqBand designed, moved;
    for (auto* band : { &designed, &moved })
    {
        band->prepare (48000.0f);
        band->setParameters (SvfEqBand::highShelf, 300.0f, 9.0f, 0.7071f);
    }

    for (int i = 0; i < 2000; ++i)
    {
        // Steps of 0.1 dB repeat values, so the designed band also meets its cache.
        const float db = std::round (90.0f - 60.0f * std::sin (0.01f * static_cast<float> (i))) / 10.0f;
        // Samples 1 and 2 both round to 8.9 dB, so the second of these requests changes nothing.
        designed.setParameters (SvfEqBand::highShelf, 300.0f, db, 0.7071f);
        moved.setGain (db, SvfEqBand::linearGain (db));

        const float x = std::sin (0.37f * static_cast<float> (i));
        ASSERT_EQ (moved.processSample (x), designed.processSample (x)) << i;
    }

    // Had setGain stored only the linear factor, the cache would not know the decibel value and
    // this would report a change.
    EXPECT_FALSE (moved.setParameters (SvfEqBand::highShelf, 300.0f, designed.gainDb(), 0.7071f));
    EXPECT_TRUE (moved.setParameters (SvfEqBand::highShelf, 300.0f, designed.gainDb() + 0.5f, 0.7071f));
    EXPECT_EQ (moved.gain, std::pow (10.0f, (designed.gainDb() + 0.5f) / 20.0f));
}

// A band asked for above 0.45 of the sample rate (a 5 kHz shelf at 8 kHz) is designed at 0.45 of the rate:
// its response is that design's, and it stays bounded.
TEST (SvfEqBand, DesignsAtMostAtFortyFivePercentOfTheRate)
{
    const std::tuple<int, float, float> cases[] = { { SvfEqBand::highShelf, 5000.0f, 8000.0f }, { SvfEqBand::bell, 3320.0f, 7000.0f },
                                                     { SvfEqBand::lowShelf, 6000.0f, 11025.0f } };
    for (auto [mode, asked, sampleRate] : cases)
    {
        // The three bounds are 3600, 3150 and 4961.25 Hz, each below the frequency asked for.
        const float bound = 0.45f * sampleRate;
        for (double f : { 100.0, 1000.0, 0.4 * sampleRate })
            EXPECT_NEAR (bandResponseDb (mode, asked, -3.0f, 0.7071f, sampleRate, f), svfBandDb (mode, bound, -3.0f, 0.7071f, sampleRate, f), 0.05)
                << asked << " Hz at " << sampleRate << " Hz, " << f << " Hz";

        SvfEqBand band;
        band.prepare (sampleRate);
        band.setParameters (mode, asked, 12.0f, 0.7071f);
        float peak = 0.0f;
        for (int i = 0; i < 20000; ++i)
            peak = std::max (peak, std::abs (band.processSample (i == 0 ? 1.0f : 0.0f)));
        EXPECT_LT (peak, 10.0f) << asked << " Hz at " << sampleRate << " Hz";
        // A NaN never replaces peak, because its comparison is false, so the states are checked
        // for being finite on their own.
        EXPECT_TRUE (std::isfinite (band.s1) && std::isfinite (band.s2));
    }
}
