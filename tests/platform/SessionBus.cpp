#include "SessionBus.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace olvex::test
{

// ---- Private session ---------------------------------------------------------------------------------

PrivateSessionBus::PrivateSessionBus()
{
    // The session ends with its child, a shell that prints the address and its own id and then
    // waits: the test ends it by that id. The sleep bounds a session whose test died.
    session = std::make_unique<Child> (std::vector<std::string> {
        "/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", "echo \"$DBUS_SESSION_BUS_ADDRESS\"; echo $$; exec sleep 600" });
    address = session->readLine (10000);
    const auto id = session->readLine (5000);
    inner = id.empty() ? -1 : std::atoi (id.c_str());
    if (address.empty() || inner <= 0)
        address.clear();
    else
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus()
{
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    if (inner > 0)
        ::kill (inner, SIGTERM);
    session->wait (5000); // dbus-run-session ends its daemon and then itself
}

// ---- Peers ---------------------------------------------------------------------------------------------

namespace
{
int onRegister (sd_bus_message* m, void* userData, sd_bus_error*) { return static_cast<BusPeer*> (userData)->registerItem (m); }

int hostRegistered (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "b", 1);
}

int noItems (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "as", 0);
}

int protocolVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "i", 0);
}

const sd_bus_vtable watcherVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_METHOD ("RegisterStatusNotifierItem", "s", "", onRegister, 0),
    SD_BUS_PROPERTY ("RegisteredStatusNotifierItems", "as", noItems, 0, 0),
    SD_BUS_PROPERTY ("IsStatusNotifierHostRegistered", "b", hostRegistered, 0, 0),
    SD_BUS_PROPERTY ("ProtocolVersion", "i", protocolVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL ("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_VTABLE_END
};
} // namespace

BusPeer::BusPeer (const std::string& address, Role r) : role (r)
{
    wake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    int result = sd_bus_new (&bus);
    if (result >= 0)
        result = sd_bus_set_address (bus, address.c_str());
    if (result >= 0)
        result = sd_bus_set_bus_client (bus, 1);
    if (result >= 0)
        result = sd_bus_start (bus);
    if (result >= 0)
        sd_bus_set_method_call_timeout (bus, 10'000'000);
    if (result >= 0 && role != Role::client)
    {
        result = sd_bus_add_object_vtable (bus, &vtableSlot, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", watcherVtable, this);
        if (result >= 0)
            result = sd_bus_request_name (bus, "org.kde.StatusNotifierWatcher", 0);
    }
    isReady = result >= 0;
    thread = std::thread ([this] { loop(); });
}

BusPeer::~BusPeer()
{
    enqueue ([this] (sd_bus*) { stopping = true; });
    thread.join();
    for (auto* m : held)
        sd_bus_message_unref (m);
    sd_bus_slot_unref (vtableSlot);
    sd_bus_flush_close_unref (bus);
    ::close (wake);
}

void BusPeer::enqueue (std::function<void (sd_bus*)> job)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        jobs.push_back (std::move (job));
    }
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write (wake, &one, sizeof one);
}

void BusPeer::loop()
{
    while (! stopping)
    {
        std::vector<std::function<void (sd_bus*)>> now;
        {
            std::lock_guard<std::mutex> guard (lock);
            now.swap (jobs);
        }
        for (auto& job : now)
            job (bus);
        if (stopping)
            break;
        if (sd_bus_process (bus, nullptr) > 0)
            continue;
        pollfd fds[2] = { { sd_bus_get_fd (bus), (short) sd_bus_get_events (bus), 0 }, { wake, POLLIN, 0 } };
        ::poll (fds, 2, 1000);
        uint64_t drained;
        [[maybe_unused]] auto n = ::read (wake, &drained, sizeof drained);
    }
}

int BusPeer::registerItem (sd_bus_message* m)
{
    const char* service = nullptr;
    if (sd_bus_message_read (m, "s", &service) < 0)
        return -EINVAL;
    std::lock_guard<std::mutex> guard (lock);
    if (role == Role::silentWatcher)
    {
        held.push_back (sd_bus_message_ref (m)); // never answered
        return 1;
    }
    names.emplace_back (service);
    return sd_bus_reply_method_return (m, "");
}

std::vector<std::string> BusPeer::registered() const
{
    std::lock_guard<std::mutex> guard (lock);
    return names;
}

int BusPeer::unanswered() const
{
    std::lock_guard<std::mutex> guard (lock);
    return (int) held.size();
}

// ---- Calls -------------------------------------------------------------------------------------------------

std::future<std::string> callMethod (BusPeer& peer, const std::string& service, const std::string& path, const std::string& interface,
                                     const std::string& member, std::function<int (sd_bus_message*)> appendArgs,
                                     std::function<void (sd_bus_message*)> readReply)
{
    return peer.run<std::string> ([=] (sd_bus* bus) -> std::string {
        sd_bus_message *call = nullptr, *reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = sd_bus_message_new_method_call (bus, &call, service.c_str(), path.c_str(), interface.c_str(), member.c_str());
        if (r >= 0 && appendArgs)
            r = appendArgs (call);
        if (r >= 0)
            r = sd_bus_call (bus, call, 0, &error, &reply);
        std::string result;
        if (r < 0)
            result = error.name != nullptr ? error.name : "call failed";
        else if (readReply)
            readReply (reply);
        sd_bus_error_free (&error);
        sd_bus_message_unref (reply);
        sd_bus_message_unref (call);
        return result;
    });
}

std::future<std::string> getProperty (BusPeer& peer, const std::string& service, const std::string& path, const std::string& interface,
                                      const std::string& property, const char* type, std::function<void (sd_bus_message*)> readValue)
{
    const std::string signature (type);
    return callMethod (
        peer, service, path, "org.freedesktop.DBus.Properties", "Get",
        [=] (sd_bus_message* m) { return sd_bus_message_append (m, "ss", interface.c_str(), property.c_str()); },
        [=] (sd_bus_message* reply) {
            if (sd_bus_message_enter_container (reply, 'v', signature.c_str()) >= 0)
            {
                readValue (reply);
                sd_bus_message_exit_container (reply);
            }
        });
}

} // namespace olvex::test
