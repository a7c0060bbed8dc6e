#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace tavone
{
// Hands `buffer` to `processChunk` in consecutive in-place views of at most `maxChunkSize` samples. A buffer
// that already fits (or a size of 0, before preparation) goes through whole, without a view. A view refers to
// the host's channel data and keeps its channel pointers in storage of its own: nothing is copied or allocated.
template <typename ChunkFunction>
void forEachChunk (juce::AudioBuffer<float>& buffer, int maxChunkSize, ChunkFunction&& processChunk)
{
    const int numSamples = buffer.getNumSamples();

    if (maxChunkSize <= 0 || numSamples <= maxChunkSize)
    {
        processChunk (buffer);
        return;
    }

    for (int position = 0; position < numSamples;)
    {
        const int length = std::min (maxChunkSize, numSamples - position);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), position, length);
        processChunk (view);
        position += length;
    }
}
} // namespace tavone
