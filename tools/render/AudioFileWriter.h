#pragma once

#include "files/OutputFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// An audio file written block by block into its pending file (the temporary file beside its destination, which the
// run puts in place once every file is whole). A name that ends in ".flac" makes a FLAC file (24-bit); any other a
// WAV file (24-bit integer or 32-bit float samples), an RF64 file past 4 GB of audio. Every problem is a RenderError
// that names the file.
class AudioFileWriter
{
public:
    AudioFileWriter (tavone::files::PendingFile& file, double sampleRate, int numChannels, bool floatSamples);

    static bool isFlacName (const juce::File& file) { return file.hasFileExtension ("flac"); }

    void write (const juce::AudioBuffer<float>& block, int numSamples);
    // Writes what the format keeps for the end (the WAV header's sizes, FLAC's stream information).
    void close();

private:
    [[noreturn]] void fail (const juce::String& why);

    tavone::files::PendingFile& file;
    std::unique_ptr<juce::AudioFormatWriter> writer;

    JUCE_DECLARE_NON_COPYABLE (AudioFileWriter)
};
