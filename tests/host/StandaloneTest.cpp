#include "../../Source/presets/FactoryPresets.h"
#include "../support/ScratchFolder.h"
#include "../support/XDisplay.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
const juce::File standaloneProgram { TAVONE_STANDALONE_PROGRAM };

// The process that owns a window, as its toolkit announces it (0 if it does not).
long windowProcess (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                            &count, &remaining, &data) == Success && data != nullptr)
    {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = *reinterpret_cast<long*> (data);
        XFree (data);
    }
    return pid;
}

// The top-level window with this title that belongs to this process; other tests open windows of the same
// title at the same time. Their windows may vanish while they are asked for their names (the test-wide X error
// handler lets that pass): a vanished window is not the one sought.
Window findWindow (Display* display, const std::string& title, long pid)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XTextProperty name {};
        if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            if (std::string (reinterpret_cast<const char*> (name.value), name.nitems) == title && windowProcess (display, children[i]) == pid)
                found = children[i];
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// The program started through a shell that prints its process ID, then waits for it and writes how it ended
// into a file: the framework's child process reports a program killed by a signal as one that exited with 0.
// Whatever fails, the program does not outlive the test.
struct RunningProgram
{
    ~RunningProgram()
    {
        if (pid > 0 && process.isRunning())
            ::kill (static_cast<pid_t> (pid), SIGKILL);
    }

    // The shell's output ends with the ID (its own output goes to the status file from then on), so that the
    // ID can be read to the end.
    bool start (const juce::File& home)
    {
        if (! process.start (juce::StringArray { "sh", "-c", "HOME=\"$0\" \"$1\" >/dev/null 2>&1 & echo $!; exec >\"$2\"; wait $!; echo $?",
                                                 home.getFullPathName(), standaloneProgram.getFullPathName(),
                                                 statusFile.getFile().getFullPathName() },
                             juce::ChildProcess::wantStdOut))
            return false;
        pid = process.readAllProcessOutput().getLargeIntValue();
        return pid > 0;
    }

    // The program's exit status as the shell saw it (128 + the signal for one killed by a signal), once the
    // shell has ended.
    juce::String exitStatus() const { return statusFile.getFile().loadFileAsString().trim(); }

    juce::ChildProcess process;
    const juce::TemporaryFile statusFile;
    long pid = 0;
};

// What a window manager sends when the user closes a window.
void askToClose (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

// The standalone program on a machine without a sound card (the test machine): it opens its window with the
// editor in it, and quits cleanly when the window is closed. Its settings go to a home of its own.
TEST (Standalone, OpensItsWindowWithoutAnAudioDeviceAndQuitsWhenClosed)
{
    const std::unique_ptr<Display, int (*) (Display*)> connection (XOpenDisplay (nullptr), XCloseDisplay);
    auto* display = connection.get();
    ASSERT_NE (display, nullptr) << "needs an X display";

    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    RunningProgram program;
    ASSERT_TRUE (program.start (home.getFile()));
    const long pid = program.pid;

    // The program may replace its first window while it sets itself up (a new window style means a new window):
    // the window sought is the one that is viewable at the editor's size (650 x 487) plus its frame and title bar.
    Window window = 0;
    XWindowAttributes attributes {};
    const auto settled = [&]
    {
        window = findWindow (display, "WYV Tavone Bass", pid);
        return window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.width >= 649 && attributes.height >= 487;
    };
    ASSERT_TRUE (testsupport::waitUntil ([&] { return settled() || ! program.process.isRunning(); }));
    ASSERT_TRUE (program.process.isRunning()) << "the program ended before it showed its window";
    EXPECT_LE (attributes.width, 650 + 40);
    EXPECT_LE (attributes.height, 487 + 120);

    askToClose (display, window);
    EXPECT_TRUE (testsupport::waitUntil ([&]
    {
        if (! program.process.isRunning())
            return true;
        // A window that replaced the one asked is asked again.
        if (const auto current = findWindow (display, "WYV Tavone Bass", pid); current != 0 && current != window)
            askToClose (display, window = current);
        return false;
    }));
    EXPECT_EQ (program.exitStatus(), "0");
    home.getFile().deleteRecursively();
}

// The presets the program's Options menu offers, as it prints them: the factory presets installed in the system's
// data folders and where scripts/run puts them, in the factory's order with what each is for, then the player's;
// a damaged file is left out.
TEST (Standalone, ListsThePresetsOfItsFolders)
{
    const testsupport::ScratchFolder scratch ("tavone-standalone-presets");
    const auto made = scratch.runShell (testsupport::shellQuoted (TAVONE_PRESETS_PROGRAM) + " --states .");
    ASSERT_EQ (made.exitCode, 0) << made.err;
    const auto place = [&] (const char* preset, const char* path)
    {
        ASSERT_TRUE (scratch.file (path).getParentDirectory().createDirectory());
        ASSERT_TRUE (scratch.file (juce::String (preset) + ".state").copyFileTo (scratch.file (path)));
    };
    place ("Slap Pop", "system/wyv-tavone-bass/presets/Slap Pop.state");
    place ("Clean DI Glue", "home/.local/share/wyv-tavone-bass/factory-presets/Clean DI Glue.state");
    place ("Dub Low End", "home/.local/share/wyv-tavone-bass/presets/Sunday Growl.state");
    scratch.file ("home/.local/share/wyv-tavone-bass/presets/damaged.state").replaceWithText ("VC2!");

    const auto listed = scratch.runShell ("env -u XDG_DATA_HOME HOME=" + testsupport::shellQuoted (scratch.file ("home").getFullPathName())
                                          + " XDG_DATA_DIRS=" + testsupport::shellQuoted (scratch.file ("system").getFullPathName()) + " "
                                          + testsupport::shellQuoted (standaloneProgram.getFullPathName()) + " --list-presets");
    EXPECT_EQ (listed.exitCode, 0) << listed.err;
    const auto description = [] (const char* name) { return juce::String (tavone::presets::findFactoryPreset (name)->description); };
    EXPECT_EQ (listed.out, "factory\tClean DI Glue\t" + description ("Clean DI Glue") + "\nfactory\tSlap Pop\t" + description ("Slap Pop")
                               + "\nown\tSunday Growl\n");
}
} // namespace

namespace
{
// The program run through the shell with a time limit, so that a program that hangs fails the test instead of
// holding it: `environment` goes before it (variables to set or, with env -u, to drop).
testsupport::CommandResult runProgram (const testsupport::ScratchFolder& scratch, const juce::String& environment, const juce::String& arguments)
{
    return scratch.runShell ("timeout 60 env " + environment + " HOME=" + testsupport::shellQuoted (scratch.file ("home").getFullPathName())
                             + " XDG_DATA_HOME=" + testsupport::shellQuoted (scratch.file ("home/data").getFullPathName())
                             + " XDG_DATA_DIRS=" + testsupport::shellQuoted (scratch.file ("none").getFullPathName()) + " "
                             + testsupport::shellQuoted (standaloneProgram.getFullPathName()) + " " + arguments);
}
} // namespace

// --help and --version answer and end, with a display or without; without a display and without them, the program
// says in one line that it has nowhere to show its window, and ends with status 1 at once.
TEST (Standalone, AnswersHelpAndVersionAndSaysWhenThereIsNoDisplay)
{
    const testsupport::ScratchFolder scratch ("tavone-standalone-command-line");
    for (const char* display : { "", "-u DISPLAY" })
    {
        SCOPED_TRACE (*display == 0 ? "with a display" : "without a display");
        const auto help = runProgram (scratch, display, "--help");
        EXPECT_EQ (help.exitCode, 0) << help.err;
        EXPECT_TRUE (help.out.startsWith ("usage: wyv-tavone-bass [--list-presets | --help | --version]\n")) << help.out;
        EXPECT_TRUE (help.out.contains ("  --version ")) << help.out;

        const auto version = runProgram (scratch, display, "--version");
        EXPECT_EQ (version.exitCode, 0) << version.err;
        EXPECT_EQ (version.out, "wyv-tavone-bass " TAVONE_PROJECT_VERSION "\n");
    }

    const auto headless = runProgram (scratch, "-u DISPLAY", "");
    EXPECT_EQ (headless.exitCode, 1);
    EXPECT_EQ (headless.err, "wyv-tavone-bass: no display to open the window on (is DISPLAY set?); see --help\n");

    // No preset anywhere: nothing listed, and a word on stderr that none were found, and where.
    const auto none = runProgram (scratch, "", "--list-presets");
    EXPECT_EQ (none.exitCode, 0);
    EXPECT_EQ (none.out, "");
    EXPECT_TRUE (none.err.startsWith ("wyv-tavone-bass: no presets found in ")) << none.err;
    EXPECT_TRUE (none.err.contains (scratch.file ("home/data/wyv-tavone-bass/presets").getFullPathName())) << none.err;
}
