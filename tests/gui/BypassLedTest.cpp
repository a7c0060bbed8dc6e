/*
 * Paints the bypass lamp alone at brightness 0, 0.5 and 1 and compares the colour channels and
 * halo alpha of the three pictures, so the test fixes the direction of the change rather than
 * exact colours.
 */
#include "gui/BypassLed.h"

#include "support/GuiSupport.h"

#include <gtest/gtest.h>

namespace
{
struct Lamp
{
    juce::Colour centre;
    int haloAlpha;
};

Lamp paintLamp (float brightness)
{
    BypassLed led;
    led.setBounds (0, 0, 70, 70);
    led.brightness = brightness;
    const auto image = testsupport::paintAlone (led);
    // The second pixel lies 15 above the centre and stays transparent unless a halo reaches it.
    return { image.getPixelAt (35, 35), image.getPixelAt (35, 35 - 15).getAlpha() };
}

TEST (BypassLed, GreenWhenActiveRedWhenBypassedAndBlendedBetween)
{
    const auto active = paintLamp (0.0f);
    const auto half = paintLamp (0.5f);
    const auto bypassed = paintLamp (1.0f);

    EXPECT_GT (active.centre.getGreen(), active.centre.getRed() + 60);
    EXPECT_GT (bypassed.centre.getRed(), bypassed.centre.getGreen() + 60);
    EXPECT_GT (half.centre.getRed(), active.centre.getRed() + 30);
    EXPECT_LT (half.centre.getRed(), bypassed.centre.getRed() - 30);
    EXPECT_GT (half.centre.getGreen(), bypassed.centre.getGreen() + 30);

    EXPECT_EQ (active.haloAlpha, 0);
    EXPECT_GT (half.haloAlpha, 0);
    EXPECT_GT (bypassed.haloAlpha, half.haloAlpha);
}
} // namespace
