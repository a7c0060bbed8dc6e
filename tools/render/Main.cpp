// tavone-render: runs audio files, or the embedded demo, through the plug-in's own processor, and measures the
// processor's responses.
#include "AudioFileWriter.h"
#include "DemoBassLine.h"
#include "MeasurementPlot.h"
#include "OfflineRender.h"
#include "ProcessorSettings.h"
#include "RenderOptions.h"
#include "RenderPlot.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr double demoSampleRate = 48000.0;
constexpr double progressFromSeconds = 5.0;
constexpr int progressWidth = 40;

// Audio formats an output's name may promise that the renderer does not write: refused rather than written as WAV.
const char* const otherAudioFormats[] { "aif", "aiff", "aifc", "mp3", "ogg", "oga", "opus", "m4a", "aac", "wma", "caf", "w64", "au" };

void checkWritable (const juce::File& file, bool force)
{
    if (file == juce::File())
        return;
    const auto target = tavone::tools::writtenThrough (file);
    if (target.isDirectory())
        throw RenderError ("cannot write " + file.getFullPathName() + ": it is a directory");
    if (! target.getParentDirectory().isDirectory() || ! target.getParentDirectory().hasWriteAccess())
        throw RenderError ("cannot write " + file.getFullPathName() + ": its folder does not exist or is read-only");
    if (! force && target.existsAsFile() && ::access (target.getFullPathName().toRawUTF8(), W_OK) != 0)
        throw RenderError ("cannot write " + file.getFullPathName() + ": it is write-protected (--force replaces it)");
}

// The audio files are WAV, or FLAC when the name says so; a name that promises another format is refused.
void checkAudioName (const juce::File& file, bool floatSamples)
{
    if (file == juce::File())
        return;
    const auto extension = file.getFileExtension().substring (1).toLowerCase();
    for (const char* other : otherAudioFormats)
        if (extension == other)
            throw RenderError ("cannot write " + file.getFullPathName() + ": the renderer writes WAV and FLAC files; name it .wav or .flac");
    if (floatSamples && AudioFileWriter::isFlacName (file))
        throw RenderError ("cannot write " + file.getFullPathName() + ": a FLAC file holds no float samples; leave out --float or name it .wav");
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

// A bar on the terminal, redrawn only when it grows.
std::function<void (double)> progressBar (bool shown)
{
    if (! shown)
        return [] (double) {};

    return [last = -1] (double fraction) mutable
    {
        const int filled = juce::roundToInt (fraction * progressWidth);
        if (filled == last)
            return;
        last = filled;
        std::cerr << "\rrendering [" << std::string (static_cast<size_t> (filled), '#')
                  << std::string (static_cast<size_t> (progressWidth - filled), '-') << "] "
                  << juce::roundToInt (fraction * 100.0) << "%" << (filled == progressWidth ? "\n" : "") << std::flush;
    };
}

juce::String describeLevels (const char* what, const Levels& levels)
{
    return juce::String (what) + " peak " + juce::String (levels.peakDb, 1) + " dBFS, RMS " + juce::String (levels.rmsDb, 1) + " dBFS";
}

// An integer file clips what lies beyond full scale; the user hears of it, with a way out.
void warnOfClipping (const char* what, const SignalStats& stats, const char* remedy)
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

// What the measurements found, held until the whole run's work is done.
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

void writeMeasurements (const Measured& measured, const RenderOptions& options)
{
    const auto rate = options.measurementRate;
    if (options.response != juce::File())
    {
        writeResponsePlot (options.response, measured.responses, measured.defaults, measured.title, rate);
        std::cout << "wrote response " << options.response.getFullPathName() << "\n";
    }
    if (options.responseCsv != juce::File())
    {
        writeCurvesCsv (options.responseCsv, measured.responses, "frequency_hz", "gain_db");
        std::cout << "wrote response " << options.responseCsv.getFullPathName() << "\n";
    }
    if (options.transfer != juce::File())
    {
        writeTransferPlot (options.transfer, measured.transfers, measured.title, rate);
        std::cout << "wrote transfer " << options.transfer.getFullPathName() << "\n";
    }
    if (options.transferCsv != juce::File())
    {
        writeCurvesCsv (options.transferCsv, measured.transfers, "input_dbfs", "output_dbfs", "output_peak_dbfs");
        std::cout << "wrote transfer " << options.transferCsv.getFullPathName() << "\n";
    }
}

// A render of the input, its files written into temporary files as the audio passes and held there until the
// whole run's work is done.
struct Rendered
{
    juce::String name;
    std::unique_ptr<AudioFileWriter> outputFile, inputFile;
    std::unique_ptr<PlotTrace> inputTrace, outputTrace;
    SignalStats inputStats, outputStats;
    juce::String summary;
};

std::unique_ptr<Rendered> renderInput (TavoneBassAudioProcessor& processor, InputAudio& input, const RenderOptions& options)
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

    if (options.output != juce::File())
        r.outputFile = std::make_unique<AudioFileWriter> (options.output, input.sampleRate, input.numChannels, options.floatOutput);
    if (options.saveInput != juce::File())
        r.inputFile = std::make_unique<AudioFileWriter> (options.saveInput, input.sampleRate, input.numChannels, options.floatOutput);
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

void writeRendered (Rendered& r, const RenderOptions& options)
{
    // The plot first: a picture that cannot be written leaves the audio files unreplaced.
    if (options.plot != juce::File())
    {
        r.inputTrace->finish();
        r.outputTrace->finish();
        const auto setting = describeSetting (options);
        writeRenderPlot (options.plot, *r.inputTrace, *r.outputTrace,
                         "WYV Tavone Bass: " + r.name + (setting.isEmpty() ? juce::String() : "   " + setting));
    }
    if (r.outputFile != nullptr)
    {
        r.outputFile->commit();
        if (! options.floatOutput)
            warnOfClipping ("output", r.outputStats, "use --float, or a lower OUT_GAIN");
    }
    if (r.inputFile != nullptr)
    {
        r.inputFile->commit();
        if (! options.floatOutput)
            warnOfClipping ("input", r.inputStats, "use --float");
    }

    std::cout << r.summary << "\n";
    for (const auto& [what, file] : { std::pair { "output", options.output }, std::pair { "input", options.saveInput },
                                      std::pair { "plot", options.plot } })
        if (file != juce::File())
            std::cout << "wrote " << what << " " << file.getFullPathName() << "\n";
}

int run (const juce::StringArray& arguments)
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
        checkWritable (written.file, options.force);
    checkAudioName (options.output, options.floatOutput);
    checkAudioName (options.saveInput, options.floatOutput);
    checkWrittenFilesApart (options);
    // Every swept value is checked before the first measurement takes its time.
    if (options.sweepId.isNotEmpty())
    {
        TavoneBassAudioProcessor probe;
        for (const auto& value : options.sweepValues)
            applySetting (probe, options.sweepId, value);
    }

    // The work first, with nothing written: an error or an interruption until here replaces no file.
    const auto measured = options.measures() ? std::make_unique<Measured> (measureSetting (processor, options)) : nullptr;
    const auto rendered = options.renders() ? renderInput (processor, *input, options) : nullptr;

    tavone::tools::interruption::holdOff();
    if (options.saveState != juce::File())
    {
        saveStateFile (processor, options.saveState);
        std::cout << "wrote state " << options.saveState.getFullPathName() << "\n";
    }
    if (measured != nullptr)
        writeMeasurements (*measured, options);
    if (rendered != nullptr)
        writeRendered (*rendered, options);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    return tavone::tools::runCommandLineTool ("tavone-render", argc, argv, run);
}
