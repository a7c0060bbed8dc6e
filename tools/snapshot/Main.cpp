// tavone-snapshot: renders the editor as a musician would see it, into PNG files.
//   tavone-snapshot OUTPUT_FOLDER
// Six views (the front with the input gain at -10, 0 and +10, bypassed, with the meters lit by a loud bass
// note, and the back), each at the default window size and at the largest.
//   tavone-snapshot --icon SIZE FILE.png
// The program's icon, SIZE pixels square: the compressor's knob on the panel, cut out with rounded corners.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "gui/PanelLayout.h"

#include "../common/CommandLineTool.h"

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int settleTicks = 60;   // two seconds of the editor's timer: the tube has warmed up

// The icon shows the compressor's knob with its label and nothing of its neighbours: this much of the panel
// (in the panel's design units) around a point a little below the knob's centre. Its corners are rounded by
// this fraction of its side, as desktop icons of hardware are.
constexpr int iconPanelSide = 200;
const juce::Point<int> iconCentreBelowKnob { 0, 15 };
constexpr float iconCornerFraction = 0.16f;
constexpr int smallestIcon = 16;
constexpr int largestIcon = 512;

using tavone::tools::ToolError;

struct View
{
    const char* name;
    std::function<void (TavoneBassAudioProcessor&, WyvCanvas&)> setUp;
};

void set (TavoneBassAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A second of a loud, low note through the chain, so that both meters have something to show.
void playLoudNote (TavoneBassAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < static_cast<int> (sampleRate) / blockSize; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = static_cast<double> (block * blockSize + i) / sampleRate;
            const auto x = static_cast<float> (0.9 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
    }
}

const View views[] {
    { "front-input-gain-min", [] (auto& p, auto&) { set (p, ParamIDs::inGain, -10.0f); } },
    { "front-input-gain-mid", [] (auto& p, auto&) { set (p, ParamIDs::inGain, 0.0f); } },
    { "front-input-gain-max", [] (auto& p, auto&) { set (p, ParamIDs::inGain, 10.0f); } },
    { "front-bypassed", [] (auto& p, auto&) { set (p, ParamIDs::bypass, 1.0f); } },
    { "front-meters-lit", [] (auto& p, auto&) { set (p, ParamIDs::inGain, 6.0f); set (p, ParamIDs::satMix, 5.0f); playLoudNote (p); } },
    { "back", [] (auto&, auto& canvas) { canvas.showingBack = true; canvas.setFrontControlsVisible (false); } },
};

void writePng (tavone::tools::ToolOutputs& outputs, const juce::Image& image, const juce::File& file)
{
    juce::PNGImageFormat png;
    outputs.write (file, [&] (juce::OutputStream& out) { return png.writeImageToStream (image, out); }, "");
}

// The editor at width x height, painted at the given multiple of that size.
juce::Image snapshot (const View& view, int width, int height, float pixelScale = 1.0f)
{
    TavoneBassAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& ours = dynamic_cast<TavoneBassAudioProcessorEditor&> (*editor);
    editor->setSize (width, height);

    view.setUp (processor, ours.getCanvas());
    for (int tick = 0; tick < settleTicks; ++tick)
        ours.getCanvas().timerCallback();
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, pixelScale);
}

juce::Image renderIcon (int size)
{
    // Painted at the size the icon needs, so that the knob is drawn sharp instead of enlarged.
    namespace layout = tavone::gui::layout;
    const auto width = TavoneBassAudioProcessorEditor::defaultWidth;
    const auto panelToPixels = static_cast<float> (size) / static_cast<float> (iconPanelSide);
    const auto pixelScale = panelToPixels * static_cast<float> (layout::designWidth) / static_cast<float> (width);
    const auto& atDefaults = views[1];
    const auto front = snapshot (atDefaults, width, TavoneBassAudioProcessorEditor::defaultHeight, pixelScale);
    const auto area = juce::Rectangle<float> (static_cast<float> (iconPanelSide), static_cast<float> (iconPanelSide))
                          .withCentre ((layout::pcompMixKnobCentre + iconCentreBelowKnob).toFloat())
                          * panelToPixels;

    juce::Image icon (juce::Image::ARGB, size, size, true);
    juce::Graphics g (icon);
    const auto whole = icon.getBounds().toFloat();
    juce::Path outline;
    outline.addRoundedRectangle (whole, whole.getWidth() * iconCornerFraction);
    g.reduceClipRegion (outline);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (front.getClippedImage (area.toNearestInt()), whole, juce::RectanglePlacement::stretchToFit);
    return icon;
}

int run (const juce::StringArray& arguments, tavone::tools::ToolOutputs& outputs)
{
    if (arguments.size() == 3 && arguments[0] == "--icon")
    {
        const auto size = arguments[1].getIntValue();
        if (! arguments[1].containsOnly ("0123456789") || size < smallestIcon || size > largestIcon)
            throw ToolError ("icon size must be a whole number of pixels from " + juce::String (smallestIcon) + " to "
                             + juce::String (largestIcon) + ", not '" + arguments[1] + "'");
        writePng (outputs, renderIcon (size), juce::File::getCurrentWorkingDirectory().getChildFile (arguments[2]));
        return 0;
    }
    if (arguments.size() != 1)
        throw ToolError ("usage: tavone-snapshot OUTPUT_FOLDER, or tavone-snapshot --icon SIZE FILE.png");
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    if (! folder.isDirectory())
        throw ToolError ("no such folder: " + folder.getFullPathName());

    for (const auto& [width, height] : { std::pair { TavoneBassAudioProcessorEditor::defaultWidth, TavoneBassAudioProcessorEditor::defaultHeight },
                                         std::pair { TavoneBassAudioProcessorEditor::maximumWidth, TavoneBassAudioProcessorEditor::maximumHeight } })
        for (const auto& view : views)
            writePng (outputs, snapshot (view, width, height),
                      folder.getChildFile ("editor-" + juce::String (view.name) + "-" + juce::String (width) + "x" + juce::String (height) + ".png"));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return tavone::tools::runCommandLineTool ("tavone-snapshot", argc, argv, run);
}
