/*
 * Turns the program's arguments into a filled RenderOptions and holds the help text.
 * parseRenderOptions goes through the arguments once, from left to right; small helpers turn a
 * value's text into a file, a block size or a rate and throw a RenderError when its form is wrong.
 * Rules about combinations of options are checked after the last argument, so the order of the
 * options does not matter to them. No file is opened or looked for here: names only become paths.
 */
#include "RenderOptions.h"

#include "Measurements.h"

namespace
{
constexpr int smallestBlock = 1;
constexpr int largestBlock = 65536;
// One colour each on a plot.
constexpr int mostSweepValues = 8;

juce::File fileArgument (const juce::String& text)
{
    // The system would take the name without its last '/': a name that ends in one means a folder.
    if (text.endsWithChar ('/'))
        throw RenderError ("'" + text + "' ends in '/', which names a folder, not a file");
    // A relative name starts from the working folder, an absolute path is taken as it is. Empty
    // text would give the working folder itself, so both callers refuse it first.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// The options that name a file, and where each goes.
juce::File RenderOptions::* fileOption (const juce::String& argument)
{
    // The result points to a member of RenderOptions, which the parser fills through
    // options.*file; null means the argument names no file. --state is kept out of the table
    // because filesWritten() treats the table's files as outputs.
    if (argument == "-o")
        return &RenderOptions::output;
    if (argument == "--state")
        return &RenderOptions::loadState;
    for (const auto& [name, member] : writtenFileOptions)
        if (argument == name)
            return member;
    return nullptr;
}

int parseBlockSize (const juce::String& text)
{
    const auto trimmed = text.trim();
    // containsOnly() is true for empty text, hence the separate test. Six characters at most keep
    // the number within an int before its range is checked: "999999" is refused by the range,
    // "0000512" by its length. A sign is no digit, so it is refused too.
    if (! trimmed.containsOnly ("0123456789") || trimmed.isEmpty() || trimmed.length() > 6
        || trimmed.getIntValue() < smallestBlock || trimmed.getIntValue() > largestBlock)
        throw RenderError ("block size must be a whole number from " + juce::String (smallestBlock) + " to "
                           + juce::String (largestBlock) + ", not '" + text + "'");
    return trimmed.getIntValue();
}

double parseRate (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The first and last '.' are at the same place when there is one, and both at -1 when there is
    // none: "44100.5" passes, "4.4.1" does not. Signs and exponents such as "1e5" are refused by
    // the character set.
    const bool number = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.") && trimmed.indexOfChar ('.') == trimmed.lastIndexOfChar ('.');
    const double rate = trimmed.getDoubleValue();
    if (! number || rate < measure::lowestRate || rate > measure::highestRate)
        throw RenderError ("rate must be a number of hertz from " + juce::String (measure::lowestRate, 0) + " to "
                           + juce::String (measure::highestRate, 0) + ", not '" + text + "'");
    return rate;
}
} // namespace

RenderOptions parseRenderOptions (const juce::StringArray& arguments)
{
    RenderOptions options;
    bool haveInput = false;
    // measurementRate has a default, so its value cannot show whether --rate was given: "--rate
    // 48000" must count as given as well.
    bool rateGiven = false;
    bool optionsEnded = false;   // after "--", every argument is the input's name, even one that starts with "-"
    const auto takeInput = [&] (const juce::String& name)
    {
        if (haveInput)
            throw RenderError ("only one input file can be rendered at a time");
        if (name.isEmpty())
            throw RenderError ("the input file's name is empty");
        options.input = fileArgument (name);
        haveInput = true;
    };

    // value() moves i on when it takes the next argument, so a branch below may call it once at
    // most.
    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        // A second "--" is no longer special: it is taken as the input's name.
        if (argument == "--" && ! optionsEnded)
        {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded)
        {
            takeInput (argument);
            continue;
        }

        // "--name=text" gives exactly the text after "=", even none; otherwise the next argument is the value.
        const bool attached = argument.startsWith ("--") && argument.containsChar ('=');
        // Taken before the argument is cut down to its name. The cut is at the first '=', so
        // "--set=ID=3" becomes "--set" with the value "ID=3". "-o=x" is not split and ends as an
        // unknown option.
        const auto attachedValue = argument.fromFirstOccurrenceOf ("=", false, false);
        if (attached)
            argument = argument.upToFirstOccurrenceOf ("=", false, false);

        // Looked up once the "=text" is gone, so that "--plot=a.png" is found; value() also uses
        // it to word its error.
        const auto file = fileOption (argument);
        // An empty value is never taken, and never replaced by the next argument: a script whose variable came
        // out empty must not render over the file that follows.
        const auto value = [&]
        {
            const auto given = attached ? attachedValue : i + 1 < arguments.size() ? arguments[++i] : juce::String();
            if (given.isEmpty())
                throw RenderError (argument + (file != nullptr ? " needs a file" : " needs a value"));
            return given;
        };
        const auto switchOn = [&]
        {
            // Tests for the '=' and not for text after it: "--force=" is refused as well.
            if (attached)
                throw RenderError (argument + " takes no value, not '" + attachedValue + "'");
            return true;
        };

        // A repeated option replaces its earlier value, except --set, which collects. What matches
        // no branch is the input's name, including a lone "-".
        if (argument == "-h" || argument == "--help")
            options.showHelp = switchOn();
        else if (argument == "--list")
            options.listParameters = switchOn();
        else if (argument == "--list-presets")
            options.listPresets = switchOn();
        else if (argument == "--latency")
            options.listLatency = switchOn();
        else if (argument == "--preset")
            options.preset = value();
        else if (argument == "--float")
            options.floatOutput = switchOn();
        else if (argument == "--force")
            options.force = switchOn();
        else if (file != nullptr)
            options.*file = fileArgument (value());
        else if (argument == "--block-size")
            options.blockSize = parseBlockSize (value());
        else if (argument == "--rate")
        {
            options.measurementRate = parseRate (value());
            rateGiven = true;
        }
        else if (argument == "--sweep")
        {
            const auto sweep = value();
            // "ID=1, 2,3" gives the ID and the values "1", "2" and "3". Trimming comes before the
            // check for empty values, so "1,,2", "1, ,2" and a trailing comma are all refused.
            options.sweepId = sweep.upToFirstOccurrenceOf ("=", false, false).trim();
            options.sweepValues = juce::StringArray::fromTokens (sweep.fromFirstOccurrenceOf ("=", false, false), ",", "");
            options.sweepValues.trim();
            if (! sweep.containsChar ('=') || options.sweepId.isEmpty() || options.sweepValues.isEmpty()
                || options.sweepValues.contains ({}) || options.sweepValues.size() > mostSweepValues)
                throw RenderError ("--sweep needs ID=VALUE,VALUE,... with 1 to " + juce::String (mostSweepValues) + " values, not '" + sweep + "'");
        }
        else if (argument == "--set")
        {
            const auto setting = value();
            if (! setting.containsChar ('='))
                throw RenderError ("--set needs ID=VALUE, not '" + setting + "'");
            // Setting the same ID again replaces its value and keeps its first place in the order:
            // "A=1", "B=2", "A=3" leaves A=3, then B=2. "ID=" passes here with an empty value
            // text.
            options.settings.set (setting.upToFirstOccurrenceOf ("=", false, false).trim(),
                                  setting.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
            throw RenderError ("unknown option '" + argument + "' (see --help)");
        else
            takeInput (argument);
    }

    // These checks need the whole command line, and they apply with --help too: "--help --rate
    // 48000" still ends in an error.
    if (options.measures() && haveInput)
        throw RenderError ("--response and --transfer measure the processor, not a file: leave out " + options.input.getFileName());
    if ((rateGiven || options.sweepId.isNotEmpty()) && ! options.measures())
        throw RenderError ("--rate and --sweep apply to the measurements (--response, --transfer and their -csv forms) only");
    // --save-state is enough work on its own, but --state, --preset and --set are not, as they
    // only prepare the processor. --plot or --save-input alone counts as rendering, without
    // --output.
    if (! options.showHelp && ! options.listParameters && ! options.listPresets && ! options.listLatency && ! options.renders() && ! options.measures()
        && options.saveState == juce::File())
        throw RenderError ("nothing to do: give --output FILE (see --help)");

    return options;
}

juce::String renderUsage()
{
    // The defaults and limits are typed out in this text: when a default in RenderOptions,
    // mostSweepValues or the measurements' rate range changes, change them here too.
    return "usage: tavone-render [INPUT] --output FILE [options]\n"
           "       tavone-render --response FILE.png | --transfer FILE.png [--sweep ID=V1,V2,...] [options]\n"
           "\n"
           "Renders INPUT (a mono or stereo WAV, AIFF or FLAC file) through WYV Tavone Bass, or, without INPUT,\n"
           "an embedded ten-second bass line. The output lines up with the input sample for sample.\n"
           "\n"
           "  -o, --output FILE      the rendered WAV file (24-bit; see --float), or FLAC file if FILE ends in .flac\n"
           "      --float            write 32-bit float instead of 24-bit integer samples (WAV only)\n"
           "      --force            replace outputs that are write-protected too\n"
           "      --set ID=VALUE     set a parameter in its own units (knob positions); repeat as needed\n"
           "      --preset NAME      start from a factory preset (before any --set; see --list-presets)\n"
           "      --state FILE       start from a state saved by the plug-in or by --save-state\n"
           "      --save-state FILE  write the state after --state, --preset and --set (a VST3 preset if FILE\n"
           "                         ends in .vstpreset)\n"
           "      --save-input FILE  also write the input as rendered (useful with the demo)\n"
           "      --plot FILE.png    draw input and output: waveform envelopes and average spectra\n"
           "      --block-size N     process in blocks of N samples (default 512; results do not depend on it)\n"
           "\n"
           "Measurements of the processor itself (no INPUT), for the setting given by --state, --preset and --set:\n"
           "      --response FILE.png       magnitude response from 20 Hz to 20 kHz, stepped sines at -40 dBFS,\n"
           "                                beside the response of all controls at 0\n"
           "      --response-csv FILE.csv   the same response as text: frequency in Hz, gain in dB\n"
           "      --transfer FILE.png       output level against input level (100 Hz, -60 to +6 dBFS) and one\n"
           "                                period of the output at -6 dBFS\n"
           "      --transfer-csv FILE.csv   the same levels as text: input level, output level and output peak,\n"
           "                                in dBFS (levels as RMS where a full-scale sine reads 0 dBFS)\n"
           "      --rate HZ                 sample rate of the measurements (default 48000; 8000 to 384000)\n"
           "      --sweep ID=V1,V2,...      one curve per value of parameter ID (up to 8), on one plot\n"
           "\n"
           "      --list             list the parameters with their ranges, steps and defaults\n"
           "      --list-presets     list the factory presets with what each is for\n"
           "      --latency          list the latency the plug-in reports to a host at common sample rates\n"
           "  -h, --help             show this help\n"
           "      --                 end the options: the next argument is INPUT, even if it starts with -\n"
           "\n"
           "Outputs are written into temporary files and renamed into place together once all are whole: a run\n"
           "that fails or is interrupted changes no file.\n";
}
