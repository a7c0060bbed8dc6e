#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Drives the processor the way a host does: a bus layout, a preparation and blocks of audio.
namespace testsupport
{
using Channels = std::vector<std::vector<float>>;

// Sets a parameter as the host does, in its own units (knob positions).
inline void setPlainValue (TavoneBassAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

class ChainHarness
{
public:
    explicit ChainHarness (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2)
        : rate (sampleRate), preparedBlock (blockSize)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void set (const char* id, float plainValue) { setPlainValue (processor, id, plainValue); }

    // As in a host that has played before: a block of silence with the values set, then a new preparation. The
    // gains then start at their values instead of fading in; the parallel compressor still fades in from rest.
    void playThenPrepare()
    {
        processMono (std::vector<float> (static_cast<size_t> (std::max (1, preparedBlock)), 0.0f),
                     processor.getTotalNumInputChannels());
        processor.prepareToPlay (rate, preparedBlock);
    }

    // Processes `input` in host blocks of `hostBlock` samples (the prepared size by default). Ordinary input
    // never trips the chain's guard against non-finite states: a trip there is a fault the guard would hide.
    Channels process (const Channels& input, int hostBlock = 0)
    {
        return process (input, std::vector<int> { hostBlock > 0 ? hostBlock : std::max (1, preparedBlock) });
    }

    // The same in host blocks of the sizes in `hostBlocks`, in turn.
    Channels process (const Channels& input, const std::vector<int>& hostBlocks)
    {
        const int tripsBefore = processor.getNonFiniteGuardTrips();
        const auto numChannels = static_cast<int> (input.size());
        const auto length = static_cast<int> (input[0].size());
        Channels output = input;
        juce::AudioBuffer<float> buffer (numChannels, *std::max_element (hostBlocks.begin(), hostBlocks.end()));
        juce::MidiBuffer midi;
        size_t next = 0;

        for (int start = 0, n = 0; start < length; start += n)
        {
            n = std::min (hostBlocks[next++ % hostBlocks.size()], length - start);
            buffer.setSize (numChannels, n, false, false, true);
            for (int c = 0; c < numChannels; ++c)
                buffer.copyFrom (c, 0, input[static_cast<size_t> (c)].data() + start, n);

            processor.processBlock (buffer, midi);

            for (int c = 0; c < numChannels; ++c)
                std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[static_cast<size_t> (c)].begin() + start);
        }

        if (isOrdinary (input))
        {
            EXPECT_EQ (processor.getNonFiniteGuardTrips(), tripsBefore) << "the non-finite guard tripped on ordinary input";
        }
        return output;
    }

    // The same signal on every channel.
    Channels processMono (const std::vector<float>& signal, int numChannels = 2)
    {
        return process (Channels (static_cast<size_t> (numChannels), signal));
    }

    // Finite samples no louder than any real signal (+60 dBFS).
    static bool isOrdinary (const Channels& channels)
    {
        for (const auto& channel : channels)
            for (float x : channel)
                if (! (std::fabs (x) <= 1000.0f))
                    return false;
        return true;
    }

    TavoneBassAudioProcessor processor;
    double rate;
    int preparedBlock;
};
} // namespace testsupport
