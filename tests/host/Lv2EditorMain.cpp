// The LV2 editor test's program sets up Xlib as a host application does, and as JUCE does only in
// a JUCEApplication, which this program is not:
// - Xlib is made safe for threads before anything uses it: the module's own copy of JUCE runs
//   its message thread beside the host's;
// - the program goes on after an X error. Without a window manager JUCE asks for the WM_STATE
//   property, whose atom does not exist yet; Xlib's default handler would end the program there.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
int reportXError (Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error (ignored): %s, request %d\n", text, (int)event->request_code);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    XInitThreads();
    XSetErrorHandler (reportXError);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
