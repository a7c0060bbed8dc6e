/*
 * Checks the files built into the binary against what the program expects of them. The first tests
 * cover the table of names and the lookup by name; the others decode the images and fonts and
 * compare them with the panel layout's constants. The image tests share decode, which works
 * straight from the embedded bytes.
 */
#include "gui/PanelLayout.h"

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
namespace layout = tavone::gui::layout;

TEST (EmbeddedResources, SixResourcesInTheirOrder)
{
    // Asserted first, because the loop below indexes the generated tables up to 5 and must not run
    // on shorter ones.
    ASSERT_EQ (BinaryData::namedResourceListSize, 6);
    const char* names[] { "wyv_panel_front_off_jpg", "wyv_panel_front_on_jpg", "wyv_panel_back_jpg",
                          "OpenSansBold_ttf",        "OpenSansRegular_ttf",    "wyv_logo_rojo_png" };
    const char* files[] { "wyv_panel_front_off.jpg", "wyv_panel_front_on.jpg", "wyv_panel_back.jpg",
                          "OpenSansBold.ttf",        "OpenSansRegular.ttf",    "wyv_logo_rojo.png" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], names[i]);
        EXPECT_STREQ (BinaryData::originalFilenames[i], files[i]);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (names[i]), files[i]);
    }
}

TEST (EmbeddedResources, LookupByResourceNameOnly)
{
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("wyv_panel_back_jpg", size), BinaryData::wyv_panel_back_jpg);
    EXPECT_EQ (size, BinaryData::wyv_panel_back_jpgSize);

    // A file name with its dot is not a key. The size is set to -1 before each lookup, so a 0
    // afterwards shows that the failed lookup wrote it.
    for (const char* missing : { "wyv_panel_back.jpg", "", "nothing_here" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0) << missing;
    }
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("OpenSansBold.ttf"), nullptr);
}

juce::Image decode (const char* data, int size)
{
    // The format is recognised from the data itself. Data that cannot be decoded gives a null
    // image, whose width and height are 0, so the size checks below fail on it without a check of
    // their own.
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

TEST (EmbeddedResources, PanelsShareOneSizeAndTheLogoHasTransparency)
{
    for (const auto& [data, size] : { std::pair { BinaryData::wyv_panel_front_off_jpg, BinaryData::wyv_panel_front_off_jpgSize },
                                      std::pair { BinaryData::wyv_panel_front_on_jpg, BinaryData::wyv_panel_front_on_jpgSize },
                                      std::pair { BinaryData::wyv_panel_back_jpg, BinaryData::wyv_panel_back_jpgSize } })
    {
        const auto panel = decode (data, size);
        EXPECT_EQ (panel.getWidth(), layout::designWidth);
        EXPECT_EQ (panel.getHeight(), layout::designHeight);
    }

    const auto logo = decode (BinaryData::wyv_logo_rojo_png, BinaryData::wyv_logo_rojo_pngSize);
    // A decoded image's bounds start at 0, 0, so only the size of the logo's place on the panel is
    // compared, not its position.
    EXPECT_EQ (logo.getBounds(), layout::logoBounds.withZeroOrigin());
    EXPECT_TRUE (logo.hasAlphaChannel());
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
    int solidRed = 0;
    for (int y = 0; y < logo.getHeight(); ++y)
        for (int x = 0; x < logo.getWidth(); ++x)
        {
            const auto pixel = logo.getPixelAt (x, y);
            // Counts fully opaque, clearly red pixels; the blended ones along the edges have a
            // lower alpha and are left out.
            solidRed += pixel.getAlpha() == 255 && pixel.getRed() > 150 && pixel.getGreen() < 100 ? 1 : 0;
        }
    EXPECT_GT (solidRed, 2000);
}

// The lit photograph may differ from the dark one only in the tube's window, so that the cross-fade over the
// window's repaint area is complete; and it must differ there.
TEST (EmbeddedResources, LitPanelDiffersOnlyInsideTheTubeWindow)
{
    const auto off = decode (BinaryData::wyv_panel_front_off_jpg, BinaryData::wyv_panel_front_off_jpgSize);
    const auto on = decode (BinaryData::wyv_panel_front_on_jpg, BinaryData::wyv_panel_front_on_jpgSize);
    int outside = 0, inside = 0;
    for (int y = 0; y < layout::designHeight; ++y)
        for (int x = 0; x < layout::designWidth; ++x)
            if (off.getPixelAt (x, y) != on.getPixelAt (x, y))
                ++(layout::tubeGlowRegion.contains (x, y) ? inside : outside);
    EXPECT_EQ (outside, 0);
    // The same picture embedded twice would pass the check above with 0 differences; this one
    // makes it fail.
    EXPECT_GT (inside, 5000);
}

TEST (EmbeddedResources, FontsLoadAsTypefaces)
{
    for (const auto& [data, size] : { std::pair { BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize },
                                      std::pair { BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize } })
    {
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        ASSERT_NE (typeface, nullptr);
        // The name is the family's, without the weight, so both files give the same one.
        EXPECT_EQ (typeface->getName(), "Open Sans");
    }
}
} // namespace
