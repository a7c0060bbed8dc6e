#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The audio a render reads, block by block: a mono or stereo WAV, AIFF or FLAC file at a rate the plug-in plays,
// or a signal already in memory (the embedded demo). Opening a file checks what it says of itself; every problem
// is a RenderError.
class InputAudio
{
public:
    static std::unique_ptr<InputAudio> openFile (const juce::File& file);
    // The same from any stream of a file's bytes; `name` names it in messages.
    static std::unique_ptr<InputAudio> openStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name);
    static std::unique_ptr<InputAudio> inMemory (juce::AudioBuffer<float> samples, double sampleRate);

    // Reads `numSamples` samples from `start` into the first channels of `block`.
    void read (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples);

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 length = 0;
    // Samples the file's header promises beyond the ones it holds (a recording cut short): not rendered.
    juce::int64 missingSamples = 0;
    // A WAV file whose header's sizes were never written (a recording not closed): all its audio is rendered.
    bool unfinishedHeader = false;
    // A WAV file whose header says no length (written into a pipe): all its audio is rendered.
    bool lengthUnknown = false;

private:
    InputAudio() = default;

    juce::String name;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> samples;
};
