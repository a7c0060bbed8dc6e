#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <functional>
#include <cstring>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// How the command-line tools write a file so that no run, however it ends, leaves it half-written: the new
// contents go into a temporary file beside the one they replace and are renamed over it only once complete.
namespace tavone::tools
{
// Temporary files that an interruption (Ctrl-C, a closed terminal, kill) removes before the program ends. Fixed
// slots, so that the signal handler only reads memory and unlinks.
namespace interruption
{
struct Slot
{
    std::atomic<bool> used { false };
    char path[PATH_MAX] {};
};
inline Slot slots[16];
inline constexpr int signals[] { SIGINT, SIGTERM, SIGHUP };

// Removes the temporary files, then ends the program by the same signal with its default action, so that the
// shell that started it sees it was interrupted (status 128 + the signal).
inline void removeTemporariesAndEnd (int signal)
{
    for (auto& slot : slots)
        if (slot.used.load())
            ::unlink (slot.path);
    ::raise (signal);   // the action is back at the default (SA_RESETHAND); delivered when the handler returns
}

inline void install()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    action.sa_flags = static_cast<int> (SA_RESETHAND);
    sigemptyset (&action.sa_mask);
    for (const int signal : signals)
        sigaddset (&action.sa_mask, signal);
    for (const int signal : signals)
        ::sigaction (signal, &action, nullptr);
}

// A slot for `file`, or -1 when all are taken (the tools write a few files at once, never more).
inline int add (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < static_cast<int> (std::size (slots)); ++i)
        if (! slots[i].used.load())
        {
            std::memcpy (slots[i].path, path.c_str(), path.size() + 1);
            slots[i].used.store (true);
            return i;
        }
    return -1;
}

inline void remove (int slot)
{
    if (slot >= 0)
        slots[slot].used.store (false);
}

// From here on the run finishes: an interruption is held off (and forgotten when the program ends), so that a
// run that has begun putting its files in place puts all of them there.
inline void holdOff()
{
    sigset_t set;
    sigemptyset (&set);
    for (const int signal : signals)
        sigaddset (&set, signal);
    ::pthread_sigmask (SIG_BLOCK, &set, nullptr);
}
} // namespace interruption

// Where writing `file` really goes: through a symbolic link, or a chain of them, to its target (which may not
// exist yet), so that the link stays a link.
inline juce::File writtenThrough (const juce::File& file)
{
    auto target = file;
    for (int hops = 0; hops < 40 && target.isSymbolicLink(); ++hops)
        target = target.getLinkedTarget();
    return target;
}

// The temporary file that takes the new contents of `destination` (followed through its links), removed unless
// commit() moves it into place. The replaced file's permissions stay as they were.
class ReplacementFile
{
public:
    explicit ReplacementFile (const juce::File& destination)
        : target (writtenThrough (destination)),
          temporary (unusedNameBeside (target)),
          slot (interruption::add (temporary))
    {
    }

    ~ReplacementFile()
    {
        if (! committed)
            temporary.deleteFile();
        interruption::remove (slot);
    }

    const juce::File& getFile() const { return temporary; }

    // Renames the complete temporary file over the target, in one step; false if the system refuses.
    bool commit()
    {
        struct stat replaced {};
        if (::stat (target.getFullPathName().toRawUTF8(), &replaced) == 0
            && ::chmod (temporary.getFullPathName().toRawUTF8(), replaced.st_mode & 07777) != 0)
            return false;
        committed = ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
        return committed;
    }

private:
    static juce::File unusedNameBeside (const juce::File& file)
    {
        for (;;)
        {
            const auto candidate = file.getSiblingFile (file.getFileNameWithoutExtension() + "_temp"
                                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                        + file.getFileExtension());
            if (! candidate.exists() && ! candidate.isSymbolicLink())
                return candidate;
        }
    }

    const juce::File target, temporary;
    const int slot;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (ReplacementFile)
};

// Writes `file` through a ReplacementFile: whether the whole of it was written and moved into place.
inline bool replaceWhole (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    ReplacementFile temporary (file);
    bool written = false;
    {
        juce::FileOutputStream stream (temporary.getFile());
        written = stream.openedOk() && write (stream);
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }
    return written && temporary.commit();
}
} // namespace tavone::tools
