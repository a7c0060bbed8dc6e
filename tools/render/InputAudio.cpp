#include "InputAudio.h"

#include "Measurements.h"
#include "RenderOptions.h"

#include <cstring>

namespace
{
// How many frames an uncompressed file really holds from its first one on: the header may promise more than a
// recorder that was stopped by a power cut or a full disk left behind. The reader's stream tells where the audio
// starts once a frame has been read; compressed files (FLAC) keep their own count.
juce::int64 framesPresent (juce::AudioFormatReader& reader)
{
    auto* stream = reader.input;
    const int bytesPerFrame = static_cast<int> (reader.numChannels * reader.bitsPerSample / 8);
    if (stream == nullptr || reader.bitsPerSample % 8 != 0 || bytesPerFrame <= 0 || reader.getFormatName() == "FLAC file")
        return reader.lengthInSamples;

    juce::AudioBuffer<float> first (static_cast<int> (reader.numChannels), 1);
    reader.read (&first, 0, 1, 0, true, true);
    const auto audioStart = stream->getPosition() - bytesPerFrame;
    const auto total = stream->getTotalLength();
    if (audioStart < 0 || total < 0)
        return reader.lengthInSamples;
    return std::min (reader.lengthInSamples, std::max<juce::int64> (0, (total - audioStart) / bytesPerFrame));
}

// Checks what a WAV (RIFF or RF64) or AIFF file's header says before the framework's reader reads it (other files
// pass untouched), and leaves the stream where it was. The WAV reader turns a channel count past 255 into a speaker
// type its own type cannot hold (undefined behaviour), and both readers allocate and walk a metadata chunk (loops,
// cue points, instrument data) as long as the chunk says it is, whatever the file holds: a few bytes could make
// them take gigabytes and hours. The audio itself may be cut short (what is there is rendered); nothing else may
// promise more than the file holds.
void checkHeader (juce::InputStream& stream, const juce::String& name)
{
    struct Layout
    {
        const char *container, *form, *formAlternative, *format, *audio;
        bool bigEndian;
        int channelsOffset;   // of the channel count in the format chunk
    };
    static constexpr Layout layouts[] { { "RIFF", "WAVE", "WAVE", "fmt ", "data", false, 2 },
                                        { "RF64", "WAVE", "WAVE", "fmt ", "data", false, 2 },
                                        { "FORM", "AIFF", "AIFC", "COMM", "SSND", true, 0 } };

    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    char id[4] = {};
    const Layout* layout = nullptr;
    if (stream.read (id, 4) == 4)
        for (const auto& candidate : layouts)
            if (std::memcmp (id, candidate.container, 4) == 0)
                layout = &candidate;

    if (layout != nullptr)
    {
        const auto readWord = [&] { return layout->bigEndian ? stream.readIntBigEndian() : stream.readInt(); };
        const auto readHalf = [&] { return layout->bigEndian ? stream.readShortBigEndian() : stream.readShort(); };
        readWord();
        const bool known = stream.read (id, 4) == 4
                        && (std::memcmp (id, layout->form, 4) == 0 || std::memcmp (id, layout->formAlternative, 4) == 0);

        // Chunks, each an ID, a size and its bytes, padded to an even length.
        while (known && stream.read (id, 4) == 4)
        {
            const auto size = static_cast<juce::int64> (static_cast<juce::uint32> (readWord()));
            const auto contents = stream.getPosition();
            const juce::String chunk (id, 4);
            if (chunk == layout->audio)
                break;
            if (size > total - contents)
                throw RenderError (name + " is damaged: its '" + chunk.trimEnd() + "' chunk claims " + juce::String (size)
                                   + " bytes, more than the file holds");
            if (chunk == layout->format && size >= layout->channelsOffset + 2)
            {
                stream.skipNextBytes (layout->channelsOffset);
                if (const int channels = static_cast<juce::uint16> (readHalf()); channels == 0 || channels > 2)
                    throw RenderError (name + " has " + juce::String (channels) + " channels; only mono and stereo can be rendered");
            }
            if (! stream.setPosition (contents + size + (size & 1)))
                break;
        }
    }
    stream.setPosition (start);
}
} // namespace

std::unique_ptr<InputAudio> InputAudio::openFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw RenderError ("cannot read " + file.getFullPathName() + ": no such file");
    auto stream = file.createInputStream();
    if (stream == nullptr)
        throw RenderError ("cannot read " + file.getFullPathName() + ": " + juce::FileInputStream (file).getStatus().getErrorMessage());
    return openStream (std::move (stream), file.getFullPathName());
}

std::unique_ptr<InputAudio> InputAudio::openStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    checkHeader (*stream, name);

    std::unique_ptr<InputAudio> input (new InputAudio());
    input->name = name;
    input->reader.reset (formats.createReaderFor (std::move (stream)));
    auto* reader = input->reader.get();
    if (reader == nullptr)
        throw RenderError (name + " is not a WAV, AIFF or FLAC file that can be read");

    // The framework's readers of uncompressed files take whole bytes only; FLAC decodes any depth.
    const bool readableDepth = reader->getFormatName() == "FLAC file" || reader->bitsPerSample == 8 || reader->bitsPerSample == 16
                            || reader->bitsPerSample == 24 || reader->bitsPerSample == 32 || reader->bitsPerSample == 64;
    if (! readableDepth)
        throw RenderError (name + " has " + juce::String (reader->bitsPerSample) + "-bit samples, which cannot be read");
    if (reader->numChannels != 1 && reader->numChannels != 2)
        throw RenderError (name + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo can be rendered");
    if (! (reader->sampleRate >= measure::lowestRate && reader->sampleRate <= measure::highestRate))
        throw RenderError (name + " is at " + juce::String (reader->sampleRate) + " Hz; the plug-in plays from "
                           + juce::String (measure::lowestRate, 0) + " to " + juce::String (measure::highestRate, 0) + " Hz");
    if (reader->lengthInSamples <= 0)
        throw RenderError (name + " holds no audio");

    input->sampleRate = reader->sampleRate;
    input->numChannels = static_cast<int> (reader->numChannels);
    input->length = framesPresent (*reader);
    input->missingSamples = reader->lengthInSamples - input->length;
    if (input->length <= 0)
        throw RenderError (name + " holds no audio (its header promises " + juce::String (reader->lengthInSamples) + " samples)");
    return input;
}

std::unique_ptr<InputAudio> InputAudio::inMemory (juce::AudioBuffer<float> samples, double sampleRate)
{
    std::unique_ptr<InputAudio> input (new InputAudio());
    input->sampleRate = sampleRate;
    input->numChannels = samples.getNumChannels();
    input->length = samples.getNumSamples();
    input->samples = std::move (samples);
    return input;
}

void InputAudio::read (juce::AudioBuffer<float>& block, juce::int64 start, int numSamples)
{
    if (reader != nullptr)
    {
        if (! reader->read (&block, 0, numSamples, start, true, numChannels > 1))
            throw RenderError ("cannot read the audio of " + name + " at sample " + juce::String (start));
        return;
    }
    for (int c = 0; c < numChannels; ++c)
        block.copyFrom (c, 0, samples, c, static_cast<int> (start), numSamples);
}
