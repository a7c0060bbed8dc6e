#include "gui/FootswitchButton.h"

#include "support/GuiSupport.h"

#include <gtest/gtest.h>

namespace
{
float brightness (juce::Colour c)
{
    return (static_cast<float> (c.getRed()) + static_cast<float> (c.getGreen()) + static_cast<float> (c.getBlue())) / 3.0f;
}

// Just inside the cap's edge at rest (0.8 of the half-width), below the centre: outside the pressed cap (0.74).
juce::Colour belowCentre (FootswitchButton& footswitch)
{
    const auto image = testsupport::paintAlone (footswitch);
    return image.getPixelAt (44, 44 + juce::roundToInt (0.77f * 44.5f));
}

TEST (FootswitchButton, PressingSinksTheCapAndReleasingRestoresItWhateverTheToggleState)
{
    for (const bool on : { false, true })
    {
        FootswitchButton footswitch ("Footswitch");
        footswitch.setBounds (0, 0, 89, 89);
        footswitch.setToggleState (on, juce::dontSendNotification);

        const auto up = belowCentre (footswitch);
        footswitch.setState (juce::Button::buttonDown);
        const auto down = belowCentre (footswitch);
        footswitch.setState (juce::Button::buttonNormal);
        const auto released = belowCentre (footswitch);

        // At rest the pixel is the cap's lower grey (0x8d8d91); pressed it is the dark housing in the cap's shadow.
        EXPECT_NEAR (brightness (up), 0x8e, 8) << "on " << on;
        EXPECT_LT (brightness (down), brightness (up) - 40.0f) << "on " << on;
        EXPECT_EQ (released, up) << "on " << on;
    }
}

TEST (FootswitchButton, HighlightDimsWhilePressed)
{
    FootswitchButton footswitch ("Footswitch");
    footswitch.setBounds (0, 0, 89, 89);
    const auto highlightAt = [&]
    {
        const auto image = testsupport::paintAlone (footswitch);
        return brightness (image.getPixelAt (44 - 10, 44 - 14));
    };
    const float up = highlightAt();
    footswitch.setState (juce::Button::buttonDown);
    EXPECT_LT (highlightAt(), up - 5.0f);
}
} // namespace
