#pragma once

#include "../common/CommandLineTool.h"

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <utility>
#include <vector>

// What the command line asked for. Parsing checks the form of every argument; the values of --set are checked
// against the processor's parameters when they are applied.
struct RenderOptions
{
    juce::File input;                       // none: the embedded demo
    juce::File output;
    juce::File saveInput;                   // where to write the input as rendered (the demo, typically)
    juce::File plot;
    juce::File loadState;
    juce::File saveState;
    juce::String preset;                    // a factory preset's name, applied before the settings
    juce::StringPairArray settings { false };   // parameter ID (as the processor spells it) -> value text, in order
    juce::File response;                    // measurements of the processor (not of a file): pictures and text
    juce::File responseCsv;
    juce::File transfer;
    juce::File transferCsv;
    double measurementRate = 48000.0;
    juce::String sweepId;                   // one curve per value of this parameter, on top of the setting
    juce::StringArray sweepValues;
    int blockSize = 512;
    bool floatOutput = false;
    bool force = false;                     // replace write-protected outputs too
    bool listParameters = false;
    bool listPresets = false;
    bool listLatency = false;
    bool showHelp = false;

    // Whether any audio is to be rendered (an output, a copy of the input or a plot was asked for).
    bool renders() const { return output != juce::File() || plot != juce::File() || saveInput != juce::File(); }
    // A file the run is to write, and the option that names it.
    struct WrittenFile
    {
        const char* option;
        juce::File file;
    };
    // Every file the run is to write.
    std::vector<WrittenFile> filesWritten() const;
    // Whether the processor itself is to be measured.
    bool measures() const
    {
        return response != juce::File() || responseCsv != juce::File() || transfer != juce::File() || transferCsv != juce::File();
    }
};

// The options that name a file the run writes, and where each goes: the parser reads them, and the checks of the
// files written name them ("-o" is --output's short form).
inline const std::pair<const char*, juce::File RenderOptions::*> writtenFileOptions[] {
    { "--output", &RenderOptions::output },         { "--plot", &RenderOptions::plot },
    { "--save-input", &RenderOptions::saveInput },   { "--save-state", &RenderOptions::saveState },
    { "--response", &RenderOptions::response },      { "--response-csv", &RenderOptions::responseCsv },
    { "--transfer", &RenderOptions::transfer },      { "--transfer-csv", &RenderOptions::transferCsv },
};

inline std::vector<RenderOptions::WrittenFile> RenderOptions::filesWritten() const
{
    std::vector<WrittenFile> files;
    for (const auto& [option, member] : writtenFileOptions)
        if (this->*member != juce::File())
            files.push_back ({ option, this->*member });
    return files;
}

// A problem the user can fix: one line, printed after the program's name.
struct RenderError : tavone::tools::ToolError
{
    using ToolError::ToolError;
};

RenderOptions parseRenderOptions (const juce::StringArray& arguments);
juce::String renderUsage();
