/*
 * Runs a private Xvfb process and connects a client that takes its keyboard focus and fakes key
 * events. The server's constructor waits for the display number, which the client then needs to
 * connect. A failed start leaves the name empty, and a failed connection leaves the display null,
 * so check isConnected before typing or asking for key presses.
 */
#include "XServerSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace olvex::test
{

OwnXServer::OwnXServer()
{
    int fds[2];
    if (pipe (fds) != 0)
        return;
    const auto fd = std::to_string (fds[1]);
    pid = fork();
    if (pid == 0)
    {
        ::close (fds[0]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp", (char*) nullptr);
        // Reached only if exec fails. Plain exit would run the parent's exit handlers in the
        // child.
        _exit (127);
    }
    ::close (fds[1]);

    // Xvfb writes its display number once it accepts clients.
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    char c = 0;
    // Ends at the newline, after 15 seconds of silence, or at end of file if the child dies, which
    // works because the parent closed its own write end.
    while (pid > 0 && poll (&p, 1, 15000) > 0 && read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close (fds[0]);
    if (! number.empty())
        displayName = ":" + number;
}

OwnXServer::~OwnXServer()
{
    if (pid <= 0)
        return;
    kill (pid, SIGTERM);
    // Waits up to 500 times 10 ms, about 5 seconds, and reaps the child.
    for (int i = 0; i < 500 && waitpid (pid, nullptr, WNOHANG) == 0; ++i)
        usleep (10'000);
}

struct FocusedClient::Connection
{
    Display* display = nullptr;
    Window window = 0;
};

FocusedClient::FocusedClient (const std::string& displayName) : connection (std::make_unique<Connection>())
{
    auto* display = XOpenDisplay (displayName.c_str());
    if (display == nullptr)
        return;
    connection->display = display;
    connection->window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput (display, connection->window, KeyPressMask);
    XMapWindow (display, connection->window);
    XSync (display, False);
    // Only a viewable window can take the focus, so the mapping is synced first.
    XSetInputFocus (display, connection->window, RevertToParent, CurrentTime);
    XSync (display, False);
}

FocusedClient::~FocusedClient()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool FocusedClient::isConnected() const noexcept
{
    return connection->display != nullptr;
}

void FocusedClient::type (const char* keySymbolName, bool down)
{
    auto* display = connection->display;
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XStringToKeysym (keySymbolName)), down ? True : False, 0);
    XSync (display, False);
}

bool FocusedClient::windowReceivedKeyPress()
{
    XSync (connection->display, False);
    XEvent event;
    return XCheckWindowEvent (connection->display, connection->window, KeyPressMask, &event) == True;
}

} // namespace olvex::test
