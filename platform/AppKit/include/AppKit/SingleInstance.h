// One running instance per user, which the application framework does not give on Linux. The
// first start holds a lock file in the user's runtime folder and listens on a local socket beside
// it (mode 0600); a later start connects, which asks the first to come forward, and ends. Both
// sides check that the other end belongs to the same user, and nothing the peer sends is read.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace olvex::appkit
{

class SingleInstance
{
public:
    enum class Claim
    {
        first,       // this process holds the name and listens
        forwarded,   // another instance holds it and was asked to come forward
        unreachable  // another instance holds it but did not answer
    };

    /** Claims `name` ("<name>.lock" and "<name>.socket" in $XDG_RUNTIME_DIR, or in a private
        folder /tmp/<name>-<uid> without one). Blocks at most about two seconds, only while
        another instance is starting. */
    explicit SingleInstance (const std::string& name);
    ~SingleInstance(); // stops listening (the thread ends by itself) and releases the lock

    SingleInstance (const SingleInstance&) = delete;
    SingleInstance& operator= (const SingleInstance&) = delete;

    Claim claim() const { return result; }

    /** Runs on the message thread after another start asked this instance to come forward;
        requests arriving while one is pending are merged. */
    void setActivationHandler (std::function<void()> handler);

    /** Where the lock and socket of `name` live. */
    static std::string runtimeFolder (const std::string& name);

private:
    struct Listener;
    Claim result = Claim::unreachable;
    int lockFd = -1;
    std::unique_ptr<Listener> listener;
};

} // namespace olvex::appkit
