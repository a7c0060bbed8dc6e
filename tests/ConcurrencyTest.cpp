#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int audioBlocks = 3000;   // 16 s of audio; under ThreadSanitizer a few seconds of work

// Everything that may touch the processor at once in a host: the audio thread, the host's automation, the host
// saving and restoring its project, and the message thread (this test's own) with the real editor open in a
// window: its meter and glow timer, the knobs and buttons following automation through their attachments, the
// parameter tree's own timer, repaints. Each does its work over and over until the audio thread has played its
// blocks; the audio thread goes on playing until every other one has done its work at least once beside it,
// however late a busy machine starts them. Run under ThreadSanitizer by the test command, where any unsynchronised access between them is
// reported and fails the run.
TEST (Concurrency, AudioAutomationStateAndAnOpenEditorTogether)
{
    TavoneBassAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (rate, blockSize);

    // Closed as a host closes it, whatever happens: the processor hears of it first.
    const auto closeEditor = [&processor] (juce::AudioProcessorEditor* e)
    {
        processor.editorBeingDeleted (e);
        delete e;
    };
    const std::unique_ptr<juce::AudioProcessorEditor, decltype (closeEditor)> editor (processor.createEditorIfNeeded(), closeEditor);
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    ASSERT_TRUE (testsupport::waitUntilViewable (*editor));
    auto& canvas = dynamic_cast<TavoneBassAudioProcessorEditor&> (*editor).getCanvas();

    std::atomic<bool> audioDone { false };
    std::atomic<bool> outputFinite { true };
    std::atomic<int> automationRounds { 0 }, stateRounds { 0 }, slices { 0 };
    const auto othersHaveRun = [&] { return automationRounds.load() > 0 && stateRounds.load() > 0 && slices.load() > 0; };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const auto deadline = std::chrono::steady_clock::now() + testsupport::asyncDeadline;
        for (int block = 0; block < audioBlocks || (! othersHaveRun() && std::chrono::steady_clock::now() < deadline); ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        outputFinite = false;
        }
        audioDone = true;
    });

    std::thread automation ([&]
    {
        juce::Random random (2);
        while (! audioDone)
        {
            for (auto* parameter : processor.getParameters())
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
            }
            ++automationRounds;
        }
    });

    std::thread state ([&]
    {
        while (! audioDone)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            ++stateRounds;
        }
    });

    while (! audioDone)
    {
        testsupport::runMessageLoopFor (20);
        ++slices;
    }

    audio.join();
    automation.join();
    state.join();

    EXPECT_TRUE (outputFinite);
    EXPECT_EQ (processor.getNonFiniteGuardTrips(), 0);
    EXPECT_GT (automationRounds.load(), 0);
    EXPECT_GT (stateRounds.load(), 0);
    EXPECT_GT (slices.load(), 0);

    // The knobs caught up with the last automated values through the message loop.
    const auto* inGain = processor.parameters.getRawParameterValue ("IN_GAIN");
    EXPECT_TRUE (testsupport::waitUntil ([&] { return juce::exactlyEqual (canvas.inGainKnob.getValue(), static_cast<double> (inGain->load())); }))
        << canvas.inGainKnob.getValue() << " against " << inGain->load();
}
} // namespace
