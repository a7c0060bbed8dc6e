/*
 * Keeps tests going on an X display whose windows come and go. The waits poll a condition and step
 * the framework's message loop in between, so windows, timers and repaints move on while the
 * calling test blocks. The error handler works apart from them, through process-wide state, and
 * hands on the errors it does not forgive.
 */
#include "XDisplay.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <thread>

namespace juce::detail
{
// The framework's step of its own message loop on this platform (what its modal loops call).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace testsupport
{
namespace
{
XErrorHandler xlibHandler = nullptr;

int forgiveVanishedWindows (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
    {
        std::fprintf (stderr, "X error ignored: window 0x%lx has gone (request %d)\n", error->resourceid,
                      static_cast<int> (error->request_code));
        return 0;
    }
    return xlibHandler != nullptr ? xlibHandler (display, error) : 0;
}
} // namespace

void installForgivingXErrorHandler()
{
    // The static local runs this once. A second XSetErrorHandler would return
    // forgiveVanishedWindows itself, and handing an error on would then recurse without end.
    static const bool installed = []
    {
        xlibHandler = XSetErrorHandler (forgiveVanishedWindows);
        return true;
    }();
    (void) installed;
}

bool waitUntil (const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + asyncDeadline;
    while (! condition())
    {
        // Looked at after the condition has failed, so a condition that already holds succeeds
        // without dispatching anything.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
            ;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

void runMessageLoopFor (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
            ;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

bool waitUntilViewable (juce::Component& topLevel)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const bool viewable = waitUntil ([&]
    {
        auto* peer = topLevel.getPeer();
        XWindowAttributes attributes {};
        // The null test comes first: a component that is not on the desktop has no peer to ask for
        // a handle.
        return peer != nullptr
            && XGetWindowAttributes (display, reinterpret_cast<Window> (peer->getNativeHandle()), &attributes) != 0
            && attributes.map_state == IsViewable;
    });
    XCloseDisplay (display);
    return viewable;
}
} // namespace testsupport
