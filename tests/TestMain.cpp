#include "support/Sanitizers.h"
#include "support/XDisplay.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#if TAVONE_TESTS_UNDER_SANITIZER
 #include <sanitizer/common_interface_defs.h>
#endif

namespace
{
// A desktop's window manager announces these atoms; JUCE's windows use them only if they exist, and set some
// of them regardless. The virtual display the tests run on has no window manager, so they are made here. The
// connection stays open: a display server forgets its atoms when its last client leaves.
void announceWindowManagerAtoms()
{
    static auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_MOVERESIZE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS",
                              "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
        XInternAtom (display, name, False);
    XFlush (display);
}

// Where the framework's assertions are compiled in (the sanitizer builds log them), a failed one ends the test
// process as a sanitizer report does, with its place and the stack. Anything else the framework logs goes to
// stderr as it would without this logger.
class FailOnAssertion final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (message.startsWith ("JUCE Assertion failure"))
        {
           #if TAVONE_TESTS_UNDER_SANITIZER
            __sanitizer_print_stack_trace();   // with function names and lines
           #else
            std::fprintf (stderr, "%s", juce::SystemStats::getStackBacktrace().toRawUTF8());
           #endif
            std::abort();
        }
    }
};
} // namespace

// The processor's parameter tree and the editor need JUCE's message manager, as in a host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testsupport::installForgivingXErrorHandler();
    // Never destroyed: the framework's leak check reports through it after main returns.
    juce::Logger::setCurrentLogger (new FailOnAssertion());
    announceWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
