#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tavone::dsp
{
// Samples on one or more channels that someone else owns: a host's buffer or a chunk of it, as its edge hands it
// over, or a run of a ChannelBuffer. Each channel is `numSamples` long.
struct ChannelSpan
{
    float* const* channels = nullptr;
    size_t numChannels = 0;
    size_t numSamples = 0;

    float* channel (size_t c) const noexcept { return channels[c]; }

    // The first `count` channels (all of them when there are fewer).
    ChannelSpan firstChannels (size_t count) const noexcept { return { channels, std::min (count, numChannels), numSamples }; }

    // `function (samples)` for every channel.
    template <typename Function>
    void forEachChannel (Function&& function) const
    {
        for (size_t c = 0; c < numChannels; ++c)
            function (channels[c]);
    }
};

// Channels of samples a unit owns, allocated once for the most it will hold; runs of it are handed out as spans
// without allocating. Its contents are whatever was last written (a fresh one holds zeros).
class ChannelBuffer
{
public:
    ChannelBuffer() = default;
    ChannelBuffer (const ChannelBuffer&) = delete;
    ChannelBuffer& operator= (const ChannelBuffer&) = delete;
    ChannelBuffer (ChannelBuffer&&) noexcept = default;
    ChannelBuffer& operator= (ChannelBuffer&&) noexcept = default;

    // Allocates `numChannels` channels of `capacity` samples each, all zero.
    void allocate (size_t numChannels, size_t capacity)
    {
        samples.assign (numChannels * capacity, 0.0f);
        pointers.resize (numChannels);
        for (size_t c = 0; c < numChannels; ++c)
            pointers[c] = samples.data() + c * capacity;
        maxSamples = capacity;
    }

    void clear() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }

    size_t getNumChannels() const noexcept { return pointers.size(); }
    size_t getCapacity() const noexcept { return maxSamples; }
    float* channel (size_t c) noexcept { return pointers[c]; }

    // The first `numSamples` samples of the first `numChannels` channels (at most what was allocated).
    ChannelSpan span (size_t numChannels, size_t numSamples) noexcept
    {
        return { pointers.data(), std::min (numChannels, pointers.size()), std::min (numSamples, maxSamples) };
    }

private:
    std::vector<float> samples;
    std::vector<float*> pointers;
    size_t maxSamples = 0;
};
} // namespace tavone::dsp
