#pragma once

#include "files/OutputFiles.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <iostream>
#include <stdexcept>

// What the project's command-line tools share: one kind of error for problems a user can fix, the files of a run
// put in place together once all are whole (and none of them when anything fails or a signal ends the run), and a
// main that turns an error into one line on stderr and exit status 1.
namespace tavone::tools
{
struct ToolError : std::runtime_error
{
    explicit ToolError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
};

// The files one run writes. Each is written into a temporary file beside its destination as the run goes; commit()
// moves them all into place once every one is whole, then says what it wrote.
class ToolOutputs
{
public:
    // Refuses a destination that cannot be written, or that is write-protected unless `force` (a tool's --force).
    static void checkWritable (const juce::File& file, bool force);

    // What commit() says of a file: nothing, "wrote FILE" (an empty word) or "wrote WORD FILE".
    using Announcement = std::optional<juce::String>;

    // A file written as its contents come; whole once commit() has finished it. A destination that is no
    // regular file, or in no folder the user may write, is refused.
    files::PendingFile& begin (const juce::File& file, const Announcement& announcedAs = std::nullopt);
    // A file written whole by `write` (false when it could not).
    void write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write,
                const Announcement& announcedAs = std::nullopt);

    // Finishes every file and moves them all into place, with interruptions held off from here on; then says what
    // it wrote. Called again, it does nothing.
    void commit();

    [[noreturn]] static void fail (const juce::File& file, const juce::String& why);

private:
    files::OutputBatch batch;
    std::vector<std::pair<juce::String, juce::File>> announced;   // the word, the file
    bool committed = false;
};

// Runs `run` on the arguments with JUCE's GUI support initialised (fonts and images need it), then puts the files
// it wrote in place.
int runCommandLineTool (const char* name, int argc, char** argv,
                        const std::function<int (const juce::StringArray&, ToolOutputs&)>& run);
} // namespace tavone::tools
