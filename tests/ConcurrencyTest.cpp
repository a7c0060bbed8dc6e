#include "PluginProcessor.h"
#include "gui/WyvCanvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int audioBlocks = 3000;   // 16 s of audio; under ThreadSanitizer a few seconds of work

// Everything that may touch the processor at once in a host: the audio thread, the host's automation, the host
// saving and restoring its project, and the editor's timer on the message thread (this test's own thread). Each
// does its work over and over until the audio thread has played its blocks. Run under ThreadSanitizer by the
// test command, where any unsynchronised access between them is reported and fails the run.
TEST (Concurrency, AudioAutomationStateAndEditorTogether)
{
    TavoneBassAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (rate, blockSize);
    WyvCanvas canvas (processor);

    std::atomic<bool> audioDone { false };
    std::atomic<bool> outputFinite { true };
    std::atomic<int> automationRounds { 0 }, stateRounds { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        for (int block = 0; block < audioBlocks; ++block)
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

    int editorTicks = 0;
    while (! audioDone)
    {
        canvas.timerCallback();
        ++editorTicks;
    }

    audio.join();
    automation.join();
    state.join();

    EXPECT_TRUE (outputFinite);
    EXPECT_EQ (processor.getNonFiniteGuardTrips(), 0);
    EXPECT_GT (automationRounds.load(), 0);
    EXPECT_GT (stateRounds.load(), 0);
    EXPECT_GT (editorTicks, 0);
}
} // namespace
