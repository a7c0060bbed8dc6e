#include "OfflineRender.h"

#include "ProcessorSettings.h"
#include "RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr int writeBitsInteger = 24;
constexpr int writeBitsFloat = 32;

float toDb (double gain)
{
    return gain > 0.0 ? std::max (-100.0f, static_cast<float> (20.0 * std::log10 (gain))) : -100.0f;
}
} // namespace

AudioClip readAudioFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw RenderError ("cannot read " + file.getFullPathName() + ": no such file");

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw RenderError (file.getFullPathName() + " is not a WAV, AIFF or FLAC file that can be read");

    const auto channels = static_cast<int> (reader->numChannels);
    if (channels != 1 && channels != 2)
        throw RenderError (file.getFullPathName() + " has " + juce::String (channels) + " channels; only mono and stereo can be rendered");

    if (reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        throw RenderError (file.getFullPathName() + " holds no audio, or too much to render at once");

    AudioClip clip;
    clip.sampleRate = reader->sampleRate;
    clip.samples.setSize (channels, static_cast<int> (reader->lengthInSamples));
    if (! reader->read (&clip.samples, 0, clip.samples.getNumSamples(), 0, true, true))
        throw RenderError ("cannot read the audio of " + file.getFullPathName());

    return clip;
}

void writeWavFile (const juce::File& file, const AudioClip& clip, bool floatSamples)
{
    juce::MemoryBlock encoded;
    {
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::MemoryOutputStream (encoded, false), clip.sampleRate, static_cast<unsigned int> (clip.samples.getNumChannels()),
            floatSamples ? writeBitsFloat : writeBitsInteger, {}, 0));

        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (clip.samples, 0, clip.samples.getNumSamples()))
            throw RenderError ("cannot encode " + file.getFullPathName() + " as WAV");
    }

    writeFileAtomically (file, [&encoded] (juce::OutputStream& out) { return out.write (encoded.getData(), encoded.getSize()); });
}

AudioClip renderThroughProcessor (TavoneBassAudioProcessor& processor, const AudioClip& input, int blockSize,
                                  const std::function<void (double)>& progress)
{
    const int channels = input.samples.getNumChannels();
    const int length = input.samples.getNumSamples();
    startProcessor (processor, channels, input.sampleRate, blockSize);

    const int latency = processor.getLatencySamples();
    const int total = length + latency;

    AudioClip output;
    output.sampleRate = input.sampleRate;
    output.samples.setSize (channels, length);

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        block.setSize (channels, n, false, false, true);
        block.clear();

        // Input while there is some, then silence to flush the latency out.
        const int fromInput = juce::jlimit (0, n, length - start);
        for (int c = 0; c < channels; ++c)
            if (fromInput > 0)
                block.copyFrom (c, 0, input.samples, c, start, fromInput);

        processor.processBlock (block, midi);

        // Output sample j belongs to input sample j - latency.
        const int first = std::max (start, latency);
        const int last = std::min (start + n, total);
        for (int c = 0; c < channels; ++c)
            if (last > first)
                output.samples.copyFrom (c, first - latency, block, c, first - start, last - first);

        progress (static_cast<double> (start + n) / static_cast<double> (total));
    }

    processor.releaseResources();
    return output;
}

Levels measureLevels (const juce::AudioBuffer<float>& samples)
{
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        const float* x = samples.getReadPointer (c);
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            sumOfSquares += static_cast<double> (x[i]) * x[i];
            peak = std::max (peak, std::abs (x[i]));
        }
    }

    const auto count = static_cast<double> (samples.getNumChannels()) * samples.getNumSamples();
    return { toDb (peak), toDb (count > 0.0 ? std::sqrt (sumOfSquares / count) : 0.0) };
}

int countBeyondFullScale (const juce::AudioBuffer<float>& samples)
{
    int count = 0;
    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        const float* x = samples.getReadPointer (c);
        for (int i = 0; i < samples.getNumSamples(); ++i)
            count += std::abs (x[i]) > 1.0f ? 1 : 0;
    }
    return count;
}
