/*
 * Hands buffers to tavone::forEachChunk, notes what each call of the callback receives and doubles
 * its samples. Lengths and addresses then show where the cuts fall, and the host's samples show
 * that the work was done in place.
 */
#include "ChunkSlicer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct SeenChunk
{
    int length;
    const float* left;
    const float* right;
    bool isHostBuffer;
};

std::vector<SeenChunk> slice (juce::AudioBuffer<float>& host, int maxChunkSize)
{
    std::vector<SeenChunk> seen;
    tavone::forEachChunk (host, maxChunkSize, [&] (juce::AudioBuffer<float>& chunk)
    {
        // The object's address tells a whole pass from a slice: a separate buffer that refers to
        // all of the host's samples would still give false.
        seen.push_back ({ chunk.getNumSamples(), chunk.getReadPointer (0), chunk.getReadPointer (1), &chunk == &host });
        chunk.applyGain (2.0f);   // writes must land in the host buffer
    });
    return seen;
}
} // namespace

TEST (ChunkSlicer, CutsOversizedBlocksInOrderAndInPlace)
{
    juce::AudioBuffer<float> host (2, 1300);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1300; ++i)
            host.setSample (c, i, static_cast<float> (i + c));

    const auto seen = slice (host, 512);
    ASSERT_EQ (seen.size(), 3u);
    const int expectedLengths[] = { 512, 512, 276 };
    const int expectedOffsets[] = { 0, 512, 1024 };

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (seen[k].length, expectedLengths[k]);
        EXPECT_EQ (seen[k].left, host.getReadPointer (0) + expectedOffsets[k]);
        EXPECT_EQ (seen[k].right, host.getReadPointer (1) + expectedOffsets[k]);
        EXPECT_FALSE (seen[k].isHostBuffer);
    }

    // Channel 1 started at i + 1, so its last sample must be 2600: skipped it would be 1300,
    // doubled twice 5200.
    for (int i = 0; i < 1300; ++i)
        ASSERT_EQ (host.getSample (1, i), 2.0f * static_cast<float> (i + 1));
}

TEST (ChunkSlicer, BlocksThatFitGoThroughWhole)
{
    // An empty block still gets one call, and a limit of 0 means no cutting.
    const std::pair<int, int> cases[] = { { 512, 512 }, { 0, 512 }, { 100, 512 }, { 5000, 0 } };
    for (auto [length, maxChunk] : cases)
    {
        juce::AudioBuffer<float> host (2, length);
        host.clear();
        const auto seen = slice (host, maxChunk);
        ASSERT_EQ (seen.size(), 1u);
        EXPECT_TRUE (seen[0].isHostBuffer) << length << " / " << maxChunk;
    }
}
