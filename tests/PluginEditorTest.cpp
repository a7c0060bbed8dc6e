/*
 * Opens the real editor on a real processor and checks its sizes, painting and controls. The
 * canvas is laid out at 1200 x 900 and scaled by the window's width alone, so the tests convert
 * between design and window coordinates by width / 1200. The fixture opens the editor before each
 * test and closes it afterwards; a test that needs a second editor has to close the first itself.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "support/GuiSupport.h"

#include <gtest/gtest.h>

namespace
{
class Editor : public testing::Test
{
protected:
    // The body runs before the members are destroyed, so the processor and the editor both still
    // exist when close() uses them.
    ~Editor() override { close(); }

    // As a host closes the window: the processor hears of it before the editor goes.
    void close()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Must stay declared above the editor, whose initialiser calls it; members are also destroyed
    // in reverse order, so the processor goes last.
    TavoneBassAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };

    // Looks the editor up at each call, since a test may replace it. An editor of another type
    // throws std::bad_cast.
    TavoneBassAudioProcessorEditor& ours() { return dynamic_cast<TavoneBassAudioProcessorEditor&> (*editor); }
};

TEST_F (Editor, OpensAtDefaultSizeWithTheCanvasScaledToTheWidth)
{
    EXPECT_TRUE (processor.hasEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 650);
    EXPECT_EQ (editor->getHeight(), 487);
    EXPECT_TRUE (editor->isResizable());

    // Every child lands at its design place times 650 / 1200.
    auto& canvas = ours().getCanvas();
    const float scale = 650.0f / 1200.0f;
    // The bounds are converted as floats because the scaled edges fall between pixels: 130 x 650 /
    // 1200 is about 70.42, which whole-number rectangles could not hold to the tolerance below.
    const auto knob = editor->getLocalArea (&canvas.inGainKnob, canvas.inGainKnob.getLocalBounds().toFloat());
    EXPECT_NEAR (knob.getX(), 130.0f * scale, 1e-3f);
    EXPECT_NEAR (knob.getWidth(), 140.0f * scale, 1e-3f);
    const auto led = editor->getLocalArea (&canvas.bypassLed, canvas.bypassLed.getLocalBounds().toFloat());
    EXPECT_NEAR (led.getY(), 685.0f * scale, 1e-3f);
}

TEST_F (Editor, ResizesWithinItsLimitsAtFourToThree)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 480);
    EXPECT_EQ (constrainer->getMinimumHeight(), 360);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1000);
    EXPECT_EQ (constrainer->getMaximumHeight(), 750);

    struct Ask
    {
        juce::Rectangle<int> asked, settled;
    };
    // Too large settles at the maximum, too small at the minimum, and a size within the limits
    // stays as asked.
    for (const auto& ask : { Ask { { 0, 0, 2000, 1500 }, { 0, 0, 1000, 750 } }, Ask { { 0, 0, 200, 150 }, { 0, 0, 480, 360 } },
                             Ask { { 0, 0, 800, 600 }, { 0, 0, 800, 600 } } })
    {
        // The four flags say which edges are being dragged: top, left, bottom, right. Here it is
        // the bottom right corner, so the top left one stays at 0, 0.
        constrainer->setBoundsForComponent (editor.get(), ask.asked, false, false, true, true);
        EXPECT_EQ (editor->getBounds(), ask.settled);
    }
}

TEST_F (Editor, CanvasScaleIsWidthOver1200WhateverTheHeight)
{
    auto& canvas = ours().getCanvas();
    // The last pair is lower than 4:3: the canvas's bottom corner must still land at y = 750,
    // below the window's edge at 700.
    for (const auto& [width, height] : { std::pair { 480, 360 }, std::pair { 650, 487 }, std::pair { 800, 600 }, std::pair { 1000, 750 },
                                         std::pair { 1000, 700 } })
    {
        editor->setSize (width, height);
        const auto corner = editor->getLocalPoint (&canvas, juce::Point<float> (1200.0f, 900.0f));
        EXPECT_NEAR (corner.x, static_cast<float> (width), 1e-3f);
        EXPECT_NEAR (corner.y, 900.0f * static_cast<float> (width) / 1200.0f, 1e-3f);
    }
}

// Below the canvas (half a pixel row at 650 x 487, more if the host stretches the height) the editor is black.
TEST_F (Editor, PaintsBlackWhereTheCanvasDoesNotReach)
{
    editor->setSize (1000, 760);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    // At a width of 1000 the canvas ends at y = 750, so row 755 lies in the bare strip and row 300
    // on the panel.
    EXPECT_EQ (image.getPixelAt (500, 755), juce::Colour (juce::Colours::black));
    EXPECT_NE (image.getPixelAt (500, 300), juce::Colour (juce::Colours::black));
}

// In a real window, a click reaches the scaled canvas's controls.
TEST_F (Editor, OpensInAWindowAndItsControlsWork)
{
    testsupport::WindowMouse window (*editor);
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getPeer()->getBounds().getWidth(), 650);

    const float scale = 650.0f / 1200.0f;
    // The points are given in design coordinates and scaled to the window: 390.5, 391.5 becomes
    // about 211.5, 212.1.
    window.click (juce::Point<float> (390.5f, 391.5f) * scale);
    EXPECT_EQ (testsupport::plainValue (processor, ParamIDs::satSolo), 1.0f);
    window.click (juce::Point<float> (213.5f, 785.5f) * scale);
    EXPECT_EQ (testsupport::plainValue (processor, ParamIDs::bypass), 1.0f);
}

TEST_F (Editor, ReopenedEditorShowsTheSameValuesAndTheFront)
{
    testsupport::setPlainValue (processor, ParamIDs::low, 6.0f);
    ours().getCanvas().showingBack = true;
    // The old editor has to go first: while the processor still knows of one, createEditorIfNeeded
    // returns that one instead of making another.
    close();
    editor.reset (processor.createEditorIfNeeded());
    EXPECT_EQ (ours().getCanvas().lowKnob.getValue(), 6.0);
    EXPECT_FALSE (ours().getCanvas().showingBack);
}
} // namespace

namespace
{
// Mean difference per channel between the window and the photograph it shows, on a grid over the panel.
float differenceFromPhotograph (const juce::Image& window, const juce::Image& photograph)
{
    const float scale = static_cast<float> (window.getWidth()) / static_cast<float> (photograph.getWidth());
    float total = 0.0f;
    int count = 0;
    // The grid stays inside the panel's edges and takes 24 rows of 29 points, 696 in all. The
    // result runs from 0 for equal pictures to 255.
    for (int y = 20; y < 880; y += 37)
        for (int x = 20; x < 1180; x += 41)
        {
            const auto shown = window.getPixelAt (juce::roundToInt (static_cast<float> (x) * scale), juce::roundToInt (static_cast<float> (y) * scale));
            const auto original = photograph.getPixelAt (x, y);
            total += static_cast<float> (std::abs (shown.getRed() - original.getRed()) + std::abs (shown.getGreen() - original.getGreen())
                                         + std::abs (shown.getBlue() - original.getBlue())) / 3.0f;
            ++count;
        }
    return total / static_cast<float> (count);
}

// At a window size other than the design size the photographs are drawn resampled; they must still show the
// same panel, and the back must show the back.
TEST_F (Editor, ScaledWindowShowsThePhotographs)
{
    auto& canvas = ours().getCanvas();
    // The controls are drawn over the photograph and would count as differences from it.
    canvas.setFrontControlsVisible (false);
    for (const int width : { 1000, 650, 480 })
    {
        editor->setSize (width, width * 3 / 4);
        const auto window = editor->createComponentSnapshot (editor->getLocalBounds());
        // The window must be near the panel it shows and clearly away from the other one. The
        // second check proves that the measure can tell the two apart, without which the first
        // would say little.
        EXPECT_LT (differenceFromPhotograph (window, canvas.panelFrontOff), 8.0f) << width;
        EXPECT_GT (differenceFromPhotograph (window, canvas.panelBack), 12.0f) << width;
    }

    // The editor is still 480 wide from the loop's last pass, so the back is compared at the
    // smallest size.
    canvas.showingBack = true;
    const auto back = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_LT (differenceFromPhotograph (back, canvas.panelBack), 8.0f);
}
} // namespace
