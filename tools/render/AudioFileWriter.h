#pragma once

#include "../common/ReplacementFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An audio file written block by block into a temporary file beside its destination, and moved into place only by
// commit(): a run that fails anywhere, or is interrupted, leaves no file behind and replaces nothing. A name that
// ends in ".flac" makes a FLAC file (24-bit); any other a WAV file (24-bit integer or 32-bit float samples), an
// RF64 file past 4 GB of audio. Every problem is a RenderError that names the file.
class AudioFileWriter
{
public:
    AudioFileWriter (const juce::File& destination, double sampleRate, int numChannels, bool floatSamples);

    static bool isFlacName (const juce::File& file) { return file.hasFileExtension ("flac"); }

    void write (const juce::AudioBuffer<float>& block, int numSamples);
    void commit();

    const juce::File destination;

private:
    [[noreturn]] void fail (const juce::String& why);
    juce::String whyWritingFailed();

    // In this order, so that the writer finishes into the stream before the stream closes and the temporary file
    // goes (when it was not moved into place).
    tavone::tools::ReplacementFile temporary;
    std::unique_ptr<juce::FileOutputStream> file;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (AudioFileWriter)
};
