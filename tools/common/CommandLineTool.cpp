/*
 * Carries a run's output files from the first check to the last message. runCommandLineTool gives
 * `run` a fresh ToolOutputs; begin() and write() put files into one batch and note their
 * announcements, and commit() moves the batch into place once `run` has returned 0. Whatever
 * ToolOutputs refuses goes through fail(), whose ToolError unwinds to the catch in
 * runCommandLineTool.
 */
#include "CommandLineTool.h"

namespace tavone::tools
{
namespace
{
void checkRegularFileInWritableFolder (const juce::File& file)
{
    if (const auto why = files::whyNotWritable (file); why.isNotEmpty())
        ToolOutputs::fail (file, why);
}
} // namespace

void ToolOutputs::checkWritable (const juce::File& file, bool force)
{
    checkRegularFileInWritableFolder (file);
    if (force)
        return;
    switch (files::writeProtection (file))
    {
        // These cases need no break: fail() is [[noreturn]], so control cannot run on into the
        // next one.
        case files::Protection::file:
            fail (file, "it is write-protected (--force replaces it)");
        case files::Protection::folder:
            fail (file, "its folder is write-protected (--force writes into it)");
        case files::Protection::none:
            break;
    }
}

files::PendingFile& ToolOutputs::begin (const juce::File& file, const Announcement& announcedAs)
{
    checkRegularFileInWritableFolder (file);
    auto& pending = batch.begin (file);
    if (const auto opened = pending.status(); opened.failed())
        fail (file, opened.getErrorMessage());
    if (announcedAs)
        announced.emplace_back (*announcedAs, file);
    return pending;
}

void ToolOutputs::write (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write, const Announcement& announcedAs)
{
    checkRegularFileInWritableFolder (file);
    if (const auto written = batch.write (file, write); written.failed())
        fail (file, written.getErrorMessage());
    if (announcedAs)
        announced.emplace_back (*announcedAs, file);
}

void ToolOutputs::commit()
{
    // The flag is set before any work, so a tool may commit by itself, as completeLv2Bundle does,
    // and the call that follows in runCommandLineTool returns here without announcing the files
    // twice.
    if (std::exchange (committed, true))
        return;
    files::interruption::holdOff();
    juce::File failedFile;
    if (const auto result = batch.commitAll (&failedFile); result.failed())
        fail (failedFile, result.getErrorMessage());
    for (const auto& [what, file] : announced)
        std::cout << "wrote " << (what.isEmpty() ? juce::String() : what + " ") << file.getFullPathName() << "\n";
}

void ToolOutputs::fail (const juce::File& file, const juce::String& why)
{
    throw ToolError ("cannot write " + file.getFullPathName() + ": " + why);
}

int runCommandLineTool (const char* name, int argc, char** argv, const std::function<int (const juce::StringArray&, ToolOutputs&)>& run)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    files::interruption::install();
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        ToolOutputs outputs;
        const int status = run (arguments, outputs);
        // A non-zero status skips the commit. An exception does too, and `outputs` is then
        // destroyed before the handler prints.
        if (status == 0)
            outputs.commit();
        return status;
    }
    catch (const ToolError& error)
    {
        std::cerr << name << ": " << error.what() << std::endl;
        return 1;
    }
}
} // namespace tavone::tools
