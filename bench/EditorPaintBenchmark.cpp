// What one tick of the editor's 33 ms timer costs on the message thread: the tube's glow area, the two meters
// and the bypass lamp repainted, at the default window size and at the largest, with the tube fully lit (the
// lit photograph cross-fading and the hot glow drawn) and every LED alight.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int settleTicks = 60;

void EditorTick (benchmark::State& state)
{
    TavoneBassAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& canvas = dynamic_cast<TavoneBassAudioProcessorEditor&> (*editor).getCanvas();
    editor->setSize (static_cast<int> (state.range (0)), static_cast<int> (state.range (1)));

    auto* inGain = processor.parameters.getParameter (ParamIDs::inGain);
    inGain->setValueNotifyingHost (1.0f);
    for (int tick = 0; tick < settleTicks; ++tick)
        canvas.timerCallback();
    canvas.inputLedMeter.levelDb = canvas.outputLedMeter.levelDb = 0.0f;
    canvas.inputLedMeter.clipping = canvas.outputLedMeter.clipping = true;
    canvas.inputLedMeter.updateBrightness();
    canvas.outputLedMeter.updateBrightness();

    // The areas a tick repaints, in window pixels, as the window would be asked to redraw them.
    juce::RectangleList<int> repainted;
    repainted.add (editor->getLocalArea (&canvas, canvas.glowRepaintArea.getIntersection (canvas.getLocalBounds())));
    for (juce::Component* child : { static_cast<juce::Component*> (&canvas.inputLedMeter), static_cast<juce::Component*> (&canvas.outputLedMeter),
                                    static_cast<juce::Component*> (&canvas.bypassLed) })
        repainted.add (editor->getLocalArea (child, child->getLocalBounds()));

    juce::Image window (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (window);
        g.reduceClipRegion (repainted);
        editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (window.getPixelAt (0, 0));
    }
    state.counters["repainted_pixels"] = static_cast<double> ([&] {
        int pixels = 0;
        for (const auto& r : repainted)
            pixels += r.getWidth() * r.getHeight();
        return pixels;
    }());
}

BENCHMARK (EditorTick)->Args ({ 650, 487 })->Args ({ 1000, 750 })->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
