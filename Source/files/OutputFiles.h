#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// How the product writes a file so that nothing is ever half-written or lost: the new contents go into a temporary
// file beside the one they replace, every write, the flush to the disk and the close are checked, and only a
// complete file is renamed over the old one. A run that writes several files completes all of them before it
// renames the first, so a failure anywhere leaves every existing file as it was.
//
// What replacing promises, as a careful editor's "save" does: the name gets a new file with the old one's
// permissions, and its owner and group where the system lets the user keep them (root always; others keep the
// group when they belong to it); a symbolic link stays a link and its target is replaced; other hard links to the
// old file keep the old contents.
namespace tavone::files
{
// What a user is told of a system error number met while writing, as one phrase ("the disk is full").
juce::String describeWriteError (int error);

// Where writing `file` really goes: through a symbolic link, or a chain of them, to its target (which may not
// exist yet), so that the link stays a link.
juce::File writtenThrough (const juce::File& file);

// Why `file` cannot be written at all (it is a folder, a device, a pipe or a socket; its folder is missing or the
// user may not write there), or an empty string when it can.
juce::String whyNotWritable (const juce::File& file);

// Write protection that a user may ask to override: the file, or the folder a new file would go into, has no
// write permission for this user; for root, whom permissions do not stop, no write permission for anyone.
enum class Protection
{
    none,
    file,
    folder
};
Protection writeProtection (const juce::File& file);

// One file in the making: the temporary file beside its destination, removed unless commit() puts it in place.
class PendingFile
{
public:
    explicit PendingFile (const juce::File& destination);
    ~PendingFile();

    // Where the contents go; every write into it is checked, and the first failure is kept.
    juce::OutputStream& stream();
    const juce::File& getDestination() const { return destination; }

    // Whether the file is still whole so far; the reason when not.
    juce::Result status() const;
    // Writes out what is buffered, makes the disk hold it and closes the file: whether the whole of it is there.
    juce::Result finish();
    // Moves the finished file over its destination in one step, with the replaced file's permissions and owner.
    juce::Result commit();

private:
    class CheckedStream;

    const juce::File destination, target;
    juce::File temporary;
    std::unique_ptr<CheckedStream> file;
    int slot = -1;
    bool created = false, finished = false, committed = false;

    JUCE_DECLARE_NON_COPYABLE (PendingFile)
};

// The files of one run, put in place together once all are complete.
class OutputBatch
{
public:
    // A file whose contents are written as they come (audio, block by block); finished by commitAll().
    PendingFile& begin (const juce::File& destination);
    // A file written whole by `contents` (false when it could not write) and finished at once.
    juce::Result write (const juce::File& destination, const std::function<bool (juce::OutputStream&)>& contents);

    // Finishes every file, and only when all are whole, moves each into place. On failure, `failedFile` names the
    // file the reason belongs to.
    juce::Result commitAll (juce::File* failedFile = nullptr);

private:
    std::vector<std::unique_ptr<PendingFile>> files;
};

// Writes one file whole or not at all: the reason when it could not.
juce::Result replaceWhole (const juce::File& destination, const std::function<bool (juce::OutputStream&)>& contents);

// Temporary files that a signal ending the program (Ctrl-C, Ctrl-\, a closed terminal, kill, a broken pipe, a
// timer) removes before it ends. The command-line tools install the handlers; fixed slots, so that a handler
// only reads memory and unlinks.
namespace interruption
{
// Every catchable signal whose default action ends the program, beside the size limit's, which is ignored so
// that a write past it fails and is reported instead of ending the program.
void install();
// From here on the run finishes: those signals are held off (and forgotten when the program ends), so that a run
// that has begun putting its files in place puts all of them there.
void holdOff();
} // namespace interruption
} // namespace tavone::files
