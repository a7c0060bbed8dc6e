#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>

// The tests' side of the virtual X display: errors that a busy display makes normal, and waits for windows.
namespace testsupport
{
// How long anything asynchronous (a window mapped, a process gone) may take on a busy machine.
inline constexpr std::chrono::seconds asyncDeadline { 20 };

// Installs, once for the process, an X error handler that reports and ignores errors about windows that have
// gone away (another process's window may close between listing it and asking for its properties); any other
// error still ends the process as Xlib's own handler does.
void installForgivingXErrorHandler();

// Polls `condition` (running the message loop in between) until it holds or `asyncDeadline` has passed.
bool waitUntil (const std::function<bool()>& condition);

// Runs the framework's message loop for `milliseconds`: timers, deferred updates and repaints happen meanwhile.
void runMessageLoopFor (int milliseconds);

// Waits until the component's window is mapped and viewable on the display, so that input sent to it is not
// raced by the window's own creation.
bool waitUntilViewable (juce::Component& topLevel);

// Waits until a window of type `Window` is on the desktop (a dialog that the code under test opened) and gives it;
// nothing when none came before the deadline.
template <typename Window>
Window* waitForDesktopWindow()
{
    Window* found = nullptr;
    waitUntil ([&found]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<Window*> (desktop.getComponent (i)))
                found = window;
        return found != nullptr;
    });
    return found;
}
} // namespace testsupport
