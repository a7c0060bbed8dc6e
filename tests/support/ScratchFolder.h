#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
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

// A new folder in the temporary one, named and made in one step (mkdtemp): test processes that run side by side never
// share a folder, as they did when one looked for a free name and the other took it before the first had made it.
// If none can be made, a folder that does not exist, where the test's first file fails.
inline juce::File makeScratchFolder (const juce::String& prefix)
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto pattern = temporary.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return temporary.getChildFile (prefix + "-not-made");
    // Open to other users as a folder made the usual way is: some tests run programs as another user.
    chmod (pattern.c_str(), 0755);
    return juce::File (juce::String (pattern));
}

struct ScratchFolder
{
    explicit ScratchFolder (const juce::String& prefix) : folder (makeScratchFolder (prefix)) {}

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
