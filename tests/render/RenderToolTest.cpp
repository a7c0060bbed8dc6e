// End-to-end tests of tavone-render: the built program runs on files written here, and its files are read back.
#include "../../Source/presets/FactoryPresets.h"
#include "../../tools/presets/VstPresetFile.h"
#include "../../tools/render/DemoBassLine.h"
#include "../support/ChainDesign.h"
#include "../support/Measure.h"
#include "../support/ScratchFolder.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <csignal>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::noise;

namespace
{
using Run = testsupport::CommandResult;
using testsupport::shellQuoted;

// What a run printed on its standard output, a line each.
juce::StringArray outputLines (const Run& run)
{
    juce::StringArray lines;
    lines.addLines (run.out.trimEnd());
    return lines;
}

// A fresh folder per test, removed afterwards, where the renderer runs.
struct Scratch : testsupport::ScratchFolder
{
    Scratch() : ScratchFolder ("tavone-render-test") {}

    Run run (const juce::StringArray& arguments) const
    {
        juce::String command = shellQuoted (TAVONE_RENDER_PROGRAM);
        for (const auto& argument : arguments)
            command << " " << shellQuoted (argument);
        return runShell (command);
    }
};

struct Clip
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
};

Clip readClip (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Clip clip;
    if (reader == nullptr)
        return clip;
    clip.sampleRate = reader->sampleRate;
    clip.bitsPerSample = reader->bitsPerSample;
    clip.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&clip.samples, 0, clip.samples.getNumSamples(), 0, true, true);
    return clip;
}

void writeClip (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                juce::AudioFormat&& format, int bits = 32)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        new juce::FileOutputStream (file), sampleRate, static_cast<unsigned int> (samples.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

juce::AudioBuffer<float> channelsOf (const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), static_cast<int> (channels[0].size()));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, channels[static_cast<size_t> (c)].data(), buffer.getNumSamples());
    return buffer;
}

std::vector<float> channel (const Clip& clip, int c)
{
    return { clip.samples.getReadPointer (c), clip.samples.getReadPointer (c) + clip.samples.getNumSamples() };
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (! std::equal (a.getReadPointer (c), a.getReadPointer (c) + a.getNumSamples(), b.getReadPointer (c)))
            return false;
    return true;
}

constexpr double rate = 48000.0;

struct BadCase
{
    juce::StringArray arguments;
    juce::String message;   // what the one line on stderr must say
};

// Each case stops the renderer with exit status 1 and one line on stderr, and leaves none of `outputs` behind.
template <size_t count>
void expectEachFailsWithOneLine (const Scratch& scratch, const BadCase (&cases)[count], std::initializer_list<const char*> outputs)
{
    for (const auto& badCase : cases)
    {
        const auto result = scratch.run (badCase.arguments);
        const auto context = badCase.arguments.joinIntoString (" ");
        EXPECT_EQ (result.exitCode, 1) << context;
        EXPECT_TRUE (result.err.startsWith ("tavone-render: ")) << context << ": " << result.err;
        EXPECT_TRUE (result.err.contains (badCase.message)) << context << ": " << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << context << ": " << result.err;
        for (const char* name : outputs)
            EXPECT_FALSE (scratch.file (name).exists()) << context;
    }
}

// A measurement's text: the header's names, then the numbers of each row.
struct Table
{
    juce::StringArray header;
    std::vector<std::vector<double>> rows;

    std::vector<double> column (int index) const
    {
        std::vector<double> values;
        for (const auto& row : rows)
            values.push_back (row[static_cast<size_t> (index)]);
        return values;
    }
};

Table readTable (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString().trimEnd());
    Table table;
    table.header.addTokens (lines[0], ",", "");
    for (int i = 1; i < lines.size(); ++i)
    {
        std::vector<double> row;
        for (const auto& cell : juce::StringArray::fromTokens (lines[i], ",", ""))
            row.push_back (cell.getDoubleValue());
        table.rows.push_back (row);
    }
    return table;
}

// What PRESENCIA's detector holds back of a steady tone: its fast follower rises ten times faster than it falls,
// so on a squared sine it settles above the mean square where the slow, even follower settles, and the boost
// is pulled back by the difference. Where the follower barely ripples over a period (above about 1 kHz), its level
// m (a fraction u of the peak square) is where the rises and falls balance:
//     attack * E[(x - m)+] = release * E[(m - x)+],   x = sin^2 of a uniform phase.
// With c = 1 - 2u and t = arccos c, E[(x - m)+] = (c (pi - t) + sin t) / 2 pi and E[(m - x)+] = (sin t - c t) / 2 pi.
double presenceSteadyReductionDb (double sampleRate)
{
    const double attack = 1.0 - std::exp (-1.0 / (0.010 * sampleRate));
    const double release = 1.0 - std::exp (-1.0 / (0.100 * sampleRate));
    const auto imbalance = [&] (double u)
    {
        const double c = 1.0 - 2.0 * u, t = std::acos (c);
        return attack * (c * (testsupport::pi - t) + std::sin (t)) - release * (std::sin (t) - c * t);
    };
    double low = 0.5, high = 1.0;   // more rise than fall at the mean, more fall than rise at the peak
    for (int i = 0; i < 60; ++i)
        (imbalance (0.5 * (low + high)) > 0.0 ? low : high) = 0.5 * (low + high);
    return 10.0 * std::log10 (0.5 * (low + high) / 0.5);
}
} // namespace

TEST (RenderTool, RendersTheEmbeddedDemoWithItsInputAndPlot)
{
    Scratch scratch;
    const auto result = scratch.run ({ "--output", scratch.file ("out.wav").getFullPathName(), "--save-input",
                                       scratch.file ("in.wav").getFullPathName(), "--plot", scratch.file ("plot.png").getFullPathName(),
                                       "--set", "SAT_MIX=3", "--set", "LOW=2" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.startsWith ("rendered 10.")) << result.out;
    EXPECT_TRUE (result.out.contains ("x real time")) << result.out;

    const auto input = readClip (scratch.file ("in.wav"));
    const auto output = readClip (scratch.file ("out.wav"));
    EXPECT_EQ (output.sampleRate, rate);
    EXPECT_EQ (output.bitsPerSample, 24u);
    EXPECT_EQ (output.samples.getNumChannels(), 1);
    EXPECT_EQ (output.samples.getNumSamples(), input.samples.getNumSamples());
    EXPECT_GT (output.samples.getRMSLevel (0, 0, output.samples.getNumSamples()), 0.01f);
    EXPECT_LT (output.samples.getMagnitude (0, output.samples.getNumSamples()), 0.9f);

    // The demo goes from soft to hard picking: its last bar is much louder than its first.
    const int bar = static_cast<int> (rate * 2.5);
    EXPECT_GT (input.samples.getRMSLevel (0, 3 * bar, bar), 4.0f * input.samples.getRMSLevel (0, 0, bar));

    const auto plot = juce::ImageFileFormat::loadFrom (scratch.file ("plot.png"));
    EXPECT_EQ (plot.getWidth(), 1400);
    EXPECT_EQ (plot.getHeight(), 900);
}

TEST (RenderTool, KnownInputComesOutAtThePredictedLevel)
{
    // A quiet 1 kHz sine meets only the fixed stages: the pre-saturation's mean slope (1 + 1.3) / 2, the two
    // fixed bells and the output stage's -2 dB, plus 1.2 dB per OUT_GAIN step.
    Scratch scratch;
    const double amplitude = 0.01, f = 1000.0;
    const auto sine = testsupport::sine (f, rate, 96000, amplitude);
    writeClip (scratch.file ("sine.wav"), channelsOf ({ sine, sine }), rate, juce::WavAudioFormat());

    const double fixedStages = std::abs (testsupport::mainPath (f, rate));
    for (int outGain : { 0, 5 })
    {
        const auto result = scratch.run ({ scratch.file ("sine.wav").getFullPathName(), "-o", scratch.file ("out.wav").getFullPathName(),
                                           "--float", "--set", "OUT_GAIN=" + juce::String (outGain) });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto output = readClip (scratch.file ("out.wav"));
        ASSERT_EQ (output.samples.getNumChannels(), 2);

        const double expectedDb = testsupport::toDb (fixedStages) - 2.0 + 1.2 * outGain;
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (testsupport::toDb (testsupport::amplitudeAt (channel (output, c), f, rate, 48000) / amplitude), expectedDb, 0.05)
                << "OUT_GAIN " << outGain << ", channel " << c;
    }
}

TEST (RenderTool, OutputLinesUpWithTheInput)
{
    Scratch scratch;
    const auto input = channelsOf ({ noise (48000, 0.05f, 1), noise (48000, 0.05f, 2) });
    writeClip (scratch.file ("noise.wav"), input, rate, juce::WavAudioFormat());

    // Bypassed, the plug-in delays by exactly its latency; compensated, the file comes back unchanged.
    auto result = scratch.run ({ scratch.file ("noise.wav").getFullPathName(), "-o", scratch.file ("bypassed.wav").getFullPathName(),
                                 "--float", "--set", "BYPASS=1" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (sameSamples (readClip (scratch.file ("bypassed.wav")).samples, input));

    // Active, a broadband input correlates best with the output at lag 0.
    result = scratch.run ({ scratch.file ("noise.wav").getFullPathName(), "-o", scratch.file ("active.wav").getFullPathName(), "--float" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto output = channel (readClip (scratch.file ("active.wav")), 0);
    const auto in = channel ({ input, rate, 32 }, 0);
    int bestLag = 0;
    double best = 0.0;
    for (int lag = -200; lag <= 200; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 4800; i + 200 < in.size(); ++i)
            sum += static_cast<double> (in[i]) * output[static_cast<size_t> (static_cast<int> (i) + lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_LE (std::abs (bestLag), 1);
}

TEST (RenderTool, BlockSizesGiveIdenticalOutput)
{
    Scratch scratch;
    std::vector<float> signal = testsupport::sine (55.0, rate, 72000, 0.4);
    const auto hiss = noise (signal.size(), 0.05f, 3);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += hiss[i];
    writeClip (scratch.file ("bass.wav"), channelsOf ({ signal }), rate, juce::WavAudioFormat());

    juce::AudioBuffer<float> reference;
    for (const char* blockSize : { "512", "1", "64", "4096" })
    {
        const auto result = scratch.run ({ scratch.file ("bass.wav").getFullPathName(), "-o", scratch.file ("out.wav").getFullPathName(),
                                           "--float", "--block-size", blockSize, "--set", "SAT_MIX=5", "--set", "SAT_DRIVE=6",
                                           "--set", "PCOMP_MIX=5", "--set", "PRESENCIA=6", "--set", "LOW=4", "--set", "MID=-3" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto output = readClip (scratch.file ("out.wav")).samples;
        if (reference.getNumSamples() == 0)
            reference = output;
        else
            EXPECT_TRUE (sameSamples (output, reference)) << "block size " << blockSize;
    }
}

TEST (RenderTool, BadInputFailsWithOneLineAndLeavesNoOutput)
{
    Scratch scratch;
    const auto sine = testsupport::sine (100.0, rate, 4800, 0.1);
    writeClip (scratch.file ("good.wav"), channelsOf ({ sine }), rate, juce::WavAudioFormat());
    writeClip (scratch.file ("three.wav"), channelsOf ({ sine, sine, sine }), rate, juce::WavAudioFormat());
    writeClip (scratch.file ("vorbis.ogg"), channelsOf ({ sine }), rate, juce::OggVorbisAudioFormat(), 16);
    scratch.file ("text.wav").replaceWithText ("this is not audio\n");
    scratch.file ("junk.state").replaceWithText ("not a state");
    juce::MemoryBlock wrongRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), wrongRoot);
    scratch.file ("wrong.state").replaceWithData (wrongRoot.getData(), wrongRoot.getSize());
    scratch.file ("folder").createDirectory();
    ASSERT_EQ (::mkfifo (scratch.file ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
    // A value that is not wholly a number: no number at all, or one with something after it.
    const std::pair<const char*, const char*> notNumbers[] { { "LOW", "nan" },    { "SAT_TYPE", "nan" }, { "BYPASS", "nan" },
                                                              { "LOW", "3,5" },    { "MID", "loud" },     { "HIGH", "" },
                                                              { "SAT_MIX", "2 dB" } };
    for (const auto& [id, value] : notNumbers)
    {
        juce::XmlElement state ("Parameters");
        auto* parameter = state.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        scratch.file (juce::String (id) + "-" + value + ".state").replaceWithData (block.getData(), block.getSize());
    }
    const auto stateArguments = [&] (const char* name) { return juce::StringArray { "-o", "out.wav", "--state", scratch.file (name).getFullPathName() }; };

    const auto good = scratch.file ("good.wav").getFullPathName();
    const auto out = scratch.file ("out.wav").getFullPathName();
    const BadCase cases[] {
        { { scratch.file ("missing.wav").getFullPathName(), "-o", out }, "no such file" },
        { { scratch.file ("text.wav").getFullPathName(), "-o", out }, "is not a WAV, AIFF or FLAC file" },
        { { scratch.file ("vorbis.ogg").getFullPathName(), "-o", out },
          "vorbis.ogg is an Ogg file; the renderer reads WAV, AIFF and FLAC files (convert it to one of them)" },
        { { scratch.file ("three.wav").getFullPathName(), "-o", out }, "has 3 channels" },
        { { good, "-o", out, "--set", "TREBLE=3" }, "unknown parameter ID 'TREBLE'" },
        { { good, "-o", out, "--set", "LOW=11" }, "LOW takes a value from -10.0 to 10.0, not 11" },
        { { good, "-o", out, "--set", "SAT_DRIVE=-0.5" }, "SAT_DRIVE takes a value from 0.0 to 10.0" },
        { { good, "-o", out, "--set", "SAT_TYPE=0.5" }, "SAT_TYPE takes a whole number from 0 to 1" },
        { { good, "-o", out, "--set", "MID=loud" }, "MID needs a number, not 'loud'" },
        { { good, "-o", out, "--set", "MID=nan" }, "MID needs a number" },
        // The numbers of a saved state, nothing else: no hexadecimal, no decimal comma.
        { { good, "-o", out, "--set", "LOW=0x5" }, "LOW needs a number, not '0x5'" },
        { { good, "-o", out, "--set", "LOW=3,5" }, "LOW needs a number, not '3,5'" },
        { { good, "-o", out, "--set", "MID" }, "--set needs ID=VALUE" },
        { { good, "-o", out, "--state", scratch.file ("junk.state").getFullPathName() },
          "is not a saved state of WYV Tavone Bass (give one saved by the plug-in or by --save-state, or a .vstpreset file)" },
        { { good, "-o", out, "--state", scratch.file ("wrong.state").getFullPathName() }, "is not a saved state of WYV Tavone Bass" },
        { { good, "-o", out, "--state", scratch.file ("none.state").getFullPathName() }, "cannot read state file" },
        { { good, "-o", out, "--state", scratch.file ("LOW-nan.state").getFullPathName() }, "holds no number for LOW ('nan')" },
        { { good, "-o", out, "--state", scratch.file ("SAT_TYPE-nan.state").getFullPathName() }, "holds no number for SAT_TYPE" },
        { { good, "-o", out, "--state", scratch.file ("BYPASS-nan.state").getFullPathName() }, "holds no number for BYPASS" },
        { stateArguments ("LOW-3,5.state"), "holds no number for LOW ('3,5')" },
        { stateArguments ("MID-loud.state"), "holds no number for MID ('loud')" },
        { stateArguments ("HIGH-.state"), "holds no number for HIGH ('')" },
        { stateArguments ("SAT_MIX-2 dB.state"), "holds no number for SAT_MIX ('2 dB')" },
        { { scratch.file ("folder").getFullPathName(), "-o", out }, "it is a folder, not an audio file" },
        { { scratch.file ("pipe").getFullPathName(), "-o", out }, "the input must be a file, not a pipe or a device" },
        { { good, "-o", scratch.file ("no/such/folder/out.wav").getFullPathName() }, "its folder does not exist" },
        { { good, "-o", scratch.file ("folder").getFullPathName() }, "it is a directory" },
        { { good, "-o", out, "--block-size", "0" }, "block size must be a whole number from 1 to 65536" },
        { { good, "-o", out, "--block-size", "fast" }, "block size must be a whole number" },
        { { good, "-o", out, "--wobble" }, "unknown option '--wobble'" },
        { { good, "-o", out, "--preset", "Jazz Lounge" }, "unknown preset 'Jazz Lounge' (see --list-presets)" },
        { { good, "-o", out, "--preset" }, "--preset needs a value" },
        { { good }, "nothing to do" },
    };

    expectEachFailsWithOneLine (scratch, cases, { "out.wav" });

    // An output that exists already is left exactly as it was when a later problem stops the render.
    scratch.file ("out.wav").replaceWithText ("keep me");
    const auto result = scratch.run ({ good, "-o", out, "--plot", scratch.file ("no/folder/plot.png").getFullPathName() });
    EXPECT_NE (result.exitCode, 0);
    EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), "keep me");
    EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

// What goes before a command to run it as an ordinary user (nobody), where the suite runs as root.
const juce::String asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups -- ";

// A file's bytes, to show that a run left it as it was.
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

// Odd command lines never destroy a file: an option given with "=" takes exactly the text after it, an empty
// value is refused instead of taking the next argument, a switch takes no value, and no file the run reads may
// be written. Each case fails with one line, every file named on the line keeps its bytes, and no file appears.
TEST (RenderTool, OddCommandLinesNeverChangeAFileTheyName)
{
    Scratch scratch;
    writeClip (scratch.file ("precious.wav"), channelsOf ({ testsupport::sine (100.0, rate, 4800, 0.1) }), rate, juce::WavAudioFormat());
    TavoneBassAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    scratch.file ("warm.state").replaceWithData (state.getData(), state.getSize());
    scratch.file ("sub").createDirectory();
    ASSERT_TRUE (scratch.file ("precious.wav").createSymbolicLink (scratch.file ("link.wav"), false));
    ASSERT_EQ (::link (scratch.file ("precious.wav").getFullPathName().toRawUTF8(), scratch.file ("other-name.wav").getFullPathName().toRawUTF8()), 0);

    const BadCase cases[] {
        { { "--output=", "precious.wav" }, "--output needs a file" },
        { { "-o", "", "precious.wav" }, "-o needs a file" },
        { { "precious.wav", "--output" }, "--output needs a file" },
        { { "precious.wav", "-o", "out.wav", "--state=", "warm.state" }, "--state needs a file" },
        { { "precious.wav", "-o", "out.wav", "--plot=", "warm.state" }, "--plot needs a file" },
        { { "precious.wav", "--save-input=", "-o", "out.wav" }, "--save-input needs a file" },
        { { "precious.wav", "-o", "out.wav", "--save-state=", "warm.state" }, "--save-state needs a file" },
        { { "precious.wav", "-o", "out.wav", "--preset=", "Slap Pop" }, "--preset needs a value" },
        { { "precious.wav", "-o", "out.wav", "--set=", "LOW=2" }, "--set needs a value" },
        { { "precious.wav", "-o", "out.wav", "--block-size=" }, "--block-size needs a value" },
        { { "--response", "out.png", "--sweep=", "LOW=1,2" }, "--sweep needs a value" },
        { { "--response", "out.png", "--rate=", "48000" }, "--rate needs a value" },
        { { "precious.wav", "-o", "out.wav", "--float=no" }, "--float takes no value, not 'no'" },
        { { "--list=yes" }, "--list takes no value" },
        { { "--list-presets=" }, "--list-presets takes no value" },
        { { "--help=1" }, "--help takes no value" },
        { { "", "-o", "out.wav" }, "the input file's name is empty" },
        { { "precious.wav", "-o", "precious.wav" }, "it is the input file" },
        { { "precious.wav", "--output=sub/../precious.wav" }, "it is the input file" },
        { { "link.wav", "-o", "precious.wav" }, "it is the input file" },
        { { "precious.wav", "-o", "other-name.wav" }, "it is the input file" },
        { { "precious.wav", "-o", "out.wav", "--save-input", "link.wav" }, "it is the input file" },
        { { "precious.wav", "-o", "out.wav", "--plot", "precious.wav" }, "it is the input file" },
        { { "precious.wav", "-o", "warm.state", "--state", "warm.state" }, "it is the state file --state reads" },
        { { "--state", "warm.state", "--response", "warm.state" }, "it is the state file --state reads" },
        { { "precious.wav", "-o", "same.wav", "--save-input", "same.wav" }, "--output and --save-input both name it" },
        { { "precious.wav", "-o", "same.wav", "--plot", "sub/../same.wav" }, "--output and --plot both name it" },
        { { "-o", "same", "--save-state", "same" }, "--output and --save-state both name it" },
        { { "--response", "same.png", "--transfer", "same.png" }, "--response and --transfer both name it" },
        { { "--transfer", "same.csv", "--response-csv", "./same.csv" }, "--response-csv and --transfer both name it" },
        { { "precious.wav", "-o", "out.aiff" }, "cannot write " + scratch.file ("out.aiff").getFullPathName()
                                                   + ": the renderer writes WAV and FLAC files; name it .wav or .flac" },
        { { "precious.wav", "-o", "out.wav", "--save-input", "in.MP3" }, "the renderer writes WAV and FLAC files" },
        { { "precious.wav", "-o", "out.flac", "--float" }, "a FLAC file holds no float samples; leave out --float or name it .wav" },
        { { "precious.wav", "-o", "out.wav", "--set", "LOW=3", "--set", "low=5" }, "unknown parameter ID 'low'" },
        { { "precious.wav", "-o", "out.wav", "--force=yes" }, "--force takes no value" },
        { { "-o", "", "--float" }, "-o needs a file" },
        { { "precious.wav", "-o", "x.wav/" }, "'x.wav/' ends in '/', which names a folder, not a file" },
        { { "precious.wav", "--", "-o", "out.wav" }, "only one input file can be rendered at a time" },
        // A name may only promise what its option writes.
        { { "precious.wav", "-o", "take.wv" }, "take.wv: the renderer writes WAV and FLAC files; name it .wav or .flac" },
        { { "precious.wav", "-o", "take.ape" }, "the renderer writes WAV and FLAC files" },
        { { "precious.wav", "-o", "take.mka" }, "the renderer writes WAV and FLAC files" },
        { { "precious.wav", "-o", "take.png" }, "the renderer writes WAV and FLAC files" },
        { { "precious.wav", "-o", "out.wav", "--plot", "plot.wav" }, "plot.wav: --plot draws a PNG picture; name it .png" },
        { { "--response", "response.csv" }, "--response draws a PNG picture; name it .png" },
        { { "--transfer", "transfer.jpg" }, "--transfer draws a PNG picture" },
        { { "--response-csv", "response.png" }, "response.png: --response-csv writes CSV text; name it .csv" },
        { { "--save-state", "state.wav" },
          "state.wav: --save-state writes the plug-in's state; name it .state, or .vstpreset for a VST3 preset file" },
    };

    const auto named = [&] { return scratch.folder.findChildFiles (juce::File::findFiles, true); };
    const auto before = named();
    std::vector<juce::MemoryBlock> contents;
    for (const auto& file : before)
        contents.push_back (contentsOf (file));

    expectEachFailsWithOneLine (scratch, cases, { "out.wav", "out.png", "out.aiff", "out.flac" });

    EXPECT_EQ (named().size(), before.size()) << "a run left a file behind";
    for (int i = 0; i < before.size(); ++i)
        EXPECT_TRUE (contentsOf (before[i]) == contents[static_cast<size_t> (i)]) << before[i].getFileName() << " changed";

    // Updating a state file in place is no conflict: it is read whole before it is written.
    const auto update = scratch.run ({ "--state", "warm.state", "--set", "LOW=3", "--save-state", "warm.state" });
    EXPECT_EQ (update.exitCode, 0) << update.err;
}

// A WAV file's bytes written by hand, so that its header can say what a damaged or odd file says: `claimedFrames`
// is what the header promises, `frames` what the file holds.
juce::MemoryBlock handMadeWav (int channels, juce::uint32 sampleRate, int bits, bool floatSamples, juce::uint32 claimedFrames,
                               const std::vector<float>& frames)
{
    const auto bytesPerFrame = static_cast<juce::uint32> (channels * bits / 8);
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (36 + claimedFrames * bytesPerFrame));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (floatSamples ? 3 : 1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (static_cast<int> (sampleRate));
    out.writeInt (static_cast<int> (sampleRate * bytesPerFrame));
    out.writeShort (static_cast<short> (bytesPerFrame));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedFrames * bytesPerFrame));
    for (float x : frames)
        for (int c = 0; c < channels; ++c)
        {
            if (floatSamples)
                out.writeFloat (x);
            else
                out.writeShort (static_cast<short> (juce::roundToInt (x * 32767.0f)));
        }
    out.flush();
    return block;
}

// The same file with a chunk that claims `claimedBytes` (and holds a few) between its format and its audio.
juce::MemoryBlock withChunk (const juce::MemoryBlock& wav, const char* id, juce::uint32 claimedBytes)
{
    constexpr size_t formatEnd = 36;   // "RIFF", its size, "WAVE", then the 24 bytes of the format chunk
    juce::MemoryBlock block (wav.getData(), formatEnd);
    juce::MemoryOutputStream out (block, true);
    out.write (id, 4);
    out.writeInt (static_cast<int> (claimedBytes));
    out.writeInt (0);
    out.write (static_cast<const char*> (wav.getData()) + formatEnd, wav.getSize() - formatEnd);
    out.flush();
    return block;
}

// A short mono AIFF file whose instrument chunk claims `claimedBytes` and holds 20.
juce::MemoryBlock aiffWithInstrumentChunk (juce::uint32 claimedBytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 28 + 16 + 200);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);                           // channels
    out.writeIntBigEndian (100);                           // frames
    out.writeShortBigEndian (16);                          // bits
    const unsigned char rate48k[10] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };   // 80-bit extended 48000
    out.write (rate48k, sizeof (rate48k));
    out.write ("INST", 4);
    out.writeIntBigEndian (static_cast<int> (claimedBytes));
    out.writeRepeatedByte (0, 20);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 200);
    out.writeRepeatedByte (0, 8 + 200);
    out.flush();
    return block;
}

// The same file as a recorder that never closed it leaves it: both sizes in its header still 0.
juce::MemoryBlock withSizesNeverWritten (juce::MemoryBlock wav)
{
    for (const size_t offset : { size_t { 4 }, size_t { 40 } })   // the RIFF size, the data chunk's size
        std::memset (static_cast<char*> (wav.getData()) + offset, 0, 4);
    return wav;
}

// The same file with its RIFF size and its data chunk's size set as given.
juce::MemoryBlock withSizes (juce::MemoryBlock wav, juce::uint32 riffSize, juce::uint32 dataSize)
{
    std::memcpy (static_cast<char*> (wav.getData()) + 4, &riffSize, 4);
    std::memcpy (static_cast<char*> (wav.getData()) + 40, &dataSize, 4);
    return wav;
}

// The same file with bytes after its RIFF form, as taggers append them: the sizes stay as they were.
juce::MemoryBlock withBytesAfter (juce::MemoryBlock wav, const juce::MemoryBlock& bytes)
{
    wav.append (bytes.getData(), bytes.getSize());
    return wav;
}

// Tags as taggers write them, with loud bytes inside, so that they would be heard if they were read as audio: an
// ID3v1 tag (128 bytes from "TAG"), and an ID3v2 tag (a ten-byte header whose size is four bytes of seven bits,
// then its frames).
juce::MemoryBlock id3v1Tag()
{
    juce::MemoryBlock tag (128, false);
    tag.fillWith (0x7f);
    std::memcpy (tag.getData(), "TAG", 3);
    return tag;
}

juce::MemoryBlock id3v2Tag (int frameBytes, bool footer = false)
{
    juce::MemoryOutputStream out;
    const auto header = [&] (const char* id)
    {
        out.write (id, 3);
        out.writeByte (4);
        out.writeByte (0);
        out.writeByte (footer ? 0x10 : 0);
        for (const int shift : { 21, 14, 7, 0 })
            out.writeByte (static_cast<char> ((frameBytes >> shift) & 0x7f));
    };
    header ("ID3");
    out.writeRepeatedByte (0x7f, static_cast<size_t> (frameBytes));
    if (footer)
        header ("3DI");
    return out.getMemoryBlock();
}

// The same file with a chunk of `bytes` after its audio, as editors add names and markers there.
juce::MemoryBlock withChunkAfterTheAudio (juce::MemoryBlock wav, const char* id, int bytes)
{
    juce::MemoryOutputStream out (wav, true);
    out.write (id, 4);
    out.writeInt (bytes);
    out.writeRepeatedByte ('x', static_cast<size_t> (bytes));
    out.flush();
    const auto riffSize = static_cast<juce::uint32> (wav.getSize() - 8);
    std::memcpy (static_cast<char*> (wav.getData()) + 4, &riffSize, 4);
    return wav;
}

struct FileCase
{
    const char* name;
    juce::MemoryBlock bytes;
    int exitCode;
    const char* message;        // on stderr; empty: nothing
    int outputFrames;           // the output's length, when one is made
};

// Damaged and odd files get honest answers, and WAV files are read as their other readers read them: a file cut
// short renders what it holds and says how much is missing; a data size never written (0) or of no length
// (0xFFFFFFFF, from a pipe) renders all that follows and says so; otherwise the audio is the data chunk's length,
// whatever follows it (a tag, padding, a chunk cut short, or a header that claims less than the file holds); rates,
// layouts and depths the plug-in does not play stop the run with one line, and non-finite samples are rendered as
// silence with a word about where they start.
TEST (RenderTool, DamagedAndOddFilesAreAnsweredHonestly)
{
    Scratch scratch;
    const auto sine = testsupport::sine (100.0, rate, 4800, 0.1);
    auto broken = sine;
    broken[1000] = std::numeric_limits<float>::quiet_NaN();
    broken[2000] = std::numeric_limits<float>::infinity();
    broken[3000] = -std::numeric_limits<float>::infinity();

    // A list chunk that claims 100 bytes and holds 20.
    juce::MemoryOutputStream cutList;
    cutList.write ("LIST", 4);
    cutList.writeInt (100);
    cutList.writeRepeatedByte (0x7f, 20);
    const auto cutListChunk = cutList.getMemoryBlock();

    const FileCase cases[] {
        { "cut-short.wav", handMadeWav (1, 48000, 16, false, 0x7ffffff0u / 2, sine), 0,
          "cut-short.wav ends 22369.521 s (1073737016 samples) short of what its header promises; rendering the 0.100 s it holds", 4800 },
        { "never-closed.wav", withSizesNeverWritten (handMadeWav (1, 48000, 16, false, 4800, sine)), 0,
          "never-closed.wav's header was never finished (its recording was not closed); rendering the 0.100 s it holds", 4800 },
        { "claims-less.wav", handMadeWav (1, 48000, 16, false, 2400, sine), 0, "", 2400 },
        { "piped.wav", withSizes (handMadeWav (1, 48000, 16, false, 4800, sine), 0xffffffffu, 0xffffffffu), 0,
          "piped.wav's header gives no length (as a WAV written into a pipe does); rendering the 0.100 s it holds", 4800 },
        { "riff-size-zero.wav", withSizes (handMadeWav (1, 48000, 16, false, 4800, sine), 0, 9600), 0, "", 4800 },
        // What follows the audio is no audio: tags, padding, a chunk cut short.
        { "id3v1-after.wav", withBytesAfter (handMadeWav (1, 48000, 16, false, 4800, sine), id3v1Tag()), 0, "", 4800 },
        { "id3v2-after.wav", withBytesAfter (handMadeWav (1, 48000, 16, false, 4800, sine), id3v2Tag (300)), 0, "", 4800 },
        { "padding-after.wav", withBytesAfter (handMadeWav (1, 48000, 16, false, 4800, sine), juce::MemoryBlock (1000, true)), 0, "", 4800 },
        { "cut-list-after.wav", withBytesAfter (handMadeWav (1, 48000, 16, false, 4800, sine), cutListChunk), 0, "", 4800 },
        { "claims-less-then-a-chunk.wav", withChunkAfterTheAudio (handMadeWav (1, 48000, 16, false, 2400, { sine.begin(), sine.begin() + 2400 }), "LIST", 26),
          0, "", 2400 },
        { "sixty-four-bits.wav", handMadeWav (1, 48000, 64, true, 4800, {}), 1, "sixty-four-bits.wav has 64-bit samples, which cannot be read", 0 },
        { "one-hertz.wav", handMadeWav (1, 1, 16, false, 4800, sine), 1, "is at 1 Hz; the plug-in plays from 8000 to 384000 Hz", 0 },
        { "too-fast.wav", handMadeWav (1, 768000, 16, false, 4800, sine), 1, "is at 768000 Hz; the plug-in plays from 8000", 0 },
        { "three-channels.wav", handMadeWav (3, 48000, 16, false, 4800, sine), 1, "has 3 channels; only mono and stereo", 0 },
        { "no-channels.wav", handMadeWav (0, 48000, 16, false, 4800, {}), 1, "has 0 channels; only mono and stereo", 0 },
        { "65534-channels.wav", handMadeWav (65534, 48000, 8, false, 0, {}), 1, "has 65534 channels", 0 },
        { "loops-beyond-the-end.wav", withChunk (handMadeWav (1, 48000, 16, false, 4800, sine), "smpl", 0xfffffff0u), 1,
          "loops-beyond-the-end.wav is damaged: its 'smpl' chunk claims 4294967280 bytes, more than the file holds", 0 },
        { "instrument-beyond-the-end.aiff", aiffWithInstrumentChunk (0xcc000000u), 1,
          "instrument-beyond-the-end.aiff is damaged: its 'INST' chunk claims 3422552064 bytes, more than the file holds", 0 },
        { "many-channels.wav", handMadeWav (300, 48000, 16, false, 16, std::vector<float> (16)), 1, "has 300 channels", 0 },
        { "twelve-bits.wav", handMadeWav (1, 48000, 12, false, 4800, {}), 1, "twelve-bits.wav has 12-bit samples, which cannot be read", 0 },
        { "not-finite.wav", handMadeWav (1, 48000, 32, true, 4800, broken), 0,
          "3 samples of not-finite.wav are not numbers or infinite (the first at 0.021 s, sample 1000 of channel 1); they were rendered as silence", 4800 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = scratch.file (c.name);
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto out = scratch.file ("out.wav");
        out.deleteFile();
        const auto result = scratch.run ({ input.getFullPathName(), "-o", out.getFullPathName(), "--float" });

        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        if (juce::String (c.message).isEmpty())
            EXPECT_TRUE (result.err.isEmpty()) << result.err;
        else
            EXPECT_TRUE (result.err.contains (c.message)) << result.err;
        EXPECT_EQ (result.err.trimEnd().indexOfChar ('\n'), -1) << result.err;
        EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);

        if (c.exitCode != 0)
        {
            EXPECT_FALSE (out.exists());
            continue;
        }
        const auto clip = readClip (out);
        EXPECT_EQ (clip.samples.getNumSamples(), c.outputFrames);
        for (int ch = 0; ch < clip.samples.getNumChannels(); ++ch)
            for (int i = 0; i < clip.samples.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (clip.samples.getSample (ch, i))) << i;
        EXPECT_GT (clip.samples.getMagnitude (0, clip.samples.getNumSamples()), 0.05f);
    }
}

// The names of the files in a folder, sorted.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// A limit on the size of a file stops the run with one line and exit 1, and leaves every file as it was: an output
// that existed keeps its bytes, no temporary file stays, and a run of several outputs writes none of them when a
// later one fails.
TEST (RenderTool, AWriteThatFailsLeavesEveryFileAsItWas)
{
    Scratch scratch;
    const auto render = shellQuoted (TAVONE_RENDER_PROGRAM);
    scratch.file ("out.wav").replaceWithText ("keep me");
    // 10 s of demo as 32-bit float is about 2 MB, far over a limit of 128 KB (the shell counts 512-byte blocks).
    const auto limited = scratch.runShell ("ulimit -f 256 && " + render + " -o out.wav --float");
    EXPECT_EQ (limited.exitCode, 1);
    EXPECT_EQ (limited.err, "tavone-render: cannot write " + scratch.file ("out.wav").getFullPathName()
                                + ": the file would pass this system's limit of 131072 bytes on a file's size\n");
    EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), "keep me");
    EXPECT_EQ (fileNamesIn (scratch.folder), juce::StringArray ({ "out.wav" }));

    // The state and the table are small enough, the picture is not: none of the three is written.
    const auto several = scratch.runShell ("ulimit -f 64 && " + render + " --save-state s.state --response-csv r.csv --response r.png");
    EXPECT_EQ (several.exitCode, 1);
    EXPECT_TRUE (several.err.startsWith ("tavone-render: cannot write " + scratch.file ("r.png").getFullPathName() + ": the file would pass"))
        << several.err;
    EXPECT_EQ (fileNamesIn (scratch.folder), juce::StringArray ({ "out.wav" }));
}

// A disk that fills in the last few kilobytes of a file, of every kind the renderer writes: exit 1 with "the disk
// is full", the file that was there keeps its bytes, and no temporary file stays. The disk is a small tmpfs in a
// mount namespace of the run's own, which goes with it; making one needs root.
TEST (RenderTool, ADiskThatFillsLeavesEveryFileAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";

    Scratch scratch;
    const auto render = shellQuoted (TAVONE_RENDER_PROGRAM);
    struct Case
    {
        const char* name;
        juce::StringArray arguments;   // the file's option; the file's name follows it
    };
    const Case cases[] {
        { "take.wav", { "-o" } },
        { "take.flac", { "-o" } },
        { "take.png", { "--plot" } },
        { "response.csv", { "--set", "LOW=3", "--response-csv" } },
        { "setting.state", { "--set", "LOW=3", "--save-state" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // How large the whole file is, written where there is room.
        auto arguments = c.arguments;
        arguments.add (c.name);
        const auto whole = scratch.run (arguments);
        ASSERT_EQ (whole.exitCode, 0) << whole.err;
        const auto size = scratch.file (c.name).getSize();
        scratch.file (c.name).deleteFile();

        // The disk leaves one page less than the file needs (tmpfs counts whole pages of 4 KB).
        const auto disk = scratch.file ("disk");
        disk.createDirectory();
        juce::String command;
        for (const auto& argument : arguments)
            command << " " << shellQuoted (argument);
        const auto script = "mount -t tmpfs -o size=8m tmpfs disk && cd disk && printf 'keep me' > " + shellQuoted (c.name)
                          + " && avail=$(df --output=avail -B1 . | tail -n 1) && head -c $((avail - ((" + juce::String (size)
                          + " + 4095) / 4096 - 1) * 4096)) /dev/zero > filler && " + render + command
                          + " >/dev/null; echo \"status $?\"; cat " + shellQuoted (c.name) + "; echo; ls -A";
        const auto full = scratch.runShell ("unshare -m --propagation private sh -c " + shellQuoted (script));

        EXPECT_EQ (full.err, "tavone-render: cannot write " + disk.getChildFile (c.name).getFullPathName() + ": the disk is full\n");
        juce::StringArray lines;
        lines.addLines (full.out.trimEnd());
        EXPECT_EQ (lines, juce::StringArray ({ "status 1", "keep me", "filler", c.name }));
        disk.deleteRecursively();
    }
}

// Starts the renderer with `arguments` (paths in full), its standard output thrown away; the child's process ID.
pid_t startRenderer (const juce::StringArray& arguments)
{
    std::vector<std::string> strings { TAVONE_RENDER_PROGRAM };
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : strings)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        // A signal whose default leaves a core file must not leave one in the test's folder.
        const rlimit noCore {};
        ::setrlimit (RLIMIT_CORE, &noCore);
        ::freopen ("/dev/null", "w", stdout);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    return child;
}

// The peak resident memory of one run of the renderer, in kilobytes, as the kernel counts it for that process.
long peakMemoryOfRun (const juce::StringArray& arguments)
{
    const pid_t child = startRenderer (arguments);
    int status = 0;
    rusage usage {};
    if (child < 0 || ::wait4 (child, &status, 0, &usage) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// Writes `minutes` of a stereo test signal as a 16-bit WAV, block by block.
void writeLongInput (const juce::File& file, double minutes)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> block (2, 48000);
    const auto second = testsupport::sine (55.0, rate, 48000, 0.5);
    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, second.data(), 48000);
    for (int s = 0; s < juce::roundToInt (minutes * 60.0); ++s)
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, 48000));
}

// An interrupted render (Ctrl-C, Ctrl-\, a closed terminal, kill, a broken pipe, a timer, a user's signal) removes
// its temporary files, leaves an output that existed as it was, and ends by the signal, so that a shell reports
// 128 + the signal.
TEST (RenderTool, AnInterruptedRenderLeavesEveryFileAsItWas)
{
    Scratch scratch;
    writeLongInput (scratch.file ("long.wav"), 10.0);
    const auto take = scratch.file ("take.wav");

    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE })
    {
        SCOPED_TRACE (signal);
        take.replaceWithText ("keep me");
        const auto before = fileNamesIn (scratch.folder);
        const auto child = startRenderer ({ scratch.file ("long.wav").getFullPathName(), "-o", take.getFullPathName(), "--save-input",
                                            scratch.file ("in.flac").getFullPathName(), "--plot", scratch.file ("take.png").getFullPathName() });
        ASSERT_GT (child, 0);

        // Interrupted in the middle of the render: once its temporary output holds a megabyte of audio.
        const auto deadline = juce::Time::getMillisecondCounter() + 120000;
        bool rendering = false;
        int status = 0;
        while (! rendering && juce::Time::getMillisecondCounter() < deadline && ::waitpid (child, &status, WNOHANG) == 0)
        {
            for (const auto& file : scratch.folder.findChildFiles (juce::File::findFiles, false, "take.wav.*.tmp"))
                rendering = rendering || file.getSize() > (1 << 20);
            juce::Thread::sleep (1);
        }
        ASSERT_TRUE (rendering) << "the render ended, or did not start, before it could be interrupted";
        ::kill (child, signal);
        ASSERT_EQ (::waitpid (child, &status, 0), child);

        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "status " << status;
        EXPECT_EQ (take.loadFileAsString(), "keep me");
        EXPECT_EQ (fileNamesIn (scratch.folder), before);
    }
}

// An existing output is replaced as a careful save replaces it: written through a symbolic link to its target,
// with the target's permissions and owner kept, while another hard link keeps the old contents; never over a file,
// or into a folder, that is write-protected unless --force is given, for root as for anyone.
TEST (RenderTool, AnExistingOutputKeepsItsLinkItsPermissionsOwnerAndProtection)
{
    Scratch scratch;
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    const auto target = scratch.file ("target.wav");
    target.replaceWithText ("old");
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    if (root)
    {
        ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), nobody, nobody), 0);
    }
    ASSERT_TRUE (target.createSymbolicLink (scratch.file ("link.wav"), false));
    ASSERT_EQ (::link (target.getFullPathName().toRawUTF8(), scratch.file ("hard.wav").getFullPathName().toRawUTF8()), 0);

    const auto linked = scratch.run ({ "-o", "link.wav" });
    ASSERT_EQ (linked.exitCode, 0) << linked.err;
    EXPECT_TRUE (scratch.file ("link.wav").isSymbolicLink());
    EXPECT_EQ (readClip (target).samples.getNumSamples(), synthesiseDemoBassLine (rate).getNumSamples());
    EXPECT_EQ (scratch.file ("hard.wav").loadFileAsString(), "old");
    struct stat status {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 07777, 0640u);
    if (root)
    {
        EXPECT_EQ (status.st_uid, nobody);
        EXPECT_EQ (status.st_gid, nobody);
    }
    EXPECT_EQ (fileNamesIn (scratch.folder), juce::StringArray ({ "hard.wav", "link.wav", "target.wav" }));

    // Write protection, as the user running the tests and, when that is root, as an ordinary user too.
    ASSERT_EQ (::chmod (scratch.folder.getFullPathName().toRawUTF8(), 0777), 0);
    const auto protectedFile = scratch.file ("protected.wav");
    const auto shut = scratch.file ("shut");
    shut.createDirectory();
    ASSERT_EQ (::chmod (shut.getFullPathName().toRawUTF8(), 0555), 0);
    for (const auto& user : root ? juce::StringArray { "", asNobody } : juce::StringArray { "" })
    {
        SCOPED_TRACE (user.isEmpty() ? "as the tests' user" : "as nobody");
        protectedFile.deleteFile();
        shut.getChildFile ("new.wav").deleteFile();
        protectedFile.replaceWithText ("keep me");
        ASSERT_EQ (::chmod (protectedFile.getFullPathName().toRawUTF8(), 0444), 0);
        const auto render = user + shellQuoted (TAVONE_RENDER_PROGRAM);

        const auto refused = scratch.runShell (render + " -o protected.wav");
        EXPECT_EQ (refused.exitCode, 1);
        EXPECT_EQ (refused.err.trimEnd(), "tavone-render: cannot write " + protectedFile.getFullPathName() + ": it is write-protected (--force replaces it)");
        EXPECT_EQ (protectedFile.loadFileAsString(), "keep me");

        const auto forced = scratch.runShell (render + " -o protected.wav --force");
        EXPECT_EQ (forced.exitCode, 0) << forced.err;
        EXPECT_GT (readClip (protectedFile).samples.getNumSamples(), 0);
        ASSERT_EQ (::stat (protectedFile.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_EQ (status.st_mode & 07777, 0444u);

        // A folder nobody may write: root is asked for --force, anyone else cannot write there at all.
        const auto intoShut = scratch.runShell (render + " -o shut/new.wav");
        EXPECT_EQ (intoShut.exitCode, 1);
        EXPECT_EQ (intoShut.err.trimEnd(), "tavone-render: cannot write " + shut.getChildFile ("new.wav").getFullPathName()
                                               + (user.isEmpty() && root ? ": its folder is write-protected (--force writes into it)"
                                                                          : ": its folder is write-protected"));
        const auto forcedIntoShut = scratch.runShell (render + " -o shut/new.wav --force");
        EXPECT_EQ (forcedIntoShut.exitCode, user.isEmpty() && root ? 0 : 1) << forcedIntoShut.err;
        EXPECT_EQ (shut.getChildFile ("new.wav").exists(), user.isEmpty() && root);
        EXPECT_EQ (fileNamesIn (shut).size(), user.isEmpty() && root ? 1 : 0);
    }
    ::chmod (shut.getFullPathName().toRawUTF8(), 0755);
}

// A target that is no regular file is never renamed over: a device, a pipe, a socket, or a name that stands for
// an open file (standard output) is refused with what it is, and stays what it was.
TEST (RenderTool, ATargetThatIsNoRegularFileIsRefusedAndKept)
{
    Scratch scratch;
    ASSERT_EQ (::mkfifo (scratch.file ("fifo").getFullPathName().toRawUTF8(), 0666), 0);
    const bool root = ::geteuid() == 0;
    if (root)
    {
        ASSERT_EQ (::mknod (scratch.file ("null").getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)), 0);
    }

    struct Case
    {
        juce::StringArray arguments;
        juce::String target, message;
    };
    std::vector<Case> cases {
        { { "-o", "fifo" }, "fifo", "it is a pipe (FIFO), not a regular file" },
        { { "--save-state", "fifo" }, "fifo", "it is a pipe (FIFO), not a regular file" },
        { { "--response-csv", "fifo" }, "fifo", "it is a pipe (FIFO), not a regular file" },
        { { "-o", "/dev/stdout" }, "/dev/stdout", "it stands for a file the program has open (such as its standard output), not a file in a folder" },
    };
    if (root)
        for (const char* option : { "-o", "--save-state", "--plot" })
            cases.push_back ({ { option, "null" }, "null", "it is a device, not a regular file" });

    for (const auto& c : cases)
    {
        const auto result = scratch.run (c.arguments);
        const auto named = c.target.startsWithChar ('/') ? juce::File (c.target) : scratch.file (c.target);
        EXPECT_EQ (result.exitCode, 1) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (result.err.trimEnd(), "tavone-render: cannot write " + named.getFullPathName() + ": " + c.message);
    }
    struct stat status {};
    ASSERT_EQ (::stat (scratch.file ("fifo").getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_TRUE (S_ISFIFO (status.st_mode));
    if (root)
    {
        ASSERT_EQ (::stat (scratch.file ("null").getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_TRUE (S_ISCHR (status.st_mode));
    }
    EXPECT_EQ (fileNamesIn (scratch.folder), root ? juce::StringArray ({ "fifo", "null" }) : juce::StringArray ({ "fifo" }));

    // As an ordinary user, the system's own null device gets the true reason too (not a folder's).
    const auto devNull = scratch.runShell ((root ? asNobody : juce::String()) + shellQuoted (TAVONE_RENDER_PROGRAM) + " -o /dev/null");
    EXPECT_EQ (devNull.err.trimEnd(), "tavone-render: cannot write /dev/null: it is a device, not a regular file");
}

// An output named .flac is a FLAC file holding the samples of the 24-bit WAV output. A FLAC input cut short
// renders the frames it holds, with the whole file's samples, and says how much is missing, as WAV and AIFF do.
TEST (RenderTool, FlacFilesAreWrittenAndAFlacCutShortSaysSo)
{
    Scratch scratch;
    for (const char* name : { "demo.flac", "demo.wav" })
        ASSERT_EQ (scratch.run ({ "-o", name }).exitCode, 0) << name;
    const auto flac = readClip (scratch.file ("demo.flac"));
    EXPECT_EQ (flac.bitsPerSample, 24u);
    EXPECT_TRUE (sameSamples (flac.samples, readClip (scratch.file ("demo.wav")).samples));

    constexpr int length = 96000;
    writeClip (scratch.file ("whole.flac"), channelsOf ({ noise (length, 0.5f, 1), noise (length, 0.5f, 2) }), rate, juce::FlacAudioFormat(), 24);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (scratch.file ("whole.flac").loadFileAsData (bytes));
    ASSERT_TRUE (scratch.file ("cut.flac").replaceWithData (bytes.getData(), bytes.getSize() / 3));

    const auto whole = scratch.run ({ "whole.flac", "-o", "whole-out.wav", "--save-input", "whole-in.wav", "--float" });
    EXPECT_EQ (whole.exitCode, 0);
    EXPECT_TRUE (whole.err.isEmpty()) << whole.err;
    const auto wholeInput = readClip (scratch.file ("whole-in.wav")).samples;
    ASSERT_EQ (wholeInput.getNumSamples(), length);

    const auto cut = scratch.run ({ "cut.flac", "-o", "cut-out.wav", "--save-input", "cut-in.wav", "--float" });
    EXPECT_EQ (cut.exitCode, 0);
    const auto cutInput = readClip (scratch.file ("cut-in.wav")).samples;
    const int held = cutInput.getNumSamples();
    EXPECT_GT (held, length / 4);
    EXPECT_LT (held, length / 2);
    for (int c = 0; c < 2; ++c)
        EXPECT_TRUE (std::equal (cutInput.getReadPointer (c), cutInput.getReadPointer (c) + held, wholeInput.getReadPointer (c))) << c;
    EXPECT_EQ (readClip (scratch.file ("cut-out.wav")).samples.getNumSamples(), held);
    EXPECT_EQ (cut.err.trimEnd(), "tavone-render: warning: cut.flac ends " + juce::String ((length - held) / rate, 3) + " s ("
                                      + juce::String (length - held) + " samples) short of what its header promises; rendering the "
                                      + juce::String (held / rate, 3) + " s it holds");
}

// A complete FLAC file with ID3 tags around it (in front, behind, or both, as taggers put them) is read whole:
// every sample, the digital silence at its end too, with no word of anything missing. Containers that may hold
// FLAC are refused alike, and a FLAC file of no samples says so.
TEST (RenderTool, FlacFilesWithTagsAreReadWholeAndContainersAreRefused)
{
    Scratch scratch;
    constexpr size_t sound = 48000, silence = 24000;
    auto samples = noise (sound, 0.5f, 3);
    samples.resize (sound + silence, 0.0f);
    writeClip (scratch.file ("plain.flac"), channelsOf ({ samples }), rate, juce::FlacAudioFormat(), 24);
    const auto plain = readClip (scratch.file ("plain.flac")).samples;
    ASSERT_EQ (plain.getNumSamples(), static_cast<int> (sound + silence));
    const auto flac = contentsOf (scratch.file ("plain.flac"));
    const auto joined = [] (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryBlock block;
        for (const auto& part : parts)
            block.append (part.getData(), part.getSize());
        return block;
    };

    const std::pair<const char*, juce::MemoryBlock> tagged[] {
        { "id3v2-in-front.flac", joined ({ id3v2Tag (500), flac }) },
        { "id3v1-behind.flac", joined ({ flac, id3v1Tag() }) },
        { "id3v2-behind.flac", joined ({ flac, id3v2Tag (300, true) }) },
        { "both.flac", joined ({ id3v2Tag (200), flac, id3v2Tag (100, true), id3v1Tag() }) },
    };
    for (const auto& [name, bytes] : tagged)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (scratch.file (name).replaceWithData (bytes.getData(), bytes.getSize()));
        const auto result = scratch.run ({ name, "-o", "out.wav", "--save-input", "in.wav", "--float" });
        EXPECT_EQ (result.exitCode, 0);
        EXPECT_EQ (result.err, "");
        EXPECT_TRUE (sameSamples (readClip (scratch.file ("in.wav")).samples, plain));
    }

    const juce::MemoryBlock emptyFrame (16, true);
    const std::pair<const char*, juce::MemoryBlock> contained[] {
        { "flac-in.ogg", joined ({ juce::MemoryBlock ("OggS\0\2", 6), emptyFrame, flac }) },
        { "flac-in.mka", joined ({ juce::MemoryBlock ("\x1a\x45\xdf\xa3", 4), emptyFrame, flac }) },
    };
    for (const auto& [name, bytes] : contained)
        ASSERT_TRUE (scratch.file (name).replaceWithData (bytes.getData(), bytes.getSize()));
    writeClip (scratch.file ("no-samples.flac"), juce::AudioBuffer<float> (1, 0), rate, juce::FlacAudioFormat(), 24);
    const BadCase cases[] {
        { { "flac-in.ogg", "-o", "out.wav" }, "flac-in.ogg is an Ogg file; the renderer reads WAV, AIFF and FLAC files (convert it to one of them)" },
        { { "flac-in.mka", "-o", "out.wav" }, "flac-in.mka is a Matroska or WebM file; the renderer reads WAV, AIFF and FLAC files" },
        { { "no-samples.flac", "-o", "out.wav" }, "no-samples.flac holds no audio" },
    };
    scratch.file ("out.wav").deleteFile();
    expectEachFailsWithOneLine (scratch, cases, { "out.wav" });
}

// The smaller promises of the command line: "--" ends the options, so that an input may be named like one; a name
// as long as the system allows is written; a state goes into a VST3 preset file when its name says so; a state
// file's value beyond its control's range, or for a control the plug-in does not have, is used as the plug-in uses
// it, with a word; a progress bar on a terminal ends at 100 %.
TEST (RenderTool, TheSmallerPromisesOfTheCommandLine)
{
    Scratch scratch;
    writeClip (scratch.file ("-take.wav"), channelsOf ({ testsupport::sine (100.0, rate, 4800, 0.1) }), rate, juce::WavAudioFormat());
    const auto dashed = scratch.run ({ "-o", "out.wav", "--", "-take.wav" });
    EXPECT_EQ (dashed.exitCode, 0) << dashed.err;
    EXPECT_EQ (readClip (scratch.file ("out.wav")).samples.getNumSamples(), 4800);

    const auto longName = juce::String::repeatedString ("n", 251) + ".wav";
    const auto longOutput = scratch.run ({ "-o", longName, "--", "-take.wav" });
    EXPECT_EQ (longOutput.exitCode, 0) << longOutput.err;
    EXPECT_EQ (readClip (scratch.file (longName)).samples.getNumSamples(), 4800);
    EXPECT_EQ (fileNamesIn (scratch.folder), juce::StringArray (std::initializer_list<juce::String> { "-take.wav", longName, "out.wav" }));

    // A VST3 preset of the plug-in, holding the state the plain state file holds, and read back as one.
    ASSERT_EQ (scratch.run ({ "--set", "LOW=3", "--save-state", "mine.state" }).exitCode, 0);
    ASSERT_EQ (scratch.run ({ "--set", "LOW=3", "--save-state", "mine.vstpreset" }).exitCode, 0);
    const auto preset = tavone::presets::readVstPreset (contentsOf (scratch.file ("mine.vstpreset")));
    EXPECT_TRUE (preset.isVstPreset);
    EXPECT_EQ (preset.classId, tavone::presets::processorClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode));
    EXPECT_TRUE (preset.processorState == contentsOf (scratch.file ("mine.state")));
    const auto updated = scratch.run ({ "--state", "mine.vstpreset", "--set", "MID=2", "--save-state", "mine.vstpreset" });
    ASSERT_EQ (updated.exitCode, 0) << updated.err;
    EXPECT_TRUE (tavone::presets::readVstPreset (contentsOf (scratch.file ("mine.vstpreset"))).isVstPreset);

    juce::XmlElement odd ("Parameters");
    for (const auto& [id, value] : { std::pair { "LOW", "99" }, std::pair { "TREBLE", "3" } })
    {
        auto* parameter = odd.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }
    juce::MemoryBlock oddState;
    juce::AudioProcessor::copyXmlToBinary (odd, oddState);
    scratch.file ("odd.state").replaceWithData (oddState.getData(), oddState.getSize());
    const auto warned = scratch.run ({ "--state", "odd.state", "--save-state", "back.state" });
    EXPECT_EQ (warned.exitCode, 0);
    const auto name = scratch.file ("odd.state").getFullPathName();
    EXPECT_EQ (warned.err, "tavone-render: warning: " + name + " holds 99 for LOW, beyond its range -10.0 to 10.0; 10.0 is used\n"
                           "tavone-render: warning: " + name + " sets TREBLE, which is no parameter of WYV Tavone Bass; it is ignored\n");
    TavoneBassAudioProcessor processor;
    const auto back = contentsOf (scratch.file ("back.state"));
    processor.setStateInformation (back.getData(), static_cast<int> (back.getSize()));
    EXPECT_EQ (processor.parameters.getRawParameterValue ("LOW")->load(), 10.0f);

    // On a terminal (the demo lasts more than the five seconds that earn a bar).
    const auto shown = scratch.runShell ("script -qec " + shellQuoted (shellQuoted (TAVONE_RENDER_PROGRAM) + " -o bar.wav") + " /dev/null");
    EXPECT_EQ (shown.exitCode, 0);
    EXPECT_TRUE (shown.out.contains ("rendering [" + juce::String::repeatedString ("#", 40) + "] 100%")) << shown.out;
}

// A VST3 preset file, as the presets tool writes them and hosts save them, serves as --state; one of another
// plug-in is refused.
TEST (RenderTool, AVst3PresetFileServesAsState)
{
    Scratch scratch;
    TavoneBassAudioProcessor processor;
    tavone::presets::applyFactoryPreset (processor, tavone::presets::factoryPresets[3]);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto ours = tavone::presets::processorClassId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode);
    for (const auto& [name, classId] : { std::pair { "mine.vstpreset", ours }, std::pair { "theirs.vstpreset", juce::String::repeatedString ("0", 32) } })
    {
        const auto preset = tavone::presets::makeVstPreset (classId, state, "Mine", "Some Plug-in", "Fx");
        ASSERT_TRUE (scratch.file (name).replaceWithData (preset.getData(), preset.getSize()));
    }

    const auto loaded = scratch.run ({ "--state", "mine.vstpreset", "--save-state", "back.state" });
    ASSERT_EQ (loaded.exitCode, 0) << loaded.err;
    EXPECT_TRUE (contentsOf (scratch.file ("back.state")) == state);

    const auto foreign = scratch.run ({ "--state", "theirs.vstpreset", "-o", "out.wav" });
    EXPECT_EQ (foreign.exitCode, 1);
    EXPECT_EQ (foreign.err.trimEnd(), "tavone-render: " + scratch.file ("theirs.vstpreset").getFullPathName() + " is a VST3 preset of another plug-in");
    EXPECT_FALSE (scratch.file ("out.wav").exists());
}

// The render streams: its memory does not grow with the input's length (six minutes take what one takes, within
// 4 MB, and under 64 MB in all), with the output, a copy of the input and the plot all written.
TEST (RenderTool, MemoryDoesNotGrowWithTheInputsLength)
{
    Scratch scratch;
    long peaks[2] {};
    const double minutes[2] { 1.0, 6.0 };
    for (int i = 0; i < 2; ++i)
    {
        const auto input = scratch.file ("long.wav");
        writeLongInput (input, minutes[i]);
        peaks[i] = peakMemoryOfRun ({ input.getFullPathName(), "-o", scratch.file ("out.wav").getFullPathName(), "--float",
                                      "--save-input", scratch.file ("copy.wav").getFullPathName(), "--plot",
                                      scratch.file ("plot.png").getFullPathName() });
        ASSERT_GT (peaks[i], 0);
        EXPECT_EQ (readClip (scratch.file ("out.wav")).samples.getNumSamples(), juce::roundToInt (minutes[i] * 60.0 * rate));
    }
    std::cout << "peak resident memory: " << peaks[0] / 1024 << " MB for one minute, " << peaks[1] / 1024 << " MB for six\n";
    EXPECT_LT (peaks[1] - peaks[0], 4 * 1024) << "kB";
    EXPECT_LT (peaks[1], 64 * 1024) << "kB";
}

// The output knob comes after the limiter, so a loud setting can go past full scale: a 24-bit file then says how
// much it clipped and what keeps it, and a float file keeps every sample.
TEST (RenderTool, AnIntegerOutputThatClipsSaysSoAndAFloatOutputKeepsEverySample)
{
    Scratch scratch;
    const auto input = scratch.file ("loud.wav");
    const auto loudSine = testsupport::sine (100.0, rate, 24000, 0.9);
    writeClip (input, channelsOf ({ loudSine }), rate, juce::WavAudioFormat());
    const juce::StringArray loud { input.getFullPathName(), "--set", "IN_GAIN=6", "--set", "OUT_GAIN=10" };

    auto integer = loud;
    integer.addArray ({ "-o", scratch.file ("integer.wav").getFullPathName() });
    const auto clipped = scratch.run (integer);
    ASSERT_EQ (clipped.exitCode, 0) << clipped.err;
    const auto integerClip = readClip (scratch.file ("integer.wav"));
    ASSERT_GT (integerClip.samples.getNumSamples(), 0);
    int pinned = 0;
    for (int i = 0; i < integerClip.samples.getNumSamples(); ++i)
        pinned += std::abs (integerClip.samples.getSample (0, i)) >= 0.9999f ? 1 : 0;
    ASSERT_GT (pinned, 0);
    EXPECT_TRUE (clipped.err.startsWith ("tavone-render: warning: ")) << clipped.err;
    EXPECT_TRUE (clipped.err.contains ("use --float, or a lower OUT_GAIN")) << clipped.err;
    EXPECT_EQ (clipped.err.trimEnd().indexOfChar ('\n'), -1) << clipped.err;

    auto floating = loud;
    floating.addArray ({ "-o", scratch.file ("float.wav").getFullPathName(), "--float" });
    const auto kept = scratch.run (floating);
    ASSERT_EQ (kept.exitCode, 0) << kept.err;
    EXPECT_EQ (kept.err, "");
    float peak = 0.0f;
    int beyond = 0;
    const auto floatClip = readClip (scratch.file ("float.wav"));
    for (int i = 0; i < floatClip.samples.getNumSamples(); ++i)
    {
        const float x = std::abs (floatClip.samples.getSample (0, i));
        peak = std::max (peak, x);
        beyond += x > 1.0f ? 1 : 0;
    }
    EXPECT_GT (peak, 1.0f);
    EXPECT_TRUE (clipped.err.contains (juce::String (beyond) + " samples of the output")) << clipped.err;
    EXPECT_TRUE (clipped.err.contains ("peak " + juce::String (20.0f * std::log10 (peak), 1) + " dBFS")) << clipped.err;

    // A FLAC file holds no float samples: what keeps them is a WAV file.
    auto flac = loud;
    flac.addArray ({ "-o", scratch.file ("integer.flac").getFullPathName() });
    const auto clippedFlac = scratch.run (flac);
    ASSERT_EQ (clippedFlac.exitCode, 0) << clippedFlac.err;
    EXPECT_TRUE (clippedFlac.err.contains ("; lower OUT_GAIN, or write a WAV file with --float")) << clippedFlac.err;

    // A quiet render says nothing.
    const auto quiet = scratch.run ({ input.getFullPathName(), "-o", scratch.file ("quiet.wav").getFullPathName() });
    ASSERT_EQ (quiet.exitCode, 0);
    EXPECT_EQ (quiet.err, "");
}

TEST (RenderTool, SavedStateRestoresTheSameValuesInTheProcessor)
{
    Scratch scratch;
    const auto saved = scratch.file ("saved.state");
    auto result = scratch.run ({ "--set", "LOW=3.5", "--set", "SAT_TYPE=1", "--set", "BYPASS=1", "--set", "IN_GAIN=-7.2",
                                 "--save-state", saved.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    juce::MemoryBlock block;
    ASSERT_TRUE (saved.loadFileAsData (block));
    TavoneBassAudioProcessor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    const auto value = [&processor] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (value ("LOW"), 3.5f);
    EXPECT_FLOAT_EQ (value ("SAT_TYPE"), 1.0f);
    EXPECT_FLOAT_EQ (value ("BYPASS"), 1.0f);
    EXPECT_FLOAT_EQ (value ("IN_GAIN"), -7.2f);
    EXPECT_FLOAT_EQ (value ("MID"), 0.0f);

    // Loaded again by the renderer, then changed: the change and everything else are both there.
    const auto changed = scratch.file ("changed.state");
    result = scratch.run ({ "--state", saved.getFullPathName(), "--set", "MID=-4", "--save-state", changed.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    juce::MemoryBlock changedBlock;
    ASSERT_TRUE (changed.loadFileAsData (changedBlock));
    processor.setStateInformation (changedBlock.getData(), static_cast<int> (changedBlock.getSize()));
    EXPECT_FLOAT_EQ (value ("LOW"), 3.5f);
    EXPECT_FLOAT_EQ (value ("MID"), -4.0f);
}

TEST (RenderTool, ListsEveryParameterWithRangeStepAndDefault)
{
    Scratch scratch;
    const auto result = scratch.run ({ "--list" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = outputLines (result);
    ASSERT_EQ (lines.size(), 13);
    EXPECT_TRUE (lines[1].startsWith ("IN_GAIN"));
    EXPECT_TRUE (lines[1].contains ("-10.0")) << lines[1];
    EXPECT_TRUE (lines[7].contains ("1 = Moderno (Darkglass)")) << lines[7];
    EXPECT_TRUE (lines[12].startsWith ("BYPASS")) << lines[12];
}

// The options as --help and the manual page name them: neither may mention one that the other does not.
TEST (RenderTool, HelpAndManualPageNameTheSameOptions)
{
    Scratch scratch;
    const auto help = scratch.run ({ "--help" });
    ASSERT_EQ (help.exitCode, 0);

    // --help: the option column of each indented line ("  -o, --output FILE      the rendered ...").
    std::set<juce::String> inHelp;
    juce::StringArray helpLines;
    helpLines.addLines (help.out);
    for (const auto& line : helpLines)
        if (line.startsWith ("  ") && line.trimStart().startsWith ("-"))
            for (const auto& word : juce::StringArray::fromTokens (line.trim().upToFirstOccurrenceOf ("  ", false, false), ", ", ""))
                if (word.startsWith ("-"))
                    inHelp.insert (word);

    // The manual page: the first line of each item under OPTIONS, which names the option and its short form.
    const auto page = juce::File (TAVONE_RENDER_MANUAL).loadFileAsString().replace ("\\-", "-");
    const auto options = page.fromFirstOccurrenceOf (".SH OPTIONS\n", false, false).upToFirstOccurrenceOf ("\n.SH ", false, false);
    std::set<juce::String> inManual;
    juce::StringArray manualLines;
    manualLines.addLines (options);
    for (int i = 1; i < manualLines.size(); ++i)
        if (manualLines[i - 1] == ".TP")
            for (const auto& word : juce::StringArray::fromTokens (manualLines[i], " ,\"", ""))
                if (word.startsWith ("-"))
                    inManual.insert (word);

    EXPECT_GE (inHelp.size(), 14u);
    EXPECT_EQ (inManual, inHelp);
}

TEST (RenderTool, ListsTheFactoryPresets)
{
    Scratch scratch;
    const auto result = scratch.run ({ "--list-presets" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = outputLines (result);
    ASSERT_EQ (lines.size(), static_cast<int> (std::size (tavone::presets::factoryPresets)));
    for (size_t i = 0; i < std::size (tavone::presets::factoryPresets); ++i)
    {
        const auto& preset = tavone::presets::factoryPresets[i];
        EXPECT_TRUE (lines[static_cast<int> (i)].startsWith (preset.name)) << lines[static_cast<int> (i)];
        EXPECT_TRUE (lines[static_cast<int> (i)].endsWith (preset.description)) << lines[static_cast<int> (i)];
    }
}

// The latency a host is told, at each common rate: the limiter's look-ahead of 1.5 ms, less the one sample it
// overlaps with the oversampler, plus the oversampler's delay, which is the same number of samples at any rate.
TEST (RenderTool, ListsTheLatencyAtCommonRates)
{
    Scratch scratch;
    const auto result = scratch.run ({ "--latency" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto lines = outputLines (result);
    ASSERT_EQ (lines.size(), 6);

    TavoneBassAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    const int oversamplerDelay = processor.getLatencySamples() - (72 - 1);

    const double rates[] { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    for (int i = 0; i < 6; ++i)
    {
        auto fields = juce::StringArray::fromTokens (lines[i], " ", "");
        fields.removeEmptyStrings();
        ASSERT_EQ (fields.size(), 6) << lines[i];
        const int samples = static_cast<int> (std::lround (0.0015 * rates[i])) - 1 + oversamplerDelay;
        EXPECT_EQ (fields[0], juce::String (rates[i], 0)) << lines[i];
        EXPECT_EQ (fields[2], juce::String (samples)) << lines[i];
        EXPECT_EQ (fields[4], juce::String (1000.0 * samples / rates[i], 2)) << lines[i];
        EXPECT_EQ (fields[1] + fields[3] + fields[5], "Hzsamplesms") << lines[i];
    }
}

// A preset by name (in any case) renders exactly what its twelve values set one by one render, and a --set
// after it changes only that parameter.
TEST (RenderTool, PresetRendersAsItsValuesDo)
{
    Scratch scratch;
    const auto& preset = tavone::presets::factoryPresets[5];
    juce::StringArray explicitArguments { "-o", scratch.file ("explicit.wav").getFullPathName(), "--float" };
    for (size_t i = 0; i < preset.values.size(); ++i)
        explicitArguments.addArray ({ "--set", juce::String (tavone::presets::parameterOrder[i]) + "=" + juce::String (preset.values[i]) });
    explicitArguments.addArray ({ "--set", "LOW=-3" });

    ASSERT_EQ (scratch.run (explicitArguments).exitCode, 0);
    const auto result = scratch.run ({ "-o", scratch.file ("preset.wav").getFullPathName(), "--float", "--preset",
                                       juce::String (preset.name).toUpperCase(), "--set", "LOW=-3" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (sameSamples (readClip (scratch.file ("preset.wav")).samples, readClip (scratch.file ("explicit.wav")).samples));
}

//==============================================================================================================
// Measurements of the processor itself.

// With the saturation path idle and the compressor at 0, the measured response is the designs' response: the fixed
// stages, one tone control, the output stage. PRESENCIA's boost is compared where its detector's steady state is
// known (above 1 kHz; below, the detector's ripple on a low sine moves the shelf within each period).
TEST (RenderTool, MeasuredResponseIsTheDesignsResponse)
{
    struct Case
    {
        const char* id;
        double fromHz;   // for PRESENCIA's boost
    };
    const Case cases[] { { "LOW", 0.0 }, { "MID", 0.0 }, { "HIGH", 0.0 }, { "PRESENCIA", 1000.0 } };
    const double values[] { -10.0, 0.0, 10.0 };
    constexpr double highestComparedHz = 15000.0;

    Scratch scratch;
    for (const auto& c : cases)
    {
        const auto csv = scratch.file (juce::String (c.id) + ".csv");
        const auto run = scratch.run ({ "--response-csv", csv.getFullPathName(), "--sweep", juce::String (c.id) + "=-10,0,10" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto table = readTable (csv);
        ASSERT_EQ (table.header.size(), 4) << table.header.joinIntoString (",");
        EXPECT_EQ (table.header[0], "frequency_hz");
        EXPECT_EQ (table.header[1], "gain_db " + juce::String (c.id) + " -10");

        // Twelve points an octave from 20 Hz up to 20 kHz.
        const auto frequencies = table.column (0);
        ASSERT_EQ (frequencies.size(), 120u);
        EXPECT_DOUBLE_EQ (frequencies.front(), 20.0);
        EXPECT_NEAR (frequencies[12], 40.0, 1.0e-3);
        EXPECT_LE (frequencies.back(), 20000.0);

        for (size_t v = 0; v < std::size (values); ++v)
        {
            const double value = values[v];
            const double reduction = value > 0.0 ? presenceSteadyReductionDb (rate) : 0.0;
            const auto measured = table.column (static_cast<int> (v) + 1);
            for (size_t i = 0; i < frequencies.size(); ++i)
            {
                const double f = frequencies[i];
                if (f > highestComparedHz || (value > 0.0 && f < c.fromHz))
                    continue;
                const double expected = testsupport::toDb (std::abs (testsupport::mainPath (f, rate) * testsupport::toneSection (c.id, value, rate, f, reduction))
                                                           * testsupport::outputStageGain);
                EXPECT_NEAR (measured[i], expected, 0.1) << c.id << " " << value << " at " << f << " Hz";
            }
        }
    }
}

// The defaults only scale a quiet sine, bend gently as the pre-saturation's tanh takes hold, and never let a peak
// past the limiter's ceiling; a full parallel compressor flattens the curve above its threshold.
TEST (RenderTool, TransferIsUnitySlopeUpToTheCeilingAndCompressionFlattensIt)
{
    Scratch scratch;
    const auto csv = scratch.file ("transfer.csv");
    const auto run = scratch.run ({ "--transfer-csv", csv.getFullPathName(), "--sweep", "PCOMP_MIX=0,10" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto table = readTable (csv);
    ASSERT_EQ (table.header.joinIntoString (","), "input_dbfs,output_dbfs PCOMP_MIX 0,output_peak_dbfs PCOMP_MIX 0,"
                                                  "output_dbfs PCOMP_MIX 10,output_peak_dbfs PCOMP_MIX 10");
    const auto input = table.column (0), flat = table.column (1), flatPeak = table.column (2);
    const auto compressed = table.column (3), compressedPeak = table.column (4);
    ASSERT_EQ (input.size(), 67u);
    EXPECT_EQ (input.front(), -60.0);
    EXPECT_EQ (input.back(), 6.0);

    // The defaults' gain at 100 Hz from the fixed stages. Levels are RMS levels, and the pre-saturation's uneven
    // slopes (1 and 1.3) add harmonics and DC worth about 0.05 dB to the RMS of what is otherwise the fundamental.
    const double gainDb = testsupport::toDb (std::abs (testsupport::mainPath (100.0, rate)) * testsupport::outputStageGain);
    const double ceilingDb = -1.0 - 2.0;   // the limiter's -1 dBFS, then the output stage's -2 dB
    const auto at = [&input] (double db) { return static_cast<size_t> (db - input.front()); };
    for (size_t i = at (-59.0); i <= at (-30.0); ++i)
    {
        EXPECT_NEAR (flat[i] - input[i], gainDb + 0.05, 0.05) << input[i] << " dBFS";
        EXPECT_NEAR (flat[i] - flat[i - 1], 1.0, 0.01) << input[i] << " dBFS";
    }
    for (size_t i = 0; i < input.size(); ++i)
    {
        // Close to the line until the limiter is near; the pre-saturation's tanh bends it by under a decibel.
        if (input[i] + gainDb <= ceilingDb - 3.0)
        {
            EXPECT_NEAR (flat[i] - input[i], gainDb, 1.0) << input[i] << " dBFS";
        }
        EXPECT_LE (flatPeak[i], ceilingDb + 0.01) << input[i] << " dBFS";
        EXPECT_LE (compressedPeak[i], ceilingDb + 0.01) << input[i] << " dBFS";
    }
    EXPECT_GT (flatPeak.back(), ceilingDb - 0.1);   // held at the ceiling, not below it

    // Slopes from -20 to -10 dBFS, above the compressor's threshold at PCOMP_MIX 10 (-24 dB).
    EXPECT_NEAR ((flat[at (-10.0)] - flat[at (-20.0)]) / 10.0, 1.0, 0.05);
    EXPECT_LT ((compressed[at (-10.0)] - compressed[at (-20.0)]) / 10.0, 0.5);
    EXPECT_NEAR (compressed[at (-40.0)] - flat[at (-40.0)], 9.0, 0.1);   // below the threshold only the makeup: +9 dB
}

TEST (RenderTool, MeasurementsWriteTheSamePicturesEveryTime)
{
    Scratch scratch;
    for (const char* name : { "first.png", "second.png" })
    {
        const auto run = scratch.run ({ "--response", scratch.file (name).getFullPathName(), "--set", "MID=4", "--rate", "22050" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("wrote response")) << run.out;
    }
    EXPECT_GT (scratch.file ("first.png").getSize(), 10000);
    EXPECT_TRUE (scratch.file ("first.png").hasIdenticalContentTo (scratch.file ("second.png")));
}

// The pictures of docs/controls.md are what the build draws with the docs' own command: the committed pictures
// against fresh ones, pixel by pixel. The sound or the plotting changing moves whole curves; the last bits of the
// system's maths library, which vary with the processor, may move a pixel of a curve's edge, so a few pixels in a
// thousand may differ.
TEST (RenderTool, TheControlPicturesAreWhatTheBuildDraws)
{
    Scratch scratch;
    const auto draw = scratch.runShell (shellQuoted (TAVONE_DRAW_CONTROLS) + " " + shellQuoted (TAVONE_RENDER_PROGRAM) + " drawn");
    ASSERT_EQ (draw.exitCode, 0) << draw.err;
    const juce::File committed (TAVONE_CONTROL_PICTURES);
    const auto drawn = scratch.file ("drawn").findChildFiles (juce::File::findFiles, false, "*.png");
    EXPECT_EQ (drawn.size(), committed.findChildFiles (juce::File::findFiles, false, "*.png").size());
    for (const auto& file : drawn)
    {
        const auto fresh = juce::ImageFileFormat::loadFrom (file);
        const auto kept = juce::ImageFileFormat::loadFrom (committed.getChildFile (file.getFileName()));
        ASSERT_TRUE (kept.isValid()) << file.getFileName() << " is not in docs/controls";
        ASSERT_EQ (fresh.getBounds(), kept.getBounds()) << file.getFileName();
        int differing = 0;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
                differing += fresh.getPixelAt (x, y) != kept.getPixelAt (x, y) ? 1 : 0;
        EXPECT_LE (differing, fresh.getWidth() * fresh.getHeight() / 1000)
            << file.getFileName() << ": " << differing << " pixels differ; draw the pictures again with scripts/docs";
    }
}

TEST (RenderTool, BadMeasurementOptionsFailWithOneLineAndLeaveNoFile)
{
    Scratch scratch;
    const auto sine = testsupport::sine (100.0, rate, 4800, 0.1);
    writeClip (scratch.file ("good.wav"), channelsOf ({ sine }), rate, juce::WavAudioFormat());
    const auto png = scratch.file ("out.png").getFullPathName();
    const auto csv = scratch.file ("out.csv").getFullPathName();

    const BadCase cases[] {
        { { "--response", png, "--rate", "7999" }, "rate must be a number of hertz from 8000 to 384000, not '7999'" },
        { { "--response", png, "--rate", "384001" }, "rate must be a number of hertz from 8000 to 384000" },
        { { "--transfer", png, "--rate", "fast" }, "rate must be a number of hertz" },
        { { "--response", png, "--rate", "4.8e4" }, "rate must be a number of hertz" },
        { { "--response", scratch.file ("no/such/folder/out.png").getFullPathName() }, "its folder does not exist" },
        { { "--response-csv", scratch.folder.getFullPathName() }, "it is a directory" },
        { { scratch.file ("good.wav").getFullPathName(), "--response", png }, "measure the processor, not a file: leave out good.wav" },
        { { scratch.file ("good.wav").getFullPathName(), "--transfer-csv", csv }, "measure the processor, not a file" },
        { { "-o", scratch.file ("demo.wav").getFullPathName(), "--rate", "44100" }, "--rate and --sweep apply to the measurements" },
        { { "--response", png, "--sweep", "LOW" }, "--sweep needs ID=VALUE,VALUE,..." },
        { { "--response", png, "--sweep", "LOW=1,,2" }, "--sweep needs ID=VALUE,VALUE,..." },
        { { "--response", png, "--sweep", "MID=" }, "--sweep needs ID=VALUE,VALUE,..." },
        { { "--response", png, "--sweep", "LOW=1,2,3,4,5,6,7,8,9" }, "with 1 to 8 values" },
        { { "--response", png, "--sweep", "LOW=1,20" }, "LOW takes a value from -10.0 to 10.0, not 20" },
        { { "--response", png, "--sweep", "BASS=1" }, "unknown parameter ID 'BASS'" },
    };

    expectEachFailsWithOneLine (scratch, cases, { "out.png", "out.csv", "demo.wav" });
}

//==============================================================================================================
// The sound, locked bit for bit: the embedded demo (mono, and stereo with a quieter right channel) at three rates
// through every factory preset, as the renderer writes it in float, hashed sample by sample (FNV-1a over the
// samples' bits). A change to the processor that should not change the sound must leave this table as it is;
// one that should, updates it (the failure prints the whole new table) and says why in its commit.
namespace
{
juce::String samplesHash (const juce::AudioBuffer<float>& samples)
{
    juce::uint64 hash = 14695981039346656037ull;
    for (int c = 0; c < samples.getNumChannels(); ++c)
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            juce::uint32 bits;
            const float value = samples.getSample (c, i);
            std::memcpy (&bits, &value, sizeof (bits));
            for (int b = 0; b < 4; ++b)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return juce::String::toHexString (static_cast<juce::int64> (hash)).paddedLeft ('0', 16);
}

const char* const recordedDemoHashes = R"(
44100 mono Clean DI Glue: b95055b86b73ce3b
44100 mono Warm Fingerstyle: 043e2f63d5ecf659
44100 mono Pick Attack: 53abe2ab5b306051
44100 mono Slap Pop: e9f3095a4a84b0b2
44100 mono Hard Rock Grit: a2eab406c884ba48
44100 mono Hard Rock Roar: 572d7cccfa59e6d1
44100 mono Moderno Growl: f8ce6658da497511
44100 mono Moderno Fuzz Wall: 35f3e1d4d7f14811
44100 mono Parallel Smash: c9e3712f9d2770a0
44100 mono Dub Low End: 248ed02fb6584faf
44100 stereo Clean DI Glue: e9a01f1103f94426
44100 stereo Warm Fingerstyle: 0f116b27ed00d8ee
44100 stereo Pick Attack: c21e390923c533ab
44100 stereo Slap Pop: 667e7bb09482fc14
44100 stereo Hard Rock Grit: 5f4b05a1f02bbdc4
44100 stereo Hard Rock Roar: 543aa8400d933025
44100 stereo Moderno Growl: a14f4f6eb9fa5d5a
44100 stereo Moderno Fuzz Wall: 00e0f579772baeb0
44100 stereo Parallel Smash: 212ebe5415d5b8b4
44100 stereo Dub Low End: 91ff59ddf5d5f737
48000 mono Clean DI Glue: 9b1cab1ca46af66b
48000 mono Warm Fingerstyle: b78204af815f258a
48000 mono Pick Attack: d797a2a9bb21e331
48000 mono Slap Pop: 277e48ce7d7acc01
48000 mono Hard Rock Grit: 92691832deffe4e6
48000 mono Hard Rock Roar: e47df7e8f563b72c
48000 mono Moderno Growl: b713b2f754899a7c
48000 mono Moderno Fuzz Wall: 638ab7666af6ee94
48000 mono Parallel Smash: 75862a51a6c723c4
48000 mono Dub Low End: a181af350d095097
48000 stereo Clean DI Glue: 5ef0d6b6d7f4a2bf
48000 stereo Warm Fingerstyle: 1ff30599da0c5a8b
48000 stereo Pick Attack: 80e7ede97dbc5fe0
48000 stereo Slap Pop: 16b1e77472e16638
48000 stereo Hard Rock Grit: d94ecc8621162fa9
48000 stereo Hard Rock Roar: 74b4b86ddd1ab96e
48000 stereo Moderno Growl: ba465f37b56270f2
48000 stereo Moderno Fuzz Wall: 53a1d249a1df3722
48000 stereo Parallel Smash: edbcd56ed3c96d4a
48000 stereo Dub Low End: 274efd16ec5bbd7b
96000 mono Clean DI Glue: f12f42350cb8a5bc
96000 mono Warm Fingerstyle: b1e8da8f498ee0c4
96000 mono Pick Attack: 03e32026efc4b621
96000 mono Slap Pop: f66e55ec3702af8b
96000 mono Hard Rock Grit: 9546b4bce5d662f7
96000 mono Hard Rock Roar: 3101f89daca7fa79
96000 mono Moderno Growl: 45b5f78c1129127b
96000 mono Moderno Fuzz Wall: 27366ec53b2bbc51
96000 mono Parallel Smash: b94fbd96df2937b3
96000 mono Dub Low End: e4aafe4ccfc78c84
96000 stereo Clean DI Glue: f445e9a6c0a37634
96000 stereo Warm Fingerstyle: 867eb5d7498b2443
96000 stereo Pick Attack: 6d6f090a98cc9aef
96000 stereo Slap Pop: ab336f379e125937
96000 stereo Hard Rock Grit: 5890cfd623701cd4
96000 stereo Hard Rock Roar: abaa94dc544df85e
96000 stereo Moderno Growl: cdf3d368e65a00c1
96000 stereo Moderno Fuzz Wall: fd0a3d25ba72670c
96000 stereo Parallel Smash: 775a421b6805bf3e
96000 stereo Dub Low End: 549181931fb2708a
)";
} // namespace

TEST (RenderTool, TheDemoThroughEveryPresetSoundsBitForBitAsRecorded)
{
    Scratch scratch;
    juce::String table = "\n";
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto demo = synthesiseDemoBassLine (sampleRate);
        const std::vector<float> mono (demo.getReadPointer (0), demo.getReadPointer (0) + demo.getNumSamples());
        auto quieter = mono;
        for (auto& x : quieter)
            x *= 0.8f;

        for (const auto& [name, input] : { std::pair { "mono", channelsOf ({ mono }) }, std::pair { "stereo", channelsOf ({ mono, quieter }) } })
        {
            const auto in = scratch.file ("demo.wav"), out = scratch.file ("out.wav");
            writeClip (in, input, sampleRate, juce::WavAudioFormat());
            for (const auto& preset : tavone::presets::factoryPresets)
            {
                const auto run = scratch.run ({ in.getFullPathName(), "-o", out.getFullPathName(), "--float", "--preset", preset.name });
                ASSERT_EQ (run.exitCode, 0) << run.err;
                table << juce::String (sampleRate, 0) << " " << name << " " << preset.name << ": " << samplesHash (readClip (out).samples) << "\n";
            }
        }
    }
    EXPECT_EQ (table, juce::String (recordedDemoHashes));
}
