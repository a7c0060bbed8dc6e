// tavone-snapshot: renders the editor as a musician would see it, into PNG files.
//   tavone-snapshot OUTPUT_FOLDER
// Six views (the front with the input gain at -10, 0 and +10, bypassed, with the meters lit by a loud bass
// note, and the back), each at the default window size and at the largest.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include "../common/CommandLineTool.h"

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int settleTicks = 60;   // two seconds of the editor's timer: the tube has warmed up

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

void writePng (const juce::Image& image, const juce::File& file)
{
    juce::PNGImageFormat png;
    tavone::tools::writeFileAtomically (file, [&] (juce::OutputStream& out) { return png.writeImageToStream (image, out); });
    std::cout << "wrote " << file.getFullPathName() << "\n";
}

juce::Image snapshot (const View& view, int width, int height)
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
    return editor->createComponentSnapshot (editor->getLocalBounds());
}

int run (const juce::StringArray& arguments)
{
    if (arguments.size() != 1)
        throw ToolError ("usage: tavone-snapshot OUTPUT_FOLDER");
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0]);
    if (! folder.isDirectory())
        throw ToolError ("no such folder: " + folder.getFullPathName());

    for (const auto& [width, height] : { std::pair { TavoneBassAudioProcessorEditor::defaultWidth, TavoneBassAudioProcessorEditor::defaultHeight },
                                         std::pair { TavoneBassAudioProcessorEditor::maximumWidth, TavoneBassAudioProcessorEditor::maximumHeight } })
        for (const auto& view : views)
            writePng (snapshot (view, width, height),
                      folder.getChildFile ("editor-" + juce::String (view.name) + "-" + juce::String (width) + "x" + juce::String (height) + ".png"));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    return tavone::tools::runCommandLineTool ("tavone-snapshot", argc, argv, run);
}
