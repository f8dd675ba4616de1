#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace olvex::test
{

/** An Xvfb server of the test's own, so keys typed into it reach no other test's windows. */
class OwnXServer
{
public:
    OwnXServer();
    ~OwnXServer();

    /** ":N", empty when the server did not start. */
    const std::string& name() const noexcept { return displayName; }

private:
    std::string displayName;
    pid_t pid = -1;
};

/** Another X client with a window that holds the keyboard focus, typing through XTest. */
class FocusedClient
{
public:
    explicit FocusedClient (const std::string& displayName);
    ~FocusedClient();

    bool isConnected() const noexcept;
    /** Presses (down) or releases a key named by its X key symbol name ("Control_L", "F5"). */
    void type (const char* keySymbolName, bool down);
    /** Whether the window received a key press since the last call. */
    bool windowReceivedKeyPress();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace olvex::test
