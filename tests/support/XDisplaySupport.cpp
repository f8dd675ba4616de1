// Test processes run in parallel on one Xvfb without a window manager.
//
// It lacks the window-manager atoms JUCE looks up "only if exists";
// its windows then fail with BadAtom on the first state query. Interning them before JUCE
// connects lets real windows (alerts, document windows) open under xvfb-run.

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace olvex::test
{

namespace
{
    // A window of another process can vanish between JUCE listing it and asking about it; Xlib's
    // default handler would end this process for that. Protocol errors are printed and ignored.
    int ignoreProtocolError (Display*, XErrorEvent* e)
    {
        std::fprintf (stderr, "X protocol error %d (request %d) ignored\n", (int) e->error_code, (int) e->request_code);
        return 0;
    }
}

void prepareTestDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    XSetErrorHandler (ignoreProtocolError);
    // The connection stays open for the life of the process: a server with no clients left may
    // reset and forget the atoms.
    static Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_FULLSCREEN",
                        "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_FRAME_EXTENTS",
                        "_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_ACTIVE_WINDOW", "_NET_SUPPORTED",
                        "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                        "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE",
                        "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
                        "_NET_WM_PID", "_NET_WM_ICON", "_NET_WM_NAME", "UTF8_STRING" })
        XInternAtom (display, name, False);
    XSync (display, False);
}

} // namespace olvex::test
