/*
 * Plays a whole input through the processor in blocks and, in a separate accumulator, gathers a
 * signal's levels. The processor is started afresh, fed the input and then as many silent samples
 * as it reports latency, and released at the end. Non-finite samples are zeroed before the input
 * sink or the processor sees them. The accumulator keeps running sums and turns them into decibels
 * only when asked.
 */
#include "OfflineRender.h"

#include "ProcessorSettings.h"

#include <cmath>

namespace
{
float toDb (double gain)
{
    // Zero has no logarithm, so it takes the same -100 dB floor as very small gains; a gain of 0.5
    // gives about -6.02.
    return gain > 0.0 ? std::max (-100.0f, static_cast<float> (20.0 * std::log10 (gain))) : -100.0f;
}

// Silences the block's non-finite samples, counting them.
void silenceNonFinite (juce::AudioBuffer<float>& block, int numSamples, juce::int64 start, NonFiniteInput& found)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        float* x = block.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            if (std::isfinite (x[i]))
                continue;
            // Channels are walked one after the other, so a later channel may hold an earlier
            // sample: with channel 0 bad at 40 and channel 1 at 10, the result is sample 10 of
            // channel 1. On a tie the lower channel stays.
            if (found.firstSample < 0 || start + i < found.firstSample)
            {
                found.firstSample = start + i;
                found.firstChannel = c;
            }
            ++found.count;
            x[i] = 0.0f;
        }
    }
}
} // namespace

void SignalStats::add (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const float* x = block.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            sumOfSquares += static_cast<double> (x[i]) * x[i];
            peak = std::max (peak, std::abs (x[i]));
            beyondFullScale += std::abs (x[i]) > 1.0f ? 1 : 0;
        }
    }
    // Samples of all channels count together, so the RMS is one figure over the channels, not one
    // for each.
    count += static_cast<juce::int64> (block.getNumChannels()) * numSamples;
}

Levels SignalStats::levels() const
{
    return { toDb (peak), toDb (count > 0 ? std::sqrt (sumOfSquares / static_cast<double> (count)) : 0.0) };
}

NonFiniteInput renderThroughProcessor (TavoneBassAudioProcessor& processor, InputAudio& input, int blockSize,
                                       const BlockSink& inputSink, const BlockSink& outputSink,
                                       const std::function<void (double)>& progress)
{
    const int channels = input.numChannels;
    const auto length = input.length;
    startProcessor (processor, channels, input.sampleRate, blockSize);

    // Read after startProcessor, because the latency can depend on the sample rate.
    const auto latency = static_cast<juce::int64> (processor.getLatencySamples());
    const auto total = length + latency;

    NonFiniteInput nonFinite;
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::AudioBuffer<float> aligned (channels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, total - start));
        // The block still holds the last output; clearing it makes whatever the input does not
        // fill silence.
        block.clear();

        // Input while there is some, then silence to flush the latency out.
        const auto fromInput = static_cast<int> (juce::jlimit<juce::int64> (0, n, length - start));
        if (fromInput > 0)
        {
            input.read (block, start, fromInput);
            silenceNonFinite (block, fromInput, start, nonFinite);
            inputSink (block, fromInput);
        }

        // The chunk refers to the block's own samples, so the output replaces the input there, and
        // a short last block shows the processor only n samples.
        juce::AudioBuffer<float> chunk (block.getArrayOfWritePointers(), channels, n);
        processor.processBlock (chunk, midi);

        // Output sample j belongs to input sample j - latency.
        const auto first = std::max (start, latency);
        // With a length of 1000, a latency of 100 and blocks of 512, the three passes give 412,
        // 512 and 76 samples, 1000 in all. A block that lies wholly within the latency gives none.
        const auto last = std::min (start + n, total);
        if (last > first)
        {
            const auto count = static_cast<int> (last - first);
            for (int c = 0; c < channels; ++c)
                aligned.copyFrom (c, 0, block, c, static_cast<int> (first - start), count);
            outputSink (aligned, count);
        }

        progress (static_cast<double> (start + n) / static_cast<double> (total));
    }

    processor.releaseResources();
    return nonFinite;
}
