#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A WAV file written block by block (24-bit integer or 32-bit float samples) into a temporary file beside its
// destination, and moved into place only by commit(): a run that fails anywhere leaves no file behind and replaces
// nothing. Past 4 GB of audio the framework's writer makes it an RF64 file. Every problem is a RenderError that
// names the file.
class WavFileWriter
{
public:
    WavFileWriter (const juce::File& destination, double sampleRate, int numChannels, bool floatSamples);

    void write (const juce::AudioBuffer<float>& block, int numSamples);
    void commit();

    const juce::File destination;

private:
    [[noreturn]] void fail (const juce::String& why);
    juce::String whyWritingFailed();

    // In this order, so that the writer finishes into the stream before the stream closes and the temporary file
    // goes (when it was not moved into place).
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (WavFileWriter)
};
