/*
 * Checks where the button takes clicks, how its face, label and glow are painted, and which font
 * the label gets. The click cases ask hitTest directly. The painting tests share a fixture with a
 * 91 x 53 button, set its flags, paint it into an image and compare single pixels with a computed
 * gradient. The label is judged by counting pixels near its expected colour.
 */
#include "gui/WyvButton.h"

#include "support/GuiSupport.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::channelDistance;

struct HitCase
{
    int width, height, x, y;
    bool taken;
};

class WyvButtonHits : public testing::TestWithParam<HitCase>
{
};

// The 6-pixel margin holds the glow and lets clicks through.
TEST_P (WyvButtonHits, OnlyTheFaceTakesClicks)
{
    const auto c = GetParam();
    WyvButton button ("Listen");
    button.setBounds (0, 0, c.width, c.height);
    EXPECT_EQ (button.hitTest (c.x, c.y), c.taken) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
}

// At 91 x 53 the face covers x 6 to 84 and y 6 to 46: 91 - 6 = 85 and 53 - 6 = 47 are already
// margin. At 11 x 53 the margins leave a width of -1, and at 91 x 12 a height of 0, so no point is
// taken.
INSTANTIATE_TEST_SUITE_P (Margins, WyvButtonHits,
                          testing::Values (HitCase { 91, 53, 5, 5, false }, HitCase { 91, 53, 6, 6, true }, HitCase { 91, 53, 5, 20, false },
                                           HitCase { 91, 53, 84, 46, true }, HitCase { 91, 53, 85, 20, false },
                                           HitCase { 91, 53, 40, 47, false }, HitCase { 11, 53, 6, 20, false },
                                           HitCase { 91, 12, 40, 6, false }));

struct Face
{
    juce::Colour top, bottom;
};

// Rows 8 and 44 of a 91 x 53 button sit 6 % and 94 % down the face's gradient (rows 6 to 47).
Face faceColours (const juce::Image& image)
{
    return { image.getPixelAt (45, 8), image.getPixelAt (45, 44) };
}

// The colour is taken at the pixel's centre, hence the half: row 8 gives (8.5 - 6) / 41 = 0.061,
// where 41 is the height without its two margins.
juce::Colour along (juce::Colour from, juce::Colour to, int row)
{
    return from.interpolatedWith (to, (static_cast<float> (row) + 0.5f - 6.0f) / 41.0f);
}

class ListenButton : public testing::Test
{
protected:
    ListenButton()
    {
        button.setBounds (0, 0, 91, 53);
        button.onColour = juce::Colour (0xffeb9d67);
        button.whiteLabelWhenOn = true;
    }

    // Counts within x 10 to 80 and y 16 to 37, well inside the face, so neither the glow nor the
    // face's edge is counted. Blended pixels at the letters' edges drop out once they differ by
    // 30.
    int labelPixels (const juce::Image& image, juce::Colour colour) const
    {
        int count = 0;
        for (int y = 16; y < 38; ++y)
            for (int x = 10; x < 81; ++x)
                count += channelDistance (image.getPixelAt (x, y), colour) < 30 ? 1 : 0;
        return count;
    }

    WyvButton button { "Listen" };
};

TEST_F (ListenButton, UnlitFaceIsGreyGreenWithABlackLabelAndNoGlow)
{
    const auto image = testsupport::paintAlone (button);
    const auto face = faceColours (image);
    EXPECT_LE (channelDistance (face.top, along (juce::Colour (0xff697874), juce::Colour (0xff44514d), 8)), 3);
    EXPECT_LE (channelDistance (face.bottom, along (juce::Colour (0xff697874), juce::Colour (0xff44514d), 44)), 3);
    EXPECT_EQ (image.getPixelAt (2, 26).getAlpha(), 0);
    EXPECT_GT (labelPixels (image, juce::Colours::black), 40);
    EXPECT_EQ (labelPixels (image, juce::Colours::white), 0);
}

TEST_F (ListenButton, LitFaceIsOrangeWithAWhiteLabelAndAGlow)
{
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = testsupport::paintAlone (button);
    const auto face = faceColours (image);
    EXPECT_LE (channelDistance (face.top, along (juce::Colour (0xfff1bd99), juce::Colour (0xffae744c), 8)), 3);
    EXPECT_LE (channelDistance (face.bottom, along (juce::Colour (0xfff1bd99), juce::Colour (0xffae744c), 44)), 3);

    const auto glow = image.getPixelAt (2, 26);
    EXPECT_GT (glow.getAlpha(), 0);
    // The glow is translucent, so its alpha is set to full before the colours are compared.
    EXPECT_LE (channelDistance (glow.withAlpha (1.0f), juce::Colour (0xffeb9d67)), 8);
    EXPECT_GT (labelPixels (image, juce::Colours::white), 40);
}

TEST_F (ListenButton, AlwaysLitIgnoresTheToggleStateAndTheLabelStaysBlackUnlessAsked)
{
    // The toggle state stays off here, so the lit face can come from this flag alone.
    button.alwaysLit = true;
    button.whiteLabelWhenOn = false;
    const auto image = testsupport::paintAlone (button);
    EXPECT_LE (channelDistance (faceColours (image).top, along (juce::Colour (0xfff1bd99), juce::Colour (0xffae744c), 8)), 3);
    EXPECT_GT (labelPixels (image, juce::Colours::black), 40);
}

TEST (WyvButton, LabelFontIsTheGivenTypefaceAtItsHeightOrTheFrameworksBold)
{
    WyvButton button ("Listen");
    EXPECT_FLOAT_EQ (button.getFont().getHeight(), 23.25f);
    EXPECT_TRUE (button.getFont().isBold());

    // Made at height 10, so a height taken over from this font would show up against 23.25.
    const auto typeface = juce::Font (juce::FontOptions (10.0f)).getTypefacePtr();
    button.setTypeface (typeface);
    EXPECT_FLOAT_EQ (button.getFont().getHeight(), 23.25f);
    EXPECT_EQ (button.getFont().getTypefacePtr(), typeface);
}

} // namespace
