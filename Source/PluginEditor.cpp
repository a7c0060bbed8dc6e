#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "gui/PanelLayout.h"

TavoneBassAudioProcessorEditor::TavoneBassAudioProcessorEditor (TavoneBassAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (&processorToEdit), ownerProcessor (processorToEdit), canvas (processorToEdit)
{
    addAndMakeVisible (canvas);

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (aspectRatio);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (defaultWidth, defaultHeight);
}

TavoneBassAudioProcessorEditor::~TavoneBassAudioProcessorEditor() = default;

// Only the strip below the scaled canvas, if any, shows this.
void TavoneBassAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

// The canvas keeps its design size and is scaled by the window's width alone.
void TavoneBassAudioProcessorEditor::resized()
{
    namespace layout = tavone::gui::layout;
    canvas.setBounds (0, 0, layout::designWidth, layout::designHeight);
    canvas.setTransform (juce::AffineTransform::scale (static_cast<float> (getWidth()) / static_cast<float> (layout::designWidth)));
}
