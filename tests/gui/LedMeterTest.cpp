#include "gui/LedMeter.h"

#include "support/GuiSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double tickMs = 33.0;

int litLevelLeds (const LedMeter& meter)
{
    int lit = 0;
    for (float b : meter.ledBrightness)
        lit += b >= 1.0f ? 1 : 0;
    return lit;
}

struct ThresholdCase
{
    float levelDb;
    int litLeds;
};

class LedMeterThresholds : public testing::TestWithParam<ThresholdCase>
{
};

// Each LED lights at its level in one update, the lower ones with it.
TEST_P (LedMeterThresholds, LightsTheLedsWhoseThresholdIsMet)
{
    LedMeter meter;
    meter.levelDb = GetParam().levelDb;
    meter.updateBrightnessAt (1000.0);
    EXPECT_EQ (litLevelLeds (meter), GetParam().litLeds);
    for (int i = 0; i < LedMeter::numLevelLeds; ++i)
        EXPECT_EQ (meter.ledBrightness[static_cast<size_t> (i)], i < GetParam().litLeds ? 1.0f : 0.0f) << "LED " << i;
    EXPECT_EQ (meter.clipBrightness, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Levels, LedMeterThresholds,
                          testing::Values (ThresholdCase { -100.0f, 0 }, ThresholdCase { -34.1f, 0 }, ThresholdCase { -34.0f, 1 },
                                           ThresholdCase { -24.0f, 2 }, ThresholdCase { -20.0f, 3 }, ThresholdCase { -17.0f, 4 },
                                           ThresholdCase { -14.1f, 4 }, ThresholdCase { -14.0f, 5 }, ThresholdCase { 6.0f, 5 },
                                           ThresholdCase { std::nanf (""), 0 }));

TEST (LedMeter, ClipLedFollowsTheFlagAloneAndFadesLikeTheOthers)
{
    LedMeter meter;
    meter.clipping = true;
    meter.updateBrightnessAt (0.0);
    EXPECT_EQ (meter.clipBrightness, 1.0f);
    EXPECT_EQ (litLevelLeds (meter), 0);

    meter.clipping = false;
    meter.updateBrightnessAt (tickMs);
    EXPECT_NEAR (meter.clipBrightness, 1.0f - 0.033f / 0.09f, 1e-6f);
}

// Full brightness falls by 33/90 per 33 ms update and is dark after the third.
TEST (LedMeter, DecaysOverNinetyMillisecondsAtTheTimerRate)
{
    LedMeter meter;
    meter.levelDb = -14.0f;
    meter.updateBrightnessAt (1000.0);
    meter.levelDb = -100.0f;

    const float expected[] { 1.0f - 33.0f / 90.0f, 1.0f - 66.0f / 90.0f, 0.0f };
    for (int tick = 1; tick <= 3; ++tick)
    {
        meter.updateBrightnessAt (1000.0 + tick * tickMs);
        for (float b : meter.ledBrightness)
            EXPECT_NEAR (b, expected[tick - 1], 1e-5f) << "tick " << tick;
    }
}

TEST (LedMeter, FirstUpdateStepsAThirtiethOfASecondAndLongGapsAtMostATenth)
{
    LedMeter meter;
    meter.ledBrightness.fill (1.0f);
    meter.updateBrightnessAt (5000.0);
    EXPECT_NEAR (meter.ledBrightness[0], 1.0f - 0.37037f, 1e-5f);

    meter.ledBrightness.fill (1.0f);
    meter.updateBrightnessAt (5000.0 + 2000.0);
    EXPECT_EQ (meter.ledBrightness[0], 0.0f);

    // The clock going backwards changes nothing.
    meter.ledBrightness.fill (0.5f);
    meter.updateBrightnessAt (100.0);
    EXPECT_EQ (meter.ledBrightness[0], 0.5f);

    meter.ledBrightness.fill (1.0f);
    meter.updateBrightnessAt (100.0 + 50.0);
    EXPECT_NEAR (meter.ledBrightness[0], 1.0f - 0.05f / 0.09f, 1e-5f);
}

// The halo: the largest alpha found in a ring around the lamp, outside its body.
int haloAlpha (float brightness)
{
    constexpr float diameter = 32.0f;
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        LedMeter::drawLed (g, { 50.0f, 50.0f }, diameter, juce::Colour (0xff05c549), juce::Colour (0xff0e331b), brightness);
    }
    int largest = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const float distance = std::hypot (static_cast<float> (x) + 0.5f - 50.0f, static_cast<float> (y) + 0.5f - 50.0f);
            if (distance > 0.5f * diameter + 2.0f)
                largest = std::max (largest, static_cast<int> (image.getPixelAt (x, y).getAlpha()));
        }
    return largest;
}

// Just above the threshold the halo's alpha is 2 at the centre, hidden under the body; a little brighter it
// shows around the lamp.
TEST (LedMeter, HaloOnlyAboveTwoPercentBrightness)
{
    EXPECT_EQ (haloAlpha (0.0f), 0);
    EXPECT_EQ (haloAlpha (0.02f), 0);
    EXPECT_LE (haloAlpha (0.021f), 2);
    EXPECT_GT (haloAlpha (0.05f), 0);
    // Full brightness: 0.385 of full alpha at the centre, falling linearly to nothing one diameter out.
    EXPECT_NEAR (haloAlpha (1.0f), juce::roundToInt (0.385f * 255.0f * (1.0f - 18.0f / 32.0f)), 6);
}

// The lamp's body runs from its colour brightened by 0.6 to its colour darkened by 0.35; at its centre that
// gradient is 42 % of the way along.
TEST (LedMeter, NewMeterShowsSixDarkLampsWithoutHalos)
{
    LedMeter meter;
    meter.setBounds (0, 0, 270, 80);
    const auto image = testsupport::paintAlone (meter);

    const juce::Colour off[] { juce::Colour (0xff0e331b), juce::Colour (0xff0e331b), juce::Colour (0xff0e331b),
                               juce::Colour (0xff0e331b), juce::Colour (0xff4d4d13), juce::Colour (0xff330b0a) };
    const float along = std::hypot (0.18f, 0.22f) / std::hypot (0.43f, 0.52f);
    for (int i = 0; i < 6; ++i)
    {
        const int x = 40 + 38 * i;
        const auto light = off[i].brighter (0.6f);
        const auto dark = off[i].darker (0.35f);
        EXPECT_LE (testsupport::channelDistance (image.getPixelAt (x, 40), light.interpolatedWith (dark, along)), 4) << "LED " << i;
        EXPECT_EQ (image.getPixelAt (x, 40 - 19).getAlpha(), 0) << "no halo above LED " << i;
    }

    meter.levelDb = 0.0f;
    meter.clipping = true;
    meter.updateBrightnessAt (0.0);
    const auto lit = testsupport::paintAlone (meter);
    for (int i = 0; i < 6; ++i)
        EXPECT_GT (lit.getPixelAt (40 + 38 * i, 40 - 19).getAlpha(), 20) << "halo above LED " << i;
}
} // namespace
