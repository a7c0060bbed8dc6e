#pragma once

#include "chain/ChainKit.h"

#include <vector>

// Runs one stage of the chain on its own, as the chain hands it a chunk: mono, in chunks of a prepared size.
namespace testsupport
{
// A mono chunk of `numSamples` samples over `main`, with the parallel paths' buffers (those the stage uses) sized to
// it, as the chain sizes them.
inline tavone::chain::Chunk monoChunk (float* main, int numSamples, double sampleRate, tavone::dsp::ChannelBuffer* lowBoost = nullptr,
                                       tavone::dsp::ChannelBuffer* saturation = nullptr)
{
    const auto pairOf = [] (tavone::dsp::ChannelBuffer* buffer)
    { return tavone::chain::ChannelPair { buffer != nullptr ? buffer->channel (0) : nullptr, nullptr }; };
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
