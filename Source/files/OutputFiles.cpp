/*
 * Each PendingFile opens a temporary beside its resolved target and writes through a
 * CheckedStream, whose first error sticks and becomes the result of status(), finish() and
 * commit(). finish() flushes, syncs and closes; commit() calls it, carries over owner and mode,
 * and renames. OutputBatch owns several PendingFiles and runs those two steps as separate passes.
 * A temporary's path also sits in a process-wide slot table, shared with the signal handler, until
 * its PendingFile is destroyed. whyNotWritable() and writeProtection() are for the caller to ask
 * beforehand; PendingFile does not call them.
 */
#include "OutputFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavone::files
{
namespace
{
// The longest name a file may have on the file systems the product meets, in bytes.
constexpr int longestFileName = NAME_MAX;
// Writes reach the system in pieces this large (the audio writers hand over a few kilobytes at a time).
constexpr size_t streamBufferBytes = 1 << 16;

// The pointer belongs to the string inside `file` and lasts only as long as that object. A
// temporary File passed in lives to the end of the full expression, which covers one system call.
const char* path (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

juce::Result failure (int error)
{
    return juce::Result::fail (describeWriteError (error));
}

// "take.wav" -> "take.wav.3fa9c2d1.tmp", shortened from the end of the name where that would pass the longest
// name a file may have.
juce::String temporaryName (const juce::File& file)
{
    const auto suffix = "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".tmp";
    auto name = file.getFileName();
    // The suffix takes 13 bytes, so with a limit of 255 the name keeps at most 242. Dropping whole
    // characters while counting bytes keeps a multi-byte character from being cut in half.
    while (name.getNumBytesAsUTF8() + suffix.getNumBytesAsUTF8() > static_cast<size_t> (longestFileName))
        name = name.dropLastCharacters (1);
    return name + suffix;
}
} // namespace

juce::String describeWriteError (int error)
{
    switch (error)
    {
        case ENOSPC:
            return "the disk is full";
        case EDQUOT:
            return "the disk quota is used up";
        case EFBIG:
        {
            // Passing RLIMIT_FSIZE and passing the file system's own maximum both give EFBIG; a
            // finite limit is taken as the cause. The limit shows up as an error because install()
            // ignores SIGXFSZ, whose default action would end the program first.
            rlimit limit {};
            if (::getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
                return "the file would pass this system's limit of " + juce::String (static_cast<juce::int64> (limit.rlim_cur))
                     + " bytes on a file's size";
            return "the file would be larger than the disk's file system allows";
        }
        case EROFS:
            return "the disk is read-only";
        case EIO:
            return "the disk reported an input/output error";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENAMETOOLONG:
            return "the name is too long";
        default:
            return juce::String::fromUTF8 (std::strerror (error));
    }
}

juce::File writtenThrough (const juce::File& file)
{
    auto target = file;
    // The bound of 40 hops ends a loop of links too; the result is then still a link.
    for (int hops = 0; hops < 40 && target.isSymbolicLink(); ++hops)
        target = target.getLinkedTarget();
    return target;
}

juce::String whyNotWritable (const juce::File& file)
{
    // A name that stands for an open file (/dev/stdout, /proc/self/fd/1) has no folder to put a new file in.
    auto hop = file;
    for (int hops = 0; hops < 40 && hop.isSymbolicLink(); ++hops, hop = hop.getLinkedTarget())
        if (const auto linked = hop.getLinkedTarget().getFullPathName(); linked.startsWith ("/proc/") || linked.startsWith ("/dev/fd/"))
            return "it stands for a file the program has open (such as its standard output), not a file in a folder";

    const auto target = writtenThrough (file);
    struct stat status {};
    // When both calls fail the type checks are skipped, since a destination that does not exist
    // yet is allowed and its folder decides.
    if (::stat (path (file), &status) == 0 || ::stat (path (target), &status) == 0)
    {
        if (S_ISDIR (status.st_mode))
            return "it is a directory";
        if (S_ISCHR (status.st_mode) || S_ISBLK (status.st_mode))
            return "it is a device, not a regular file";
        if (S_ISFIFO (status.st_mode))
            return "it is a pipe (FIFO), not a regular file";
        if (S_ISSOCK (status.st_mode))
            return "it is a socket, not a regular file";
        if (! S_ISREG (status.st_mode))
            return "it is not a regular file";
    }

    const auto folder = target.getParentDirectory();
    if (::stat (path (folder), &status) != 0 || ! S_ISDIR (status.st_mode))
        return "its folder does not exist";
    // Creating and renaming entries takes write and search permission on the folder. The old
    // file's own mode plays no part here; writeProtection() looks at that.
    if (::access (path (folder), W_OK | X_OK) != 0)
        return errno == EROFS ? "its folder is on a read-only disk" : "its folder is write-protected";
    if (target.getFileName().getNumBytesAsUTF8() > static_cast<size_t> (longestFileName))
        return "its name is longer than " + juce::String (longestFileName) + " bytes";
    return {};
}

Protection writeProtection (const juce::File& file)
{
    const bool root = ::geteuid() == 0;
    const auto target = writtenThrough (file);
    struct stat status {};
    // access() lets root through whatever the write bits say, so for root the bits are read
    // directly: 0444 & 0222 is 0 and counts as protected, 0644 & 0222 is 0200 and does not.
    if (::stat (path (target), &status) == 0 && S_ISREG (status.st_mode)
        && ((::access (path (target), W_OK) != 0 && errno != EROFS) || (root && (status.st_mode & 0222) == 0)))
        return Protection::file;
    // Only root gets this answer; for other users whyNotWritable() already refuses a folder they
    // may not write to.
    if (root && ::stat (path (target.getParentDirectory()), &status) == 0 && (status.st_mode & 0222) == 0)
        return Protection::folder;
    return Protection::none;
}

//==============================================================================
namespace interruption
{
namespace
{
// One path in static memory, because a signal handler must not allocate or take locks. `path`
// means something only while `used` is true.
struct Slot
{
    std::atomic<bool> used { false };
    char path[PATH_MAX] {};
};
Slot slots[64];

// Runs in signal context, so it keeps to atomic loads, unlink() and raise(). For a temporary
// already renamed or removed, unlink() merely fails.
void removeTemporariesAndEnd (int signal)
{
    for (auto& slot : slots)
        if (slot.used.load())
            ::unlink (slot.path);
    // The action is back at the default (SA_RESETHAND): the signal is delivered again when the handler returns,
    // and ends the program as it would have, so that a shell sees how it ended (status 128 + the signal).
    ::raise (signal);
}

// A slot for the temporary file at `fullPath`, or -1 when none is free.
int add (const juce::String& fullPath)
{
    const auto bytes = fullPath.toStdString();
    // The terminating zero must fit as well, so a path of exactly PATH_MAX bytes is already too
    // long.
    if (bytes.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < static_cast<int> (std::size (slots)); ++i)
        if (! slots[i].used.load())
        {
            // The path is complete before `used` turns true; in the other order the handler could
            // unlink a half-copied name.
            std::memcpy (slots[i].path, bytes.c_str(), bytes.size() + 1);
            slots[i].used.store (true);
            return i;
        }
    return -1;
}

// A slot of -1, from a failed add() or a file never created, is passed over.
void remove (int slot)
{
    if (slot >= 0)
        slots[slot].used.store (false);
}

// The signals install() handles.
const std::vector<int>& handledSignals()
{
    static const std::vector<int> signals = []
    {
        std::vector<int> list { SIGHUP,  SIGINT,    SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS, SIGFPE,
                                SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,     SIGPWR,  SIGSYS };
        // The real-time range is added in a loop because its bounds are not compile-time constants
        // in glibc.
        for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime)
            list.push_back (realTime);
        return list;
    }();
    return signals;
}

sigset_t handledSet()
{
    sigset_t set;
    sigemptyset (&set);
    for (const int signal : handledSignals())
        sigaddset (&set, signal);
    return set;
}
} // namespace

void install()
{
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    action.sa_flags = static_cast<int> (SA_RESETHAND);
    // The handled signals are blocked while the handler runs, so none of them interrupts it, and
    // the one it raises stays pending until it returns.
    action.sa_mask = handledSet();
    for (const int signal : handledSignals())
        ::sigaction (signal, &action, nullptr);
    std::signal (SIGXFSZ, SIG_IGN);
}

void holdOff()
{
    // The mask belongs to the calling thread, and threads it starts later inherit it.
    const auto set = handledSet();
    ::pthread_sigmask (SIG_BLOCK, &set, nullptr);
}
} // namespace interruption

//==============================================================================
// A file descriptor's stream that checks every write: a short write is carried on until the system says why it
// stops (a full disk, a size limit), and the first error is kept.
class PendingFile::CheckedStream final : public juce::OutputStream
{
public:
    explicit CheckedStream (int descriptor) : fd (descriptor) {}

    ~CheckedStream() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (error != 0)
            return false;
        // With 65000 bytes buffered and 1000 arriving, 66000 passes 65536, so the buffer goes out
        // first and the new bytes start an empty one.
        if (buffered + numBytes > buffer.size() && ! writeBuffer())
            return false;
        // A block this large goes straight to the system. The buffer is empty by now, so the order
        // of the bytes is kept.
        if (numBytes >= buffer.size())
            return writeAll (static_cast<const char*> (data), numBytes);
        std::memcpy (buffer.data() + buffered, data, numBytes);
        buffered += numBytes;
        return true;
    }

    void flush() override { writeBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        // The buffered bytes belong at the old position, so they are written before the seek.
        if (! writeBuffer())
            return false;
        if (::lseek (fd, static_cast<off_t> (newPosition), SEEK_SET) < 0)
            return fail (errno);
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position + static_cast<juce::int64> (buffered); }

    // Writes out the buffer, has the disk hold everything and closes: the first error met, or 0.
    int close()
    {
        writeBuffer();
        // EINVAL means this kind of descriptor cannot be synced, which does not count as a
        // failure.
        if (error == 0 && ::fsync (fd) != 0 && errno != EINVAL)
            fail (errno);
        // On Linux the descriptor is released even when close() reports EINTR, so that is neither
        // retried nor kept as an error. The -1 below stops the destructor from closing again.
        if (::close (fd) != 0 && errno != EINTR && error == 0)
            fail (errno);
        fd = -1;
        return error;
    }

    int error = 0;

private:
    bool fail (int reason)
    {
        if (error == 0)
            error = reason;
        return false;
    }

    bool writeBuffer()
    {
        // The count is cleared even when the write fails, so the same bytes are never sent twice.
        const auto count = std::exchange (buffered, size_t { 0 });
        return error == 0 && writeAll (buffer.data(), count);
    }

    bool writeAll (const char* bytes, size_t count)
    {
        while (count > 0)
        {
            // write() may take less than asked: 4096 of 10000 bytes leaves 5904 for the next turn.
            // An interrupted call is repeated, while a result of 0 becomes EIO so that the loop
            // cannot spin without progress.
            const auto written = ::write (fd, bytes, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return fail (written < 0 ? errno : EIO);
            bytes += written;
            count -= static_cast<size_t> (written);
            position += written;
        }
        return true;
    }

    int fd;
    juce::int64 position = 0;
    std::vector<char> buffer = std::vector<char> (streamBufferBytes);
    size_t buffered = 0;
};

//==============================================================================
namespace
{
// Creates a file of a name not yet taken beside `target`; its descriptor, or -1 with errno set.
int createBeside (const juce::File& target, juce::File& created)
{
    for (;;)
    {
        // O_EXCL refuses an existing file with EEXIST, and the loop then draws another name; other
        // errors return at once. Staying in the target's folder lets the later rename() work
        // within one file system.
        created = target.getSiblingFile (temporaryName (target));
        const int fd = ::open (path (created), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
}
} // namespace

PendingFile::PendingFile (const juce::File& destinationFile)
    : destination (destinationFile), target (writtenThrough (destinationFile))
{
    const int fd = createBeside (target, temporary);
    // errno is saved before the allocation below can overwrite it. A failed open is not thrown but
    // stored in the stream, so callers learn of it from status().
    const int error = fd < 0 ? errno : 0;
    file = std::make_unique<CheckedStream> (fd);
    file->error = error;
    created = fd >= 0;
    // A slot is held until destruction, even after commit(), so at most 64 files can be registered
    // at once. The next one fails with EMFILE, as does one whose path is too long for a slot.
    if (created && (slot = interruption::add (temporary.getFullPathName())) < 0)
        file->error = EMFILE;
}

PendingFile::~PendingFile()
{
    // The slot is released last, so a signal arriving before the unlink still finds the path.
    file.reset();
    if (created && ! committed)
        ::unlink (path (temporary));
    interruption::remove (slot);
}

juce::OutputStream& PendingFile::stream()
{
    return *file;
}

juce::Result PendingFile::status() const
{
    return file->error == 0 ? juce::Result::ok() : failure (file->error);
}

juce::Result PendingFile::finish()
{
    // A second close() would sync descriptor -1 and record a false error, hence the `finished`
    // flag. After an earlier error the descriptor stays open until the destructor.
    if (! finished && file->error == 0)
        file->close();
    finished = true;
    return status();
}

juce::Result PendingFile::commit()
{
    if (const auto result = finish(); result.failed())
        return result;
    if (committed)
        return juce::Result::ok();

    // The owner before the permissions: a change of owner clears the set-user and set-group bits. Only root may
    // give a file to another user; anyone else keeps the group where they belong to it, and becomes the owner.
    struct stat replaced {};
    // With no old file to copy from, the temporary keeps the mode it was created with, 0666 less
    // the umask.
    if (::stat (path (target), &replaced) == 0 && S_ISREG (replaced.st_mode))
    {
        if (::chown (path (temporary), replaced.st_uid, replaced.st_gid) != 0)
        {
            [[maybe_unused]] const int groupKept = ::chown (path (temporary), static_cast<uid_t> (-1), replaced.st_gid);
        }
        // The mask drops the file type bits: 0100644 becomes 0644.
        if (::chmod (path (temporary), replaced.st_mode & 07777) != 0)
            return failure (errno);
    }
    // Until this succeeds the old file is untouched, and an earlier return leaves the temporary
    // for the destructor to remove.
    if (::rename (path (temporary), path (target)) != 0)
        return failure (errno);
    committed = true;

    // The new name itself reaches the disk too.
    if (const int folder = ::open (path (target.getParentDirectory()), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return juce::Result::ok();
}

//==============================================================================
PendingFile& OutputBatch::begin (const juce::File& destination)
{
    // The files are held by pointer so that the returned reference stays valid when the vector
    // grows.
    files.push_back (std::make_unique<PendingFile> (destination));
    return *files.back();
}

juce::Result OutputBatch::write (const juce::File& destination, const std::function<bool (juce::OutputStream&)>& contents)
{
    auto& file = begin (destination);
    if (const auto opened = file.status(); opened.failed())
        return opened;
    // finish() runs even when `contents` returns false, so a system error is reported in
    // preference to the general phrase. A false alone leaves no error in the file, so the caller
    // must stop here, as replaceWhole() does, and not go on to commitAll().
    const bool made = contents (file.stream());
    if (const auto result = file.finish(); result.failed())
        return result;
    return made ? juce::Result::ok() : juce::Result::fail ("its contents could not be made");
}

juce::Result OutputBatch::commitAll (juce::File* failedFile)
{
    const auto failed = [failedFile] (const PendingFile& file, const juce::Result& result)
    {
        if (failedFile != nullptr)
            *failedFile = file.getDestination();
        return result;
    };
    // This pass must end before the next begins: a full disk found in the last file then stops the
    // run before the first rename.
    for (auto& file : files)
        if (const auto result = file->finish(); result.failed())
            return failed (*file, result);
    for (auto& file : files)
        if (const auto result = file->commit(); result.failed())
            return failed (*file, result);
    return juce::Result::ok();
}

juce::Result replaceWhole (const juce::File& destination, const std::function<bool (juce::OutputStream&)>& contents)
{
    OutputBatch batch;
    // Returning here destroys the batch, which removes the temporary.
    if (const auto written = batch.write (destination, contents); written.failed())
        return written;
    return batch.commitAll();
}
} // namespace tavone::files
