#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace
{
const juce::File standaloneProgram { TAVONE_STANDALONE_PROGRAM };

// A top-level window of the display, found by its title.
Window findWindow (Display* display, const char* title)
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
            if (std::string (reinterpret_cast<const char*> (name.value), name.nitems) == title)
                found = children[i];
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

// Whatever fails, the program does not outlive the test.
struct RunningProgram
{
    ~RunningProgram()
    {
        if (process.isRunning())
            process.kill();
    }

    juce::ChildProcess process;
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
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs an X display";

    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    RunningProgram running;
    auto& program = running.process;
    ASSERT_TRUE (program.start (juce::StringArray { "env", "HOME=" + home.getFile().getFullPathName(), standaloneProgram.getFullPathName() }));

    Window window = 0;
    for (int attempt = 0; attempt < 200 && window == 0 && program.isRunning(); ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        window = findWindow (display, "WYV Tavone Bass");
    }
    ASSERT_NE (window, 0u);

    // The editor (650 x 487) inside the program's frame and title bar.
    XWindowAttributes attributes {};
    for (int attempt = 0; attempt < 40 && attributes.width < 650; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        XGetWindowAttributes (display, window, &attributes);
    }
    EXPECT_GE (attributes.width, 649);
    EXPECT_LE (attributes.width, 650 + 40);
    EXPECT_GE (attributes.height, 487);
    EXPECT_LE (attributes.height, 487 + 120);

    askToClose (display, window);
    EXPECT_TRUE (program.waitForProcessToFinish (10000));
    EXPECT_EQ (program.getExitCode(), 0u);
    XCloseDisplay (display);
    home.getFile().deleteRecursively();
}
} // namespace
