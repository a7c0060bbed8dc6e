#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/wait.h>

// A fresh folder per test, removed afterwards, and shell commands run from it with their output captured: for the
// tests that run the project's programs and the system's tools as a user would.
namespace testsupport
{
struct CommandResult
{
    int exitCode = -1;
    juce::String out, err;
};

// An argument as the shell passes it on unchanged.
inline juce::String shellQuoted (const juce::String& argument)
{
    return "'" + argument.replace ("'", "'\\''") + "'";
}

struct ScratchFolder
{
    explicit ScratchFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, "", false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    CommandResult runShell (const juce::String& command) const
    {
        const auto out = file (".stdout"), err = file (".stderr");
        const auto line = "cd " + shellQuoted (folder.getFullPathName()) + " && { " + command + "; } >" + shellQuoted (out.getFullPathName())
                        + " 2>" + shellQuoted (err.getFullPathName());
        const int status = std::system (line.toRawUTF8());
        CommandResult result { WIFEXITED (status) ? WEXITSTATUS (status) : -1, out.loadFileAsString(), err.loadFileAsString() };
        out.deleteFile();
        err.deleteFile();
        return result;
    }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};
} // namespace testsupport
