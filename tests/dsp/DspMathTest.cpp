#include "dsp/DspMath.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tavone::dsp;

TEST (DspMath, DecibelConversionsMeetKnownFiguresAndFloorAtMinus100)
{
    const std::pair<float, float> gainsAndDecibels[] { { 1.0f, 0.0f }, { 10.0f, 20.0f }, { 0.1f, -20.0f }, { 0.5f, -6.0206f },
                                                       { 2.0f, 6.0206f }, { 0.001f, -60.0f } };
    for (const auto& [gain, db] : gainsAndDecibels)
    {
        EXPECT_NEAR (decibelsToGain (db), gain, gain * 1.0e-5f) << db << " dB";
        EXPECT_NEAR (gainToDecibels (gain), db, 1.0e-4f) << gain;
    }
    EXPECT_EQ (decibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (decibelsToGain (-120.0f), 0.0f);
    EXPECT_EQ (gainToDecibels (0.0f), -100.0f);
    EXPECT_EQ (gainToDecibels (1.0e-7f), -100.0f);
}

// The conversions used per sample, against the library's: every gain over 34 octaves (4096 points an octave) and
// every level from the floor to +40 dB in steps of 0.0007 dB.
TEST (DspMath, FastConversionsStayWithinTheirStatedErrorsAndFloors)
{
    double worstDb = 0.0, worstRelative = 0.0;
    for (double octave = -20.0; octave < 14.0; octave += 1.0 / 4096.0)
    {
        const auto gain = static_cast<float> (std::exp2 (octave));
        worstDb = std::max (worstDb, std::fabs (static_cast<double> (fastGainToDecibels (gain)) - gainToDecibels (gain)));
    }
    for (double db = -99.99; db < 40.0; db += 0.0007)
    {
        const double exact = decibelsToGain (static_cast<float> (db));
        worstRelative = std::max (worstRelative, std::fabs (fastDecibelsToGain (static_cast<float> (db)) - exact) / exact);
    }
    EXPECT_LT (worstDb, 1.0e-5);
    EXPECT_LT (worstRelative, 2.0e-6);

    EXPECT_EQ (fastDecibelsToGain (0.0f), 1.0f);
    EXPECT_EQ (fastDecibelsToGain (-100.0f), 0.0f);
    EXPECT_EQ (fastDecibelsToGain (-120.0f), 0.0f);
    EXPECT_EQ (fastDecibelsToGain (std::nanf ("")), 0.0f);
    for (float silent : { 0.0f, -0.0f, -1.0f, 1.0e-7f, std::nanf ("") })
        EXPECT_EQ (fastGainToDecibels (silent), -100.0f) << silent;
}

// A smoother built on the coefficient covers 1 - 1/e of a step in one time constant: after round(t x fs)
// samples, give or take one.
TEST (DspMath, AOnePoleSmootherCoversOneTimeConstantOfAStep)
{
    const std::pair<float, float> cases[] { { 0.1f, 44100.0f }, { 0.01f, 48000.0f }, { 0.5f, 8000.0f }, { 0.002f, 384000.0f } };
    for (const auto& [seconds, rate] : cases)
    {
        const float coefficient = onePoleCoefficient (seconds, rate);
        float y = 0.0f;
        int samples = 0;
        while (y < 1.0f - std::exp (-1.0f) && samples < 10000000)
        {
            y += (1.0f - y) * coefficient;
            ++samples;
        }
        EXPECT_NEAR (samples, std::round (seconds * rate), 1.0) << seconds << " s at " << rate << " Hz";
    }
}

// The bitwise choice returns exactly the chosen value, whatever it holds: signed zeros, infinities, NaN payloads.
TEST (DspMath, SelectBitsReturnsTheChosenValueBitForBit)
{
    const auto bits = [] (float x)
    {
        std::uint32_t b;
        std::memcpy (&b, &x, sizeof (b));
        return b;
    };
    const float values[] { 0.0f, -0.0f, 1.0f, -3.5e-39f, INFINITY, -INFINITY, std::nanf ("7"), -std::nanf ("1"), 3.4e38f };
    for (const float a : values)
        for (const float b : values)
        {
            EXPECT_EQ (bits (selectBits (true, a, b)), bits (a));
            EXPECT_EQ (bits (selectBits (false, a, b)), bits (b));
        }
}

// The test for a new smoother target answers as the framework's does, at the edges of its tolerances too.
TEST (DspMath, ApproximatelyEqualAnswersAsTheFrameworks)
{
    using limits = std::numeric_limits<float>;
    const float values[] = { 0.0f, -0.0f, 1.0f, std::nextafter (1.0f, 2.0f), 1.0f + 2.0f * limits::epsilon(), -1.0f, 1.0e-3f,
                             limits::min(), 2.0f * limits::min(), limits::denorm_min(), 1.0e30f, std::nextafter (1.0e30f, 0.0f),
                             limits::max(), limits::infinity(), -limits::infinity(), limits::quiet_NaN() };
    for (float a : values)
        for (float b : values)
            EXPECT_EQ (tavone::dsp::approximatelyEqual (a, b), juce::approximatelyEqual (a, b)) << a << " and " << b;
}
