// A private D-Bus session for one test (dbus-run-session's own daemon), and peers on it: the
// test's own connections, each on a thread of its own, so that the message thread serving the
// application's side stays free while a peer waits for an answer. A peer can serve a small
// status-item watcher.
#pragma once

#include "ChildProcess.h"

#include <JuceHeader.h>

#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

namespace olvex::test
{

/** Started by construction, DBUS_SESSION_BUS_ADDRESS pointing at it while it lives. */
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus (const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator= (const PrivateSessionBus&) = delete;

    std::string address; // empty when the session did not start

private:
    std::unique_ptr<Child> session;
    int inner = -1; // the session's own child, whose end ends the session
};

class BusPeer
{
public:
    enum class Role
    {
        client,
        watcher,      // owns org.kde.StatusNotifierWatcher and answers registrations
        silentWatcher // owns the name and leaves registrations unanswered
    };

    explicit BusPeer (const std::string& address, Role role = Role::client);
    ~BusPeer(); // leaves the bus: an unanswered call gets the bus's error
    BusPeer (const BusPeer&) = delete;
    BusPeer& operator= (const BusPeer&) = delete;

    bool ready() const { return isReady; }

    /** Runs fn with the peer's connection on the peer's thread; the future holds its result. */
    template <typename Result>
    std::future<Result> run (std::function<Result (sd_bus*)> fn)
    {
        auto task = std::make_shared<std::packaged_task<Result (sd_bus*)>> (std::move (fn));
        auto result = task->get_future();
        enqueue ([task] (sd_bus* bus) { (*task) (bus); });
        return result;
    }

    /** The names registered with this watcher so far, and the calls it left unanswered. */
    std::vector<std::string> registered() const;
    int unanswered() const;

    // The watcher's handler (a static trampoline in the source calls it).
    int registerItem (sd_bus_message* m);

private:
    void enqueue (std::function<void (sd_bus*)> job);
    void loop();

    Role role;
    sd_bus* bus = nullptr;
    sd_bus_slot* vtableSlot = nullptr;
    int wake = -1;
    bool isReady = false;
    bool stopping = false;
    mutable std::mutex lock;
    std::vector<std::function<void (sd_bus*)>> jobs;
    std::vector<std::string> names;
    std::vector<sd_bus_message*> held;
    std::thread thread;
};

// ---- Calls a panel makes, each on a peer's thread --------------------------------------------------

/** Calls a method with a time limit; the future holds the error name, "" on success. appendArgs
    writes the arguments (may be empty), readReply reads the reply on success (may be empty). */
std::future<std::string> callMethod (BusPeer& peer, const std::string& service, const std::string& path, const std::string& interface,
                                     const std::string& member, std::function<int (sd_bus_message*)> appendArgs = {},
                                     std::function<void (sd_bus_message*)> readReply = {});

/** Reads a property through org.freedesktop.DBus.Properties.Get; readValue reads the value. The
    future holds the error name, "" on success. */
std::future<std::string> getProperty (BusPeer& peer, const std::string& service, const std::string& path, const std::string& interface,
                                      const std::string& property, const char* type, std::function<void (sd_bus_message*)> readValue);

/** What a panel reads of a status item and does with it, from the peer's thread while the message
    loop runs; each records a test failure when the call fails. */
namespace panel
{
/** The menu's items as "#<id> <label>", from GetLayout. */
std::vector<std::string> menuLabels (BusPeer& peer, const std::string& service);
/** Sends a menu event; the error name, "" on success. */
std::string menuEvent (BusPeer& peer, const std::string& service, int id, const char* eventId);
/** Calls Activate (or another (ii) method of the item); the error name, "" on success. */
std::string clickItem (BusPeer& peer, const std::string& service, const char* method = "Activate");
std::string itemString (BusPeer& peer, const std::string& service, const char* property);

struct Pixmap
{
    int width = 0, height = 0;
    std::vector<uint8_t> argb; // network byte order
};
std::vector<Pixmap> iconPixmaps (BusPeer& peer, const std::string& service);
/** The pixmaps side by side, at twice their size, on a dark and on a light panel. */
juce::Image panelImage (const std::vector<Pixmap>& pixmaps);
} // namespace panel

/** Runs the message loop until the future is ready, at most limitMs; a test failure names what
    it waited for when the limit passed. */
template <typename Result>
Result awaitOnMessageLoop (std::future<Result>& result, const std::string& what, int limitMs = 10000);

} // namespace olvex::test

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

template <typename Result>
Result olvex::test::awaitOnMessageLoop (std::future<Result>& result, const std::string& what, int limitMs)
{
    const bool ready = runMessageLoopUntil ([&] { return result.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }, limitMs);
    if (! ready)
    {
        ADD_FAILURE() << "waited " << limitMs << " ms for " << what;
        return Result {};
    }
    return result.get();
}
