// Test processes running in parallel share one X server, and a window of another process can
// vanish between JUCE listing it and asking about it; Xlib's default handler would end this
// process for that. Protocol errors are printed and ignored instead.

#include <X11/Xlib.h>
#include <cstdio>

namespace
{
    int ignoreProtocolError (Display*, XErrorEvent* e)
    {
        std::fprintf (stderr, "X protocol error %d (request %d) ignored\n", (int) e->error_code, (int) e->request_code);
        return 0;
    }

    const auto installed = XSetErrorHandler (ignoreProtocolError);
}
