// A bare X server (Xvfb without a window manager) lacks the window-manager atoms that JUCE 7
// looks up with "only if exists"; its windows then fail on the first state query. Interning
// them before JUCE connects, and keeping this connection open so the server does not reset,
// lets the dialogs open under xvfb-run.
//
// Test processes running in parallel share one X server, and a window of another process can
// vanish between JUCE listing it and asking about it; Xlib's default handler would end this
// process for that. Protocol errors are printed and ignored instead.

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
    int ignoreProtocolError (Display*, XErrorEvent* e)
    {
        std::fprintf (stderr, "X protocol error %d (request %d) ignored\n", (int) e->error_code, (int) e->request_code);
        return 0;
    }

    struct InternWindowManagerAtoms
    {
        InternWindowManagerAtoms()
        {
            XSetErrorHandler (ignoreProtocolError);

            if (std::getenv ("DISPLAY") == nullptr || (display = XOpenDisplay (nullptr)) == nullptr)
                return;

            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_NORMAL",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS", "_NET_WM_NAME", "UTF8_STRING",
                                "_MOTIF_WM_HINTS", "_NET_WM_ICON", "_NET_SUPPORTED", "_NET_WORKAREA",
                                "_NET_CURRENT_DESKTOP", "_NET_ACTIVE_WINDOW", "_NET_WM_STATE_FULLSCREEN" })
                XInternAtom (display, name, False);
            XSync (display, False);
        }

        Display* display = nullptr;   // left open for the life of the process
    } internWindowManagerAtoms;
}
