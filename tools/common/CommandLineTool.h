#pragma once

#include "ReplacementFile.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>
#include <stdexcept>

// What the project's command-line tools share: one kind of error for problems a user can fix, files that are
// never left half-written (not even by an interruption), and a main that turns an error into one line on stderr
// and exit status 1.
namespace tavone::tools
{
struct ToolError : std::runtime_error
{
    explicit ToolError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

// Writes through a temporary file beside `file` (or beside its link's target), moved into place only once complete.
inline void writeFileAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    if (file.isDirectory())
        throw ToolError ("cannot write " + file.getFullPathName() + ": it is a directory");

    if (! replaceWhole (file, write))
        throw ToolError ("cannot write " + file.getFullPathName());
}

// Runs `run` on the arguments with JUCE's GUI support initialised (fonts and images need it).
inline int runCommandLineTool (const char* name, int argc, char** argv, const std::function<int (const juce::StringArray&)>& run)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    interruption::install();
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        return run (arguments);
    }
    catch (const ToolError& error)
    {
        std::cerr << name << ": " << error.what() << std::endl;
        return 1;
    }
}
} // namespace tavone::tools
