#include "InputAudio.h"

#include "Measurements.h"
#include "RenderOptions.h"

#include <array>
#include <cstring>
#include <sys/stat.h>

namespace
{
constexpr const char* flacFormatName = "FLAC file";

// How many frames an uncompressed file really holds from its first one on: the header may promise more than a
// recorder that was stopped by a power cut or a full disk left behind. The reader's stream tells where the audio
// starts once a frame has been read.
juce::int64 framesPresent (juce::AudioFormatReader& reader)
{
    auto* stream = reader.input;
    const int bytesPerFrame = static_cast<int> (reader.numChannels * reader.bitsPerSample / 8);
    if (stream == nullptr || reader.bitsPerSample % 8 != 0 || bytesPerFrame <= 0)
        return reader.lengthInSamples;

    juce::AudioBuffer<float> first (static_cast<int> (reader.numChannels), 1);
    reader.read (&first, 0, 1, 0, true, true);
    const auto audioStart = stream->getPosition() - bytesPerFrame;
    const auto total = stream->getTotalLength();
    if (audioStart < 0 || total < 0)
        return reader.lengthInSamples;
    return std::min (reader.lengthInSamples, std::max<juce::int64> (0, (total - audioStart) / bytesPerFrame));
}

// FLAC's frame checksum: CRC-16 with the polynomial x^16 + x^15 + x^2 + 1, most significant bit first, from 0.
juce::uint16 flacCrc16 (const unsigned char* bytes, size_t count)
{
    static const auto table = []
    {
        std::array<juce::uint16, 256> entries {};
        for (unsigned int i = 0; i < 256; ++i)
        {
            auto crc = static_cast<juce::uint16> (i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<juce::uint16> ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
            entries[i] = crc;
        }
        return entries;
    }();
    juce::uint16 crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<juce::uint16> ((crc << 8) ^ table[((crc >> 8) ^ bytes[i]) & 0xff]);
    return crc;
}

// Whether a FLAC stream ends with a whole frame: one that starts with the frame sync code somewhere in the last
// megabyte and ends, at the file's end, with its own checksum. A file cut short ends inside a frame. Leaves the
// stream where it was.
bool endsWithWholeFlacFrame (juce::InputStream& stream)
{
    constexpr juce::int64 largestTail = 1 << 20;
    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    const auto tailLength = std::min (total, largestTail);
    juce::HeapBlock<unsigned char> tail (static_cast<size_t> (tailLength));
    const bool read = stream.setPosition (total - tailLength) && stream.read (tail, static_cast<int> (tailLength)) == tailLength;
    stream.setPosition (start);
    if (! read || tailLength < 4)
        return false;

    const auto checksum = static_cast<juce::uint16> ((tail[tailLength - 2] << 8) | tail[tailLength - 1]);
    for (auto at = tailLength - 4; at >= 0; --at)
        if (tail[at] == 0xff && (tail[at + 1] & 0xfe) == 0xf8
            && flacCrc16 (tail + at, static_cast<size_t> (tailLength - 2 - at)) == checksum)
            return true;
    return false;
}

// How many frames a FLAC file cut short decodes to: the decoder gives silence for the frames that are missing,
// so the audio ends with its last sample that is not silent. Once the whole file has been read, a few blocks of
// silence in a row end the search (a header may promise hours that are not there).
juce::int64 framesDecoded (juce::AudioFormatReader& reader)
{
    constexpr int blockLength = 1 << 16, silentBlocksAfterTheEnd = 8;
    juce::AudioBuffer<float> block (static_cast<int> (reader.numChannels), blockLength);
    juce::int64 decoded = 0;
    int silentBlocks = 0;
    for (juce::int64 start = 0; start < reader.lengthInSamples && silentBlocks < silentBlocksAfterTheEnd; start += blockLength)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (blockLength, reader.lengthInSamples - start));
        reader.read (&block, 0, count, start, true, true);
        const auto before = decoded;
        for (int c = 0; c < block.getNumChannels(); ++c)
            for (int i = count; --i >= 0;)
                if (std::abs (block.getSample (c, i)) > 0.0f)
                {
                    decoded = std::max (decoded, start + i + 1);
                    break;
                }
        silentBlocks = decoded == before && reader.input->isExhausted() ? silentBlocks + 1 : 0;
    }
    return decoded;
}

// A size field of a header that a recorder never got to write (it writes them when it closes the file), and the
// value that tells the truth about the bytes behind it.
struct HeaderRepair
{
    juce::int64 offset = -1;
    juce::uint32 value = 0;
};

// The sizes a RIFF file's header should give when its audio (`size` bytes from `contents`, as it claims) runs on
// past them with nothing after it, as a recorder leaves a file it never closed; none when the sizes hold.
std::vector<HeaderRepair> sizesOfUnfinishedRecording (juce::InputStream& stream, juce::int64 contents, juce::int64 size,
                                                      int bytesPerFrame)
{
    const auto total = stream.getTotalLength();
    const auto claimedEnd = contents + size + (size & 1);
    if (total - claimedEnd < bytesPerFrame)
        return {};

    // Another chunk after the audio (a name, markers) means the header was finished.
    char id[4] = {};
    if (total - claimedEnd >= 8 && stream.setPosition (claimedEnd) && stream.read (id, 4) == 4
        && std::all_of (id, id + 4, [] (char c) { return c >= 0x20 && c <= 0x7e; })
        && static_cast<juce::uint32> (stream.readInt()) <= total - claimedEnd - 8)
        return {};

    constexpr juce::int64 largestSize = 0xffffffff;
    const auto audioBytes = std::min (total - contents, largestSize - largestSize % bytesPerFrame);
    const auto dataSize = audioBytes - audioBytes % bytesPerFrame;
    const auto riffSize = std::min (total - 8, largestSize);
    return { { 4, static_cast<juce::uint32> (riffSize) }, { contents - 4, static_cast<juce::uint32> (dataSize) } };
}

// Checks what a WAV (RIFF or RF64) or AIFF file's header says before the framework's reader reads it (other files
// pass untouched), and leaves the stream where it was. The WAV reader turns a channel count past 255 into a speaker
// type its own type cannot hold (undefined behaviour), and both readers allocate and walk a metadata chunk (loops,
// cue points, instrument data) as long as the chunk says it is, whatever the file holds: a few bytes could make
// them take gigabytes and hours. The audio itself may be cut short (what is there is rendered); nothing else may
// promise more than the file holds. A RIFF file whose audio runs on past what its sizes say, with nothing after it,
// was never finished: the repairs give both sizes as the file holds them.
std::vector<HeaderRepair> checkHeader (juce::InputStream& stream, const juce::String& name)
{
    struct Layout
    {
        const char *container, *form, *formAlternative, *format, *audio;
        bool bigEndian;
        int channelsOffset, bitsOffset;   // in the format chunk
    };
    static constexpr Layout layouts[] { { "RIFF", "WAVE", "WAVE", "fmt ", "data", false, 2, 14 },
                                        { "RF64", "WAVE", "WAVE", "fmt ", "data", false, 2, 14 },
                                        { "FORM", "AIFF", "AIFC", "COMM", "SSND", true, 0, 6 } };

    const auto start = stream.getPosition();
    const auto total = stream.getTotalLength();
    char id[4] = {};
    const Layout* layout = nullptr;
    if (stream.read (id, 4) == 4)
        for (const auto& candidate : layouts)
            if (std::memcmp (id, candidate.container, 4) == 0)
                layout = &candidate;

    std::vector<HeaderRepair> repairs;
    if (layout != nullptr)
    {
        const auto readWord = [&] { return layout->bigEndian ? stream.readIntBigEndian() : stream.readInt(); };
        const auto half = [&] (const unsigned char* bytes)
        { return layout->bigEndian ? juce::ByteOrder::bigEndianShort (bytes) : juce::ByteOrder::littleEndianShort (bytes); };
        readWord();
        const bool known = stream.read (id, 4) == 4
                        && (std::memcmp (id, layout->form, 4) == 0 || std::memcmp (id, layout->formAlternative, 4) == 0);
        int bytesPerFrame = 0;

        // Chunks, each an ID, a size and its bytes, padded to an even length.
        while (known && stream.read (id, 4) == 4)
        {
            const auto size = static_cast<juce::int64> (static_cast<juce::uint32> (readWord()));
            const auto contents = stream.getPosition();
            const juce::String chunk (id, 4);
            if (chunk == layout->audio)
            {
                if (std::strcmp (layout->container, "RIFF") == 0 && bytesPerFrame > 0)
                    repairs = sizesOfUnfinishedRecording (stream, contents, size, bytesPerFrame);
                break;
            }
            if (size > total - contents)
                throw RenderError (name + " is damaged: its '" + chunk.trimEnd() + "' chunk claims " + juce::String (size)
                                   + " bytes, more than the file holds");
            if (chunk == layout->format)
            {
                unsigned char format[16] = {};
                stream.read (format, static_cast<int> (std::min<juce::int64> (size, sizeof (format))));
                if (size >= layout->channelsOffset + 2)
                    if (const int channels = half (format + layout->channelsOffset); channels == 0 || channels > 2)
                        throw RenderError (name + " has " + juce::String (channels) + " channels; only mono and stereo can be rendered");
                if (size >= layout->bitsOffset + 2)
                {
                    // The framework's readers take samples of up to 32 bits.
                    if (const int bits = half (format + layout->bitsOffset); bits > 32)
                        throw RenderError (name + " has " + juce::String (bits) + "-bit samples, which cannot be read");
                    if (std::memcmp (layout->format, "fmt ", 4) == 0)
                        bytesPerFrame = half (format + 12);   // the block alignment
                }
            }
            if (! stream.setPosition (contents + size + (size & 1)))
                break;
        }
    }
    stream.setPosition (start);
    return repairs;
}

// The file as its reader sees it: the bytes of `source`, with the size fields the repairs name as they should be.
class RepairedHeaderStream final : public juce::InputStream
{
public:
    RepairedHeaderStream (std::unique_ptr<juce::InputStream> sourceStream, std::vector<HeaderRepair> fieldRepairs)
        : source (std::move (sourceStream)), repairs (std::move (fieldRepairs))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        const auto at = source->getPosition();
        const int count = source->read (destination, maxBytes);
        for (const auto& repair : repairs)
            for (int i = 0; i < 4; ++i)   // little-endian, as RIFF sizes are
                if (const auto index = repair.offset + i - at; index >= 0 && index < count)
                    static_cast<char*> (destination)[index] = static_cast<char> ((repair.value >> (8 * i)) & 0xff);
        return count;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<HeaderRepair> repairs;
};
} // namespace

std::unique_ptr<InputAudio> InputAudio::openFile (const juce::File& file)
{
    if (file.isDirectory())
        throw RenderError ("cannot read " + file.getFullPathName() + ": it is a folder, not an audio file");
    if (! file.exists())
        throw RenderError ("cannot read " + file.getFullPathName() + ": no such file");
    // The reader moves back and forth in the file: a pipe or a terminal cannot be read that way.
    struct stat status {};
    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
        throw RenderError ("cannot read " + file.getFullPathName() + ": the input must be a file, not a pipe or a device");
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

    const auto start = stream->getPosition();
    const auto repairs = checkHeader (*stream, name);
    char magic[4] = {};
    const bool flacWhole = stream->read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0 && endsWithWholeFlacFrame (*stream);
    stream->setPosition (start);
    if (! repairs.empty())
        stream = std::make_unique<RepairedHeaderStream> (std::move (stream), repairs);

    std::unique_ptr<InputAudio> input (new InputAudio());
    input->name = name;
    input->reader.reset (formats.createReaderFor (std::move (stream)));
    auto* reader = input->reader.get();
    if (reader == nullptr)
        throw RenderError (name + " is not a WAV, AIFF or FLAC file that can be read");

    // The framework's readers of uncompressed files take whole bytes only; FLAC decodes any depth.
    const bool isFlac = reader->getFormatName() == flacFormatName;
    const bool readableDepth = isFlac || reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24
                            || reader->bitsPerSample == 32;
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
    input->length = ! isFlac ? framesPresent (*reader) : flacWhole ? reader->lengthInSamples : framesDecoded (*reader);
    if (isFlac && ! flacWhole)
    {
        // The decoder cannot go back from the end of a stream cut short: a new one reads the render.
        std::unique_ptr<juce::InputStream> again (std::exchange (reader->input, nullptr));
        again->setPosition (start);
        input->reader.reset (formats.createReaderFor (std::move (again)));
        reader = input->reader.get();
        if (reader == nullptr)
            throw RenderError (name + " is not a WAV, AIFF or FLAC file that can be read");
    }
    input->missingSamples = reader->lengthInSamples - input->length;
    input->unfinishedHeader = ! repairs.empty();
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
