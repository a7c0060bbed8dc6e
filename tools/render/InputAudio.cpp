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

// Whether the FLAC stream's bytes up to `end` end with a whole frame.
bool endsWithWholeFlacFrame (juce::InputStream& stream, juce::int64 end)
{
    constexpr juce::int64 largestTail = 1 << 20;
    const auto tailLength = std::min (end, largestTail);
    juce::HeapBlock<unsigned char> tail (static_cast<size_t> (tailLength));
    if (tailLength < 4 || ! stream.setPosition (end - tailLength) || stream.read (tail, static_cast<int> (tailLength)) != tailLength)
        return false;

    const auto checksum = static_cast<juce::uint16> ((tail[tailLength - 2] << 8) | tail[tailLength - 1]);
    for (auto at = tailLength - 4; at >= 0; --at)
        if (tail[at] == 0xff && (tail[at + 1] & 0xfe) == 0xf8
            && flacCrc16 (tail + at, static_cast<size_t> (tailLength - 2 - at)) == checksum)
            return true;
    return false;
}

// The length of an ID3v2 tag that starts at `header` (its ten bytes: "ID3", version, flags, a size of 28 bits in
// four bytes of seven), its footer included; 0 when there is none. Taggers put such tags in front of FLAC streams,
// and the decoder skips them.
juce::int64 id3v2Length (const unsigned char* header, const char* id = "ID3")
{
    if (std::memcmp (header, id, 3) != 0 || ((header[6] | header[7] | header[8] | header[9]) & 0x80) != 0)
        return 0;
    const auto size = static_cast<juce::int64> (header[6]) << 21 | header[7] << 14 | header[8] << 7 | header[9];
    constexpr juce::int64 headerLength = 10, footerLength = 10;
    return headerLength + size + ((header[5] & 0x10) != 0 ? footerLength : 0);
}

// Where the audio may end: at the file's end, or before tags that taggers append (ID3v1, 128 bytes from "TAG";
// ID3v2 with its footer, "3DI"), nearest the end first.
std::vector<juce::int64> endsBeforeTrailingTags (juce::InputStream& stream)
{
    constexpr juce::int64 id3v1Length = 128, footerLength = 10;
    std::vector<juce::int64> ends { stream.getTotalLength() };
    for (int tags = 0; tags < 2; ++tags)
    {
        const auto end = ends.back();
        unsigned char bytes[footerLength] {};
        if (end >= id3v1Length && stream.setPosition (end - id3v1Length) && stream.read (bytes, 3) == 3 && std::memcmp (bytes, "TAG", 3) == 0)
            ends.push_back (end - id3v1Length);
        else if (end >= footerLength && stream.setPosition (end - footerLength) && stream.read (bytes, static_cast<int> (footerLength)) == footerLength)
            if (const auto length = id3v2Length (bytes, "3DI"); length > 0 && length <= end)
                ends.push_back (end - length);
    }
    return ends;
}

// Whether a FLAC stream ends with a whole frame, at the file's end or before tags appended to it: one that starts
// with the frame sync code somewhere in the last megabyte and ends with its own checksum. A file cut short ends
// inside a frame. Leaves the stream where it was.
bool endsWithWholeFlacFrame (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    bool whole = false;
    for (const auto end : endsBeforeTrailingTags (stream))
        whole = whole || endsWithWholeFlacFrame (stream, end);
    stream.setPosition (start);
    return whole;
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

// A size field of a RIFF header that does not tell the truth about the bytes behind it, and the value that does.
struct HeaderRepair
{
    juce::int64 offset = -1;
    juce::uint32 value = 0;
};

// What a file's header says of its audio's length, once checked.
struct CheckedHeader
{
    enum class Length
    {
        stated,         // the audio is as long as the header says (other readers read that much, and so do we)
        neverWritten,   // a WAV data size of 0: a recorder that never closed the file; all that follows is audio
        unknown         // a WAV data size of 0xFFFFFFFF: written into a pipe, where no size can be set afterwards
    };
    Length length = Length::stated;
    std::vector<HeaderRepair> repairs;
};

constexpr juce::int64 largestRiffSize = 0xffffffff;

// The sizes a RIFF header should give when all that follows the data chunk's header (at `contents`) is audio.
std::vector<HeaderRepair> sizesOfWholeFile (juce::int64 total, juce::int64 contents, int bytesPerFrame)
{
    const auto audioBytes = std::min (total - contents, largestRiffSize - largestRiffSize % bytesPerFrame);
    const auto dataSize = audioBytes - audioBytes % bytesPerFrame;
    const auto riffSize = std::min (total - 8, largestRiffSize);
    return { { 4, static_cast<juce::uint32> (riffSize) }, { contents - 4, static_cast<juce::uint32> (dataSize) } };
}

// Checks what a WAV (RIFF or RF64) or AIFF file's header says before the framework's reader reads it (other files
// pass untouched), and leaves the stream where it was. The WAV reader turns a channel count past 255 into a speaker
// type its own type cannot hold (undefined behaviour), and both readers allocate and walk a metadata chunk (loops,
// cue points, instrument data) as long as the chunk says it is, whatever the file holds: a few bytes could make
// them take gigabytes and hours. The audio itself may be cut short (what is there is rendered); nothing else may
// promise more than the file holds. Bytes after a WAV's audio (a tag, padding) are not audio. A RIFF data size
// that was never written, or that says no length, is read as all that follows; a RIFF size that ends before the
// audio (a writer that filled in only the data size) is given as the file holds it.
CheckedHeader checkHeader (juce::InputStream& stream, const juce::String& name)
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

    CheckedHeader checked;
    if (layout != nullptr)
    {
        const auto readWord = [&] { return layout->bigEndian ? stream.readIntBigEndian() : stream.readInt(); };
        const auto half = [&] (const unsigned char* bytes)
        { return layout->bigEndian ? juce::ByteOrder::bigEndianShort (bytes) : juce::ByteOrder::littleEndianShort (bytes); };
        const auto containerSize = static_cast<juce::int64> (static_cast<juce::uint32> (readWord()));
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
                {
                    if (size == 0 || size == largestRiffSize)
                    {
                        checked.length = size == 0 ? CheckedHeader::Length::neverWritten : CheckedHeader::Length::unknown;
                        checked.repairs = sizesOfWholeFile (total, contents, bytesPerFrame);
                    }
                    else if (containerSize + 8 < contents)
                        checked.repairs = { { 4, static_cast<juce::uint32> (std::min (total - 8, largestRiffSize)) } };
                }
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
    return checked;
}

// What kind of file that the renderer does not read its first bytes show: the containers that may hold FLAC or
// other audio (whose FLAC the decoder would otherwise find in some and not in others), and MP3. None otherwise.
const char* containerOf (const unsigned char* opening)
{
    if (std::memcmp (opening, "OggS", 4) == 0)
        return "an Ogg file";
    if (std::memcmp (opening, "\x1a\x45\xdf\xa3", 4) == 0)
        return "a Matroska or WebM file";
    if (std::memcmp (opening + 4, "ftyp", 4) == 0)
        return "an MP4 file";
    if (std::memcmp (opening, "caff", 4) == 0)
        return "a CAF file";
    if (std::memcmp (opening, "ID3", 3) == 0 || (opening[0] == 0xff && (opening[1] & 0xe0) == 0xe0))
        return "an MP3 or AAC file";
    return nullptr;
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
    const auto header = checkHeader (*stream, name);
    unsigned char opening[12] {};
    stream->read (opening, sizeof (opening));
    // A FLAC stream, maybe behind an ID3 tag.
    char magic[4] = {};
    const bool flac = stream->setPosition (start + id3v2Length (opening)) && stream->read (magic, 4) == 4 && std::memcmp (magic, "fLaC", 4) == 0;
    const bool flacWhole = flac && endsWithWholeFlacFrame (*stream);
    stream->setPosition (start);
    if (const auto* container = containerOf (opening); container != nullptr && ! flac)
        throw RenderError (name + " is " + container + "; the renderer reads WAV, AIFF and FLAC files (convert it to one of them)");
    if (! header.repairs.empty())
        stream = std::make_unique<RepairedHeaderStream> (std::move (stream), header.repairs);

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
    input->unfinishedHeader = header.length == CheckedHeader::Length::neverWritten;
    input->lengthUnknown = header.length == CheckedHeader::Length::unknown;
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
