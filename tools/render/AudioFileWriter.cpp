#include "AudioFileWriter.h"

#include "RenderOptions.h"

namespace
{
constexpr int integerBits = 24, floatBits = 32;
constexpr int flacCompression = 5;   // the encoder's usual balance of size and speed

// The writer owns the stream it is given and deletes it; this one forwards to the pending file's stream, which
// stays with the file so that its status can still be checked once the writer has gone.
class ForwardingStream final : public juce::OutputStream
{
public:
    explicit ForwardingStream (juce::OutputStream& target) : file (target) {}

    void flush() override { file.flush(); }
    bool setPosition (juce::int64 position) override { return file.setPosition (position); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return file.write (data, numBytes); }

private:
    juce::OutputStream& file;
};
} // namespace

AudioFileWriter::AudioFileWriter (tavone::files::PendingFile& pendingFile, double sampleRate, int numChannels, bool floatSamples)
    : file (pendingFile)
{
    auto stream = std::make_unique<ForwardingStream> (file.stream());
    const bool flac = isFlacName (file.getDestination());
    std::unique_ptr<juce::AudioFormat> format (flac ? static_cast<juce::AudioFormat*> (new juce::FlacAudioFormat())
                                                    : new juce::WavAudioFormat());
    writer.reset (format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels),
                                           floatSamples ? floatBits : integerBits, {}, flac ? flacCompression : 0));
    if (writer == nullptr)
        fail (juce::String ("no ") + (flac ? "FLAC" : "WAV") + " file can hold this audio");
    stream.release();   // now the writer's
}

void AudioFileWriter::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    const bool written = writer->writeFromAudioSampleBuffer (block, 0, numSamples);
    if (const auto status = file.status(); ! written || status.failed())
        fail (status.failed() ? status.getErrorMessage() : juce::String ("the encoder refused the audio"));
}

void AudioFileWriter::close()
{
    writer.reset();
    if (const auto status = file.finish(); status.failed())
        fail (status.getErrorMessage());
}

void AudioFileWriter::fail (const juce::String& why)
{
    writer.reset();
    throw RenderError ("cannot write " + file.getDestination().getFullPathName() + ": " + why);
}
