#include "AudioFileWriter.h"

#include "RenderOptions.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/statvfs.h>

namespace
{
constexpr int integerBits = 24, floatBits = 32;
constexpr int flacCompression = 5;   // the encoder's usual balance of size and speed

// The writer owns the stream it is given and deletes it; this one forwards to a file stream the caller keeps, so
// that the file's last buffered bytes and its status can still be checked once the writer has gone.
class ForwardingStream final : public juce::OutputStream
{
public:
    explicit ForwardingStream (juce::FileOutputStream& target) : file (target) {}

    void flush() override { file.flush(); }
    bool setPosition (juce::int64 position) override { return file.setPosition (position); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return file.write (data, numBytes) && file.getStatus().wasOk(); }

private:
    juce::FileOutputStream& file;
};
} // namespace

AudioFileWriter::AudioFileWriter (const juce::File& destinationFile, double sampleRate, int numChannels, bool floatSamples)
    : destination (destinationFile), temporary (destinationFile)
{
    // A file-size limit then fails the write, which is reported, instead of ending the program.
    std::signal (SIGXFSZ, SIG_IGN);

    file = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (! file->openedOk())
        fail (file->getStatus().getErrorMessage());

    auto stream = std::make_unique<ForwardingStream> (*file);
    const bool flac = isFlacName (destination);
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
    if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
        fail (whyWritingFailed());
}

// A write that the system cut short sets no error of its own: the file's size against the system's limit, or the
// disk's free space, tells why.
juce::String AudioFileWriter::whyWritingFailed()
{
    if (file->getStatus().failed())
        return file->getStatus().getErrorMessage();

    rlimit limit {};
    if (::getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && static_cast<rlim_t> (temporary.getFile().getSize()) + 65536 >= limit.rlim_cur)
        return "the file would pass this system's limit of " + juce::String (static_cast<juce::int64> (limit.rlim_cur)) + " bytes on a file's size";

    struct statvfs disk {};
    if (::statvfs (temporary.getFile().getParentDirectory().getFullPathName().toRawUTF8(), &disk) == 0 && disk.f_bavail == 0)
        return "the disk is full";
    return "the system refused to write more of it";
}

void AudioFileWriter::commit()
{
    writer.reset();   // writes the final header
    file->flush();
    const auto status = file->getStatus();
    file.reset();
    if (status.failed())
        fail (status.getErrorMessage());
    if (! temporary.commit())
        fail ("cannot move it into place");
}

void AudioFileWriter::fail (const juce::String& why)
{
    writer.reset();
    file.reset();
    throw RenderError ("cannot write " + destination.getFullPathName() + ": " + why);
}
