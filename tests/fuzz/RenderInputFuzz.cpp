// Any bytes as the renderer's input file: the readers of WAV, AIFF and FLAC and the renderer's own checks, then
// the audio read block by block as a render reads it (at most a second of it: a header may promise hours).
#include "../../tools/render/InputAudio.h"
#include "../../tools/render/RenderOptions.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr int blockSize = 512;
    constexpr juce::int64 mostSamples = 48000;
    try
    {
        auto input = InputAudio::openStream (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzzed input");
        juce::AudioBuffer<float> block (input->numChannels, blockSize);
        for (juce::int64 start = 0; start < std::min (input->length, mostSamples); start += blockSize)
            input->read (block, start, static_cast<int> (std::min<juce::int64> (blockSize, input->length - start)));
    }
    catch (const RenderError&)
    {
    }
    return 0;
}
