#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "support/GuiSupport.h"

#include <gtest/gtest.h>

namespace
{
class Editor : public testing::Test
{
protected:
    TavoneBassAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditorIfNeeded() };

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
    for (const auto& ask : { Ask { { 0, 0, 2000, 1500 }, { 0, 0, 1000, 750 } }, Ask { { 0, 0, 200, 150 }, { 0, 0, 480, 360 } },
                             Ask { { 0, 0, 800, 600 }, { 0, 0, 800, 600 } } })
    {
        constrainer->setBoundsForComponent (editor.get(), ask.asked, false, false, true, true);
        EXPECT_EQ (editor->getBounds(), ask.settled);
    }
}

TEST_F (Editor, CanvasScaleIsWidthOver1200WhateverTheHeight)
{
    auto& canvas = ours().getCanvas();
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
    window.click (juce::Point<float> (390.5f, 391.5f) * scale);
    EXPECT_EQ (testsupport::plainValue (processor, ParamIDs::satSolo), 1.0f);
    window.click (juce::Point<float> (213.5f, 785.5f) * scale);
    EXPECT_EQ (testsupport::plainValue (processor, ParamIDs::bypass), 1.0f);
}

TEST_F (Editor, ReopenedEditorShowsTheSameValuesAndTheFront)
{
    testsupport::setPlainValue (processor, ParamIDs::low, 6.0f);
    ours().getCanvas().showingBack = true;
    editor.reset();
    editor.reset (processor.createEditorIfNeeded());
    EXPECT_EQ (ours().getCanvas().lowKnob.getValue(), 6.0);
    EXPECT_FALSE (ours().getCanvas().showingBack);
}
} // namespace
