// The view scale tests' program on Linux sets up Xlib as a host application does: safe for
// threads before anything uses it (the module's copy of JUCE has threads of its own), and going
// on after an X error on the plug-in's connection, as hosts built on GTK or Qt do.
#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}
