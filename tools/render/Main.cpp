// tavone-render: runs audio files, or the embedded demo, through the plug-in's own processor, and measures the
// processor's responses.
#include "AudioFileWriter.h"
#include "DemoBassLine.h"
#include "MeasurementPlot.h"
#include "OfflineRender.h"
#include "ProcessorSettings.h"
#include "RenderOptions.h"
#include "RenderPlot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double demoSampleRate = 48000.0;
constexpr double progressFromSeconds = 5.0;
constexpr int progressWidth = 40;

using tavone::tools::ToolOutputs;

// What a written file's name says it is, by its extension (any case). A name without one, or with one that names
// no format, is the option's own kind of file.
enum class NamedFormat
{
    none,
    wav,
    flac,
    png,
    csv,
    state,
    vstPreset,
    other
};

NamedFormat formatNamedBy (const juce::File& file)
{
    static const std::pair<NamedFormat, std::vector<const char*>> formats[] {
        { NamedFormat::wav, { "wav", "wave", "bwf" } },
        { NamedFormat::flac, { "flac" } },
        { NamedFormat::png, { "png" } },
        { NamedFormat::csv, { "csv", "txt" } },
        { NamedFormat::state, { "state" } },
        { NamedFormat::vstPreset, { "vstpreset" } },
        // Formats of sound, pictures, documents and presets that the renderer never writes.
        { NamedFormat::other,
          { "aif", "aiff", "aifc", "mp3", "mp2", "ogg", "oga", "opus", "m4a", "m4b", "mp4", "aac", "wma", "caf", "w64", "rf64",
            "au", "snd", "wv", "ape", "mka", "mkv", "webm", "ac3", "tta", "dsf", "dff", "amr", "spx", "mpc", "voc", "alac", "jpg",
            "jpeg", "gif", "bmp", "tif", "tiff", "webp", "svg", "pdf", "eps", "ico", "json", "xml", "html", "htm", "ttl", "md",
            "zip", "gz", "xz", "tar", "fxp", "fxb", "aupreset", "nmsv" } },
    };
    const auto extension = file.getFileExtension().substring (1).toLowerCase();
    for (const auto& [format, extensions] : formats)
        for (const char* candidate : extensions)
            if (extension == candidate)
                return format;
    return NamedFormat::none;
}

// Each written file's name may only promise what its option writes: audio as WAV or FLAC, pictures as PNG,
// measurements as CSV text, a state as the plug-in's own block or a VST3 preset.
void checkOutputNames (const RenderOptions& options)
{
    struct Kind
    {
        const char* option;
        std::vector<NamedFormat> allowed;
        juce::String refusal;
    };
    const std::vector<NamedFormat> audio { NamedFormat::wav, NamedFormat::flac }, picture { NamedFormat::png };
    const juce::String audioRefusal = "the renderer writes WAV and FLAC files; name it .wav or .flac";
    const auto pictureRefusal = [] (const char* option) { return juce::String (option) + " draws a PNG picture; name it .png"; };
    const auto tableRefusal = [] (const char* option) { return juce::String (option) + " writes CSV text; name it .csv"; };
    const Kind kinds[] {
        { "--output", audio, audioRefusal },
        { "--save-input", audio, audioRefusal },
        { "--plot", picture, pictureRefusal ("--plot") },
        { "--response", picture, pictureRefusal ("--response") },
        { "--transfer", picture, pictureRefusal ("--transfer") },
        { "--response-csv", { NamedFormat::csv }, tableRefusal ("--response-csv") },
        { "--transfer-csv", { NamedFormat::csv }, tableRefusal ("--transfer-csv") },
        { "--save-state", { NamedFormat::state, NamedFormat::vstPreset },
          "--save-state writes the plug-in's state; name it .state, or .vstpreset for a VST3 preset file" },
    };

    for (const auto& written : options.filesWritten())
    {
        const auto format = formatNamedBy (written.file);
        for (const auto& kind : kinds)
            if (juce::String (kind.option) == written.option && format != NamedFormat::none
                && std::find (kind.allowed.begin(), kind.allowed.end(), format) == kind.allowed.end())
                ToolOutputs::fail (written.file, kind.refusal);
    }

    for (const auto& audioFile : { options.output, options.saveInput })
        if (options.floatOutput && formatNamedBy (audioFile) == NamedFormat::flac)
            ToolOutputs::fail (audioFile, "a FLAC file holds no float samples; leave out --float or name it .wav");
}

// Where a path leads: its folder as the system resolves it (links and ".." followed), and its name; for a file
// that does not exist yet as much as for one that does.
juce::String resolvedPath (const juce::File& file)
{
    char folder[PATH_MAX] = {};
    if (::realpath (file.getParentDirectory().getFullPathName().toRawUTF8(), folder) == nullptr)
        return file.getFullPathName();
    return juce::File (juce::String::fromUTF8 (folder)).getChildFile (file.getFileName()).getFullPathName();
}

// Whether two paths name one file: the same path as it resolves, a link to it, or another name of it.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;
    struct stat first {}, second {};
    if (::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return resolvedPath (a) == resolvedPath (b);
}

// No file the run writes may be one it reads (it would be destroyed before, or while, it is read), nor one that
// another of its outputs writes (one of the two would be lost).
void checkWrittenFilesApart (const RenderOptions& options)
{
    const auto written = options.filesWritten();
    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& file = written[i].file;
        if (sameFile (file, options.input))
            throw RenderError ("cannot write " + file.getFullPathName() + ": it is the input file");
        // A state file may be saved over itself: it is read whole before anything is written.
        if (file != options.saveState && sameFile (file, options.loadState))
            throw RenderError ("cannot write " + file.getFullPathName() + ": it is the state file --state reads");
        for (size_t j = i + 1; j < written.size(); ++j)
            if (sameFile (file, written[j].file))
                throw RenderError ("cannot write " + file.getFullPathName() + ": " + written[i].option + " and " + written[j].option
                                   + " both name it");
    }
}

// A bar on the terminal, redrawn when the whole percentage grows; it reaches 100 % with the last block only.
std::function<void (double)> progressBar (bool shown)
{
    if (! shown)
        return [] (double) {};

    return [last = -1] (double fraction) mutable
    {
        const int percent = static_cast<int> (std::floor (juce::jlimit (0.0, 1.0, fraction) * 100.0));
        if (percent == last)
            return;
        last = percent;
        const auto filled = static_cast<size_t> (percent * progressWidth / 100);
        std::cerr << "\rrendering [" << std::string (filled, '#') << std::string (static_cast<size_t> (progressWidth) - filled, '-') << "] "
                  << percent << "%" << (percent == 100 ? "\n" : "") << std::flush;
    };
}

juce::String describeLevels (const char* what, const Levels& levels)
{
    return juce::String (what) + " peak " + juce::String (levels.peakDb, 1) + " dBFS, RMS " + juce::String (levels.rmsDb, 1) + " dBFS";
}

// An integer file clips what lies beyond full scale; the user hears of it, with a way out.
void warnOfClipping (const char* what, const SignalStats& stats, const juce::String& remedy)
{
    if (stats.beyondFullScale > 0)
        std::cerr << "tavone-render: warning: " << stats.beyondFullScale << " samples of the " << what << " lie beyond full scale (peak "
                  << juce::String (stats.levels().peakDb, 1) << " dBFS) and are clipped in the 24-bit file; " << remedy << "\n";
}

juce::String describeTime (juce::int64 samples, double sampleRate)
{
    return juce::String (static_cast<double> (samples) / sampleRate, 3) + " s";
}

// The setting as the command line gave it, for titles: the state file, the preset, then each --set.
juce::String describeSetting (const RenderOptions& options)
{
    juce::StringArray settings;
    if (options.loadState != juce::File())
        settings.add ("state " + options.loadState.getFileName());
    if (options.preset.isNotEmpty())
        settings.add ("preset \"" + options.preset + "\"");
    for (const auto& id : options.settings.getAllKeys())
        settings.add (id + "=" + options.settings[id]);
    return settings.joinIntoString ("  ");
}

// What the measurements found.
struct Measured
{
    std::vector<MeasuredCurve> responses, transfers;
    MeasuredCurve defaults;   // the response of all controls at 0, drawn beside the response plot's curves
    juce::String title;
};

// Measures `setting` (a processor set up from the command line) as the options ask: one curve, or one per
// value of the swept parameter, each on a processor of its own that starts from the setting's state.
Measured measureSetting (TavoneBassAudioProcessor& setting, const RenderOptions& options)
{
    juce::MemoryBlock state;
    setting.getStateInformation (state);
    const auto rate = options.measurementRate;
    const auto described = describeSetting (options);

    std::vector<std::pair<juce::String, juce::String>> variants;   // curve name, swept value
    for (const auto& value : options.sweepValues)
        variants.emplace_back (options.sweepId + " " + value, value);
    if (variants.empty())
        variants.emplace_back (described.isEmpty() ? juce::String ("all controls at 0") : described, juce::String());

    Measured measured;
    for (const auto& [name, value] : variants)
    {
        TavoneBassAudioProcessor processor;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        if (value.isNotEmpty())
            applySetting (processor, options.sweepId, value);
        if (options.response != juce::File() || options.responseCsv != juce::File())
            measured.responses.push_back ({ name, measure::response (processor, rate), {} });
        if (options.transfer != juce::File() || options.transferCsv != juce::File())
            measured.transfers.push_back ({ name, measure::transfer (processor, rate),
                                            options.transfer != juce::File() ? measure::waveformPeriod (processor, rate) : std::vector<float>() });
    }
    if (options.response != juce::File())
    {
        TavoneBassAudioProcessor defaults;
        measured.defaults = { "all controls at 0", measure::response (defaults, rate), {} };
    }
    measured.title = "WYV Tavone Bass" + (described.isEmpty() ? juce::String() : ":   " + described);
    return measured;
}

void writePng (ToolOutputs& outputs, const juce::File& file, const juce::Image& image, const char* what)
{
    juce::PNGImageFormat png;
    outputs.write (file, [&png, &image] (juce::OutputStream& out) { return png.writeImageToStream (image, out); }, juce::String (what));
}

void writeCsv (ToolOutputs& outputs, const juce::File& file, const juce::String& text, const char* what)
{
    outputs.write (file, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, "\n"); }, juce::String (what));
}

void writeMeasurements (ToolOutputs& outputs, const Measured& measured, const RenderOptions& options)
{
    const auto rate = options.measurementRate;
    if (options.response != juce::File())
        writePng (outputs, options.response, drawResponsePlot (measured.responses, measured.defaults, measured.title, rate), "response");
    if (options.responseCsv != juce::File())
        writeCsv (outputs, options.responseCsv, curvesCsv (measured.responses, "frequency_hz", "gain_db"), "response");
    if (options.transfer != juce::File())
        writePng (outputs, options.transfer, drawTransferPlot (measured.transfers, measured.title, rate), "transfer");
    if (options.transferCsv != juce::File())
        writeCsv (outputs, options.transferCsv, curvesCsv (measured.transfers, "input_dbfs", "output_dbfs", "output_peak_dbfs"), "transfer");
}

// A render of the input: its audio files are written into their temporary files as the audio passes.
struct Rendered
{
    juce::String name;
    std::unique_ptr<AudioFileWriter> outputFile, inputFile;
    std::unique_ptr<PlotTrace> inputTrace, outputTrace;
    SignalStats inputStats, outputStats;
    juce::String summary;
};

std::unique_ptr<Rendered> renderInput (ToolOutputs& outputs, TavoneBassAudioProcessor& processor, InputAudio& input,
                                       const RenderOptions& options)
{
    auto rendered = std::make_unique<Rendered>();
    auto& r = *rendered;
    r.name = options.input != juce::File() ? options.input.getFileName() : juce::String ("embedded demo");
    if (input.missingSamples > 0)
        std::cerr << "tavone-render: warning: " << r.name << " ends " << describeTime (input.missingSamples, input.sampleRate)
                  << " (" << input.missingSamples << " samples) short of what its header promises; rendering the "
                  << describeTime (input.length, input.sampleRate) << " it holds\n";
    if (input.unfinishedHeader)
        std::cerr << "tavone-render: warning: " << r.name << "'s header was never finished (its recording was not closed); rendering the "
                  << describeTime (input.length, input.sampleRate) << " it holds\n";
    if (input.lengthUnknown)
        std::cerr << "tavone-render: warning: " << r.name << "'s header gives no length (as a WAV written into a pipe does); rendering the "
                  << describeTime (input.length, input.sampleRate) << " it holds\n";

    const auto audioFile = [&] (const juce::File& file, const char* what)
    {
        return file == juce::File() ? nullptr
                                    : std::make_unique<AudioFileWriter> (outputs.begin (file, juce::String (what)), input.sampleRate,
                                                                         input.numChannels, options.floatOutput);
    };
    r.outputFile = audioFile (options.output, "output");
    r.inputFile = audioFile (options.saveInput, "input");
    if (options.plot != juce::File())
    {
        r.inputTrace = std::make_unique<PlotTrace> (input.numChannels, input.length, input.sampleRate);
        r.outputTrace = std::make_unique<PlotTrace> (input.numChannels, input.length, input.sampleRate);
    }

    const auto sinkInto = [] (SignalStats& stats, std::unique_ptr<AudioFileWriter>& file, std::unique_ptr<PlotTrace>& trace) -> BlockSink
    {
        return [&stats, &file, &trace] (const juce::AudioBuffer<float>& block, int numSamples)
        {
            stats.add (block, numSamples);
            if (file != nullptr)
                file->write (block, numSamples);
            if (trace != nullptr)
                trace->add (block, numSamples);
        };
    };

    const double seconds = static_cast<double> (input.length) / input.sampleRate;
    const auto started = std::chrono::steady_clock::now();
    const auto nonFinite = renderThroughProcessor (processor, input, options.blockSize, sinkInto (r.inputStats, r.inputFile, r.inputTrace),
                                                   sinkInto (r.outputStats, r.outputFile, r.outputTrace),
                                                   progressBar (isatty (STDERR_FILENO) != 0 && seconds > progressFromSeconds));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

    if (nonFinite.count > 0)
        std::cerr << "tavone-render: warning: " << nonFinite.count << " samples of " << r.name
                  << " are not numbers or infinite (the first at " << describeTime (nonFinite.firstSample, input.sampleRate)
                  << ", sample " << nonFinite.firstSample << " of channel " << nonFinite.firstChannel + 1
                  << "); they were rendered as silence\n";

    r.summary << "rendered " << juce::String (seconds, 2) << " s (" << (input.numChannels == 1 ? "mono" : "stereo") << ", "
              << juce::String (input.sampleRate, 0) << " Hz) in " << juce::String (took.count(), 2) << " s ("
              << juce::roundToInt (seconds / std::max (took.count(), 1.0e-9)) << "x real time); "
              << describeLevels ("input", r.inputStats.levels()) << "; " << describeLevels ("output", r.outputStats.levels());
    return rendered;
}

// Completes the render's files: the audio files' headers, and the plot.
void finishRendered (ToolOutputs& outputs, Rendered& r, const RenderOptions& options)
{
    // What to do about clipping depends on what the file can hold: a WAV file can hold float samples.
    const auto clippingRemedy = [&options] (const juce::File& file, bool output)
    {
        const bool flac = AudioFileWriter::isFlacName (file);
        return juce::String (output ? (flac ? "lower OUT_GAIN, or write a WAV file with --float" : "use --float, or a lower OUT_GAIN")
                                    : (flac ? "write a WAV file with --float" : "use --float"));
    };
    if (r.outputFile != nullptr)
    {
        r.outputFile->close();
        if (! options.floatOutput)
            warnOfClipping ("output", r.outputStats, clippingRemedy (options.output, true));
    }
    if (r.inputFile != nullptr)
    {
        r.inputFile->close();
        if (! options.floatOutput)
            warnOfClipping ("input", r.inputStats, clippingRemedy (options.saveInput, false));
    }
    if (options.plot != juce::File())
    {
        r.inputTrace->finish();
        r.outputTrace->finish();
        const auto setting = describeSetting (options);
        writePng (outputs, options.plot,
                  drawRenderPlot (*r.inputTrace, *r.outputTrace, "WYV Tavone Bass: " + r.name + (setting.isEmpty() ? juce::String() : "   " + setting)),
                  "plot");
    }
    std::cout << r.summary << "\n";
}

int run (const juce::StringArray& arguments, ToolOutputs& outputs)
{
    const auto options = parseRenderOptions (arguments);
    if (options.showHelp)
    {
        std::cout << renderUsage();
        return 0;
    }

    TavoneBassAudioProcessor processor;
    if (options.listParameters)
        std::cout << describeParameters (processor);

    if (options.listPresets)
        std::cout << describeFactoryPresets();

    if (options.listLatency)
        std::cout << describeLatency();

    if (options.loadState != juce::File())
        loadStateFile (processor, options.loadState);
    if (options.preset.isNotEmpty())
        applyNamedPreset (processor, options.preset);
    for (const auto& id : options.settings.getAllKeys())
        applySetting (processor, id, options.settings[id]);

    const auto input = ! options.renders() ? nullptr
                     : options.input != juce::File() ? InputAudio::openFile (options.input)
                                                     : InputAudio::inMemory (synthesiseDemoBassLine (demoSampleRate), demoSampleRate);

    for (const auto& written : options.filesWritten())
        ToolOutputs::checkWritable (written.file, options.force);
    checkWrittenFilesApart (options);
    checkOutputNames (options);
    // Every swept value is checked before the first measurement takes its time.
    if (options.sweepId.isNotEmpty())
    {
        TavoneBassAudioProcessor probe;
        for (const auto& value : options.sweepValues)
            applySetting (probe, options.sweepId, value);
    }

    // Every file goes into its temporary file first; they are put in place together once all are whole, so an
    // error or an interruption until then replaces no file.
    if (options.saveState != juce::File())
    {
        const auto state = stateFileContents (processor, options.saveState);
        outputs.write (options.saveState, [&state] (juce::OutputStream& out) { return out.write (state.getData(), state.getSize()); }, "state");
    }
    if (options.measures())
        writeMeasurements (outputs, measureSetting (processor, options), options);
    if (options.renders())
        finishRendered (outputs, *renderInput (outputs, processor, *input, options), options);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    return tavone::tools::runCommandLineTool ("tavone-render", argc, argv, run);
}
