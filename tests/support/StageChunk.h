#pragma once

#include "chain/ChainKit.h"

#include <vector>

// Runs one stage of the chain on its own, as the chain hands it a chunk: mono, in chunks of a prepared size.
namespace testsupport
{
// A mono chunk of `numSamples` samples over `main`, with the parallel paths' buffers (those the stage uses) sized to
// it, as the chain sizes them.
inline tavone::chain::Chunk monoChunk (float* main, int numSamples, double sampleRate, juce::AudioBuffer<float>* lowBoost = nullptr,
                                       juce::AudioBuffer<float>* saturation = nullptr)
{
    const auto pairOf = [numSamples] (juce::AudioBuffer<float>* buffer)
    {
        if (buffer == nullptr)
            return tavone::chain::ChannelPair { nullptr, nullptr };
        buffer->setSize (1, numSamples, false, false, true);
        return tavone::chain::ChannelPair { buffer->getWritePointer (0), nullptr };
    };
    return { numSamples, numSamples / sampleRate, { main, nullptr }, pairOf (lowBoost), pairOf (saturation) };
}

// `signal` through `process (main, numSamples)`, in place, in chunks of at most `block` samples.
template <typename Process>
std::vector<float> inChunks (std::vector<float> signal, int block, Process&& process)
{
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (block))
        process (signal.data() + start, static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (block))));
    return signal;
}
} // namespace testsupport
