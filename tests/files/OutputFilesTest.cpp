// The all-or-nothing writer on real files: what a replaced file keeps, what a failure leaves, and the targets it
// refuses.
#include "files/OutputFiles.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using namespace tavone::files;

// A test's own folder. names lists what lies in it, hidden files included, so comparing the full
// list also proves that no temporary file was left behind.
struct Scratch : testsupport::ScratchFolder
{
    Scratch() : ScratchFolder ("tavone-output-files-test") {}

    juce::StringArray names() const
    {
        juce::StringArray list;
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            list.add (file.getFileName());
        list.sort (false);
        return list;
    }
};

// Makes the kind of function the writer calls for a file's contents. The string is captured by
// value, so the function may outlive its argument; a result of false would mean that the contents
// could not be made.
std::function<bool (juce::OutputStream&)> text (const juce::String& contents)
{
    return [contents] (juce::OutputStream& out) { return out.writeText (contents, false, false, nullptr); };
}

// stat follows symbolic links, so a link reports its target. If the call fails, the zeroed
// structure comes back, whose mode matches no file type.
struct stat statusOf (const juce::File& file)
{
    struct stat status {};
    ::stat (file.getFullPathName().toRawUTF8(), &status);
    return status;
}
} // namespace

TEST (OutputFiles, NothingIsInPlaceUntilEveryFileIsWhole)
{
    Scratch scratch;
    scratch.file ("first.txt").replaceWithText ("old first");
    {
        // The inner scope ends the batch before the folder is listed: its destructor must drop
        // what the two finished writes had prepared.
        OutputBatch batch;
        EXPECT_TRUE (batch.write (scratch.file ("first.txt"), text ("new first")).wasOk());
        EXPECT_TRUE (batch.write (scratch.file ("second.txt"), text ("new second")).wasOk());
        const auto third = batch.write (scratch.file ("third.txt"), [] (juce::OutputStream&) { return false; });
        EXPECT_EQ (third.getErrorMessage(), "its contents could not be made");
        // The run gives up here: the batch goes without a commit.
        EXPECT_EQ (scratch.file ("first.txt").loadFileAsString(), "old first");
    }
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "first.txt" }));
    EXPECT_EQ (scratch.file ("first.txt").loadFileAsString(), "old first");

    OutputBatch batch;
    ASSERT_TRUE (batch.write (scratch.file ("first.txt"), text ("new first")).wasOk());
    // begin is the second way in: the caller writes to the stream itself, and the batch holds the
    // file back until commitAll puts it in place with the rest.
    auto& streamed = batch.begin (scratch.file ("second.txt"));
    streamed.stream().writeText ("streamed", false, false, nullptr);
    EXPECT_FALSE (scratch.file ("second.txt").exists());
    ASSERT_TRUE (batch.commitAll().wasOk());
    EXPECT_EQ (scratch.file ("first.txt").loadFileAsString(), "new first");
    EXPECT_EQ (scratch.file ("second.txt").loadFileAsString(), "streamed");
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "first.txt", "second.txt" }));
}

// A size limit cuts a write short: the stream carries on until the system says why, and the reason is the
// limit, not a file that looks whole.
TEST (OutputFiles, AWriteCutShortByTheSystemIsAFailureThatSaysWhy)
{
    Scratch scratch;
    constexpr rlim_t limit = 100000;
    // Passing the size limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that can be reported.
    const auto previous = std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    // Only the soft limit drops. The hard limit stays, so a process without privileges can raise
    // the soft one back afterwards.
    lowered.rlim_cur = limit;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &lowered), 0);

    juce::Result result = juce::Result::ok();
    {
        OutputBatch batch;
        // 3,000 bytes at a time, as an audio writer hands them over: the limit falls inside one of them.
        result = batch.write (scratch.file ("big.bin"), [] (juce::OutputStream& out)
        {
            const std::vector<char> block (3000, 'x');
            // Fifty blocks make 150000 bytes. The 33rd ends at 99000, so the 34th has room for
            // only 1000 of its 3000.
            for (int i = 0; i < 50; ++i)
                if (! out.write (block.data(), block.size()))
                    return false;
            return true;
        });
        if (result.wasOk())
            result = batch.commitAll();
    }
    // The limit holds for the whole process and would reach later tests, so it is restored before
    // the results are checked.
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &saved), 0);
    std::signal (SIGXFSZ, previous);

    EXPECT_EQ (result.getErrorMessage(), "the file would pass this system's limit of 100000 bytes on a file's size");
    EXPECT_EQ (scratch.names(), juce::StringArray());
}

// A replaced file keeps what a careful save keeps: its permissions, its owner (which root can keep), a symbolic
// link to it stays a link; another hard link keeps the old contents.
TEST (OutputFiles, AReplacedFileKeepsItsPermissionsOwnerAndLinks)
{
    Scratch scratch;
    const auto target = scratch.file ("take.wav");
    target.replaceWithText ("old");
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_TRUE (target.createSymbolicLink (scratch.file ("link.wav"), false));
    // A hard link is a second name for the same file on disk. It keeps the old contents only if
    // the new ones go into a new file that takes over the target's name; writing in place would
    // change both.
    ASSERT_EQ (::link (target.getFullPathName().toRawUTF8(), scratch.file ("hard.wav").getFullPathName().toRawUTF8()), 0);
    // Giving a file to another owner takes root's rights, so ownership is tested only then.
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    if (root)
    {
        ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), nobody, nobody), 0);
    }

    ASSERT_TRUE (replaceWhole (scratch.file ("link.wav"), text ("new")).wasOk());

    EXPECT_TRUE (scratch.file ("link.wav").isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (scratch.file ("hard.wav").loadFileAsString(), "old");
    const auto status = statusOf (target);
    EXPECT_EQ (status.st_mode & 07777, 0640u);
    if (root)
    {
        EXPECT_EQ (status.st_uid, nobody);
        EXPECT_EQ (status.st_gid, nobody);
    }
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "hard.wav", "link.wav", "take.wav" }));
}

// A name as long as the system allows still gets its temporary file beside it.
TEST (OutputFiles, TheLongestNameCanBeWritten)
{
    Scratch scratch;
    // 251 letters and 4 bytes of extension make 255 bytes, the longest name allowed. A temporary
    // name made by adding to it would be too long.
    const auto name = juce::String::repeatedString ("a", 251) + ".wav";
    ASSERT_TRUE (replaceWhole (scratch.file (name), text ("long")).wasOk());
    EXPECT_EQ (scratch.file (name).loadFileAsString(), "long");
    // Letters of two bytes each count as two.
    const auto wide = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 125) + ".wav";
    // 125 letters of two bytes and the extension make 254 bytes in only 129 characters.
    ASSERT_TRUE (replaceWhole (scratch.file (wide), text ("wide")).wasOk());
    EXPECT_EQ (scratch.names().size(), 2);
}

TEST (OutputFiles, TargetsThatAreNoRegularFileInAWritableFolderAreRefused)
{
    Scratch scratch;
    scratch.file ("folder").createDirectory();
    ASSERT_EQ (::mkfifo (scratch.file ("fifo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (scratch.file ("fifo").createSymbolicLink (scratch.file ("link-to-fifo"), false));
    const int socketFd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto socketPath = scratch.file ("socket").getFullPathName().toStdString();
    // sun_path is a small fixed array. The strict comparison leaves a byte for the terminator that
    // strcpy adds.
    ASSERT_LT (socketPath.size(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.c_str());
    // bind is what creates the socket's entry in the folder.
    ASSERT_EQ (::bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    // Making a device node takes root's rights, so this case and its check further down run only
    // for root.
    if (::geteuid() == 0)
    {
        ASSERT_EQ (::mknod (scratch.file ("null").getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)), 0);
    }

    const std::pair<juce::File, juce::String> cases[] {
        { scratch.file ("folder"), "it is a directory" },
        { scratch.file ("fifo"), "it is a pipe (FIFO), not a regular file" },
        { scratch.file ("link-to-fifo"), "it is a pipe (FIFO), not a regular file" },
        { scratch.file ("socket"), "it is a socket, not a regular file" },
        { juce::File ("/dev/stdout"), "it stands for a file the program has open (such as its standard output), not a file in a folder" },
        { scratch.file ("no/such/folder/out.wav"), "its folder does not exist" },
        { scratch.file (juce::String::repeatedString ("b", 256)), "its name is longer than 255 bytes" },
        { scratch.file ("fine.wav"), "" },
    };
    // An empty reason means the target can be written, as for fine.wav, which need not exist yet.
    for (const auto& [file, expected] : cases)
        EXPECT_EQ (whyNotWritable (file), expected) << file.getFullPathName();
    if (::geteuid() == 0)
    {
        EXPECT_EQ (whyNotWritable (scratch.file ("null")), "it is a device, not a regular file");
    }
    ::close (socketFd);

    const auto fifo = statusOf (scratch.file ("fifo"));
    EXPECT_TRUE (S_ISFIFO (fifo.st_mode)) << "the pipe was replaced";
}

// Write protection as a user meets it: a file without write permission for this user, and for root, who passes
// every permission check, a file or folder with none for anyone.
TEST (OutputFiles, WriteProtectionHoldsForRootToo)
{
    Scratch scratch;
    const auto file = scratch.file ("kept.wav");
    file.replaceWithText ("keep");
    EXPECT_EQ (writeProtection (file), Protection::none);
    // No write bit for anyone, so the answer must be the same for the owner and for root.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_EQ (writeProtection (file), Protection::file);

    const auto folder = scratch.file ("shut");
    folder.createDirectory();
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    if (::geteuid() == 0)
    {
        // Root can write here all the same, so whyNotWritable gives no reason; writeProtection
        // goes by the missing permission and still reports the folder.
        EXPECT_EQ (writeProtection (folder.getChildFile ("new.wav")), Protection::folder);
        EXPECT_EQ (whyNotWritable (folder.getChildFile ("new.wav")), "");
    }
    else
    {
        EXPECT_EQ (whyNotWritable (folder.getChildFile ("new.wav")), "its folder is write-protected");
    }
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
}

TEST (OutputFiles, SystemErrorsAreSaidInWords)
{
    // The phrases are compared in full, so a new wording in describeWriteError has to be made here
    // too.
    EXPECT_EQ (describeWriteError (ENOSPC), "the disk is full");
    EXPECT_EQ (describeWriteError (EDQUOT), "the disk quota is used up");
    EXPECT_EQ (describeWriteError (EROFS), "the disk is read-only");
    EXPECT_EQ (describeWriteError (EIO), "the disk reported an input/output error");
}
