#pragma once

// Xlib set up as a host application sets it up, for the test programs that host plug-in windows:
// - made safe for threads before anything uses it: the module's own copy of JUCE has threads of
//   its own beside the host's;
// - going on after an X error, reported on stderr: an error on the plug-in's connection is the
//   plug-in's to live with, as hosts built on GTK or Qt do (without a window manager JUCE asks for
//   the WM_STATE property, whose atom does not exist yet; Xlib's default handler would end the
//   program there).
#include <X11/Xlib.h>

#include <cstdio>

namespace tromvale::test
{
inline int reportXError (Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error (ignored): %s, request %d\n", text, (int)event->request_code);
    return 0;
}

// Before any other Xlib call.
inline void prepareXlibAsAHost()
{
    XInitThreads();
    XSetErrorHandler (reportXError);
}
} // namespace tromvale::test
