/*
 * Starts a private D-Bus session and runs peers on it that call an application's status item and
 * menu or stand in for the watcher it registers with. After its constructor, a peer touches its
 * connection on its own thread alone: run() queues a job, an eventfd wakes the loop, and the
 * result comes back through a future. The panel functions build on callMethod and getProperty and
 * wait for that future on the message loop, so the application's side can answer meanwhile. A
 * mutex guards the job queue and what the watcher has recorded.
 */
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
    // The shell prints its id before exec, and exec keeps the process id, so this number also
    // names the sleep that replaces the shell.
    const auto id = session->readLine (5000);
    inner = id.empty() ? -1 : std::atoi (id.c_str());
    // Both lines are needed: without the id the session could not be ended. A failed start leaves
    // the address empty and the environment variable unset.
    if (address.empty() || inner <= 0)
        address.clear();
    else
        ::setenv ("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus()
{
    ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
    // The check matters because kill with 0 or -1 would signal the test's own process group or
    // every process it may reach.
    if (inner > 0)
        ::kill (inner, SIGTERM);
    session->wait (5000); // dbus-run-session ends its daemon and then itself
}

// ---- Peers ---------------------------------------------------------------------------------------------

namespace
{
// userData is the peer passed as the last argument of sd_bus_add_object_vtable.
int onRegister (sd_bus_message* m, void* userData, sd_bus_error*) { return static_cast<BusPeer*> (userData)->registerItem (m); }

int hostRegistered (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "b", 1);
}

// A string array with a count of 0: the property stays empty even after registrations, which a
// test reads through registered() instead.
int noItems (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "as", 0);
}

int protocolVersion (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "i", 0);
}

// sd-bus refers to this table as long as the slot lives, hence the static storage. The getters
// ignore their user data, so the property offsets are 0.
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

// A step runs only if the ones before it succeeded, and the last result decides ready(). The
// thread starts in either case, because the destructor relies on it to take the stop job and on
// being able to join it.
BusPeer::BusPeer (const std::string& address, Role r) : role (r)
{
    // Non-blocking, so that the loop's read returns at once when poll ended for another reason.
    wake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    int result = sd_bus_new (&bus);
    if (result >= 0)
        result = sd_bus_set_address (bus, address.c_str());
    if (result >= 0)
        result = sd_bus_set_bus_client (bus, 1);
    if (result >= 0)
        result = sd_bus_start (bus);
    // In microseconds, so 10 seconds. It applies to calls that pass a timeout of 0, as callMethod
    // does.
    if (result >= 0)
        sd_bus_set_method_call_timeout (bus, 10'000'000);
    if (result >= 0 && role != Role::client)
    {
        // The object is in place before the name is requested, so whoever sees the name appear
        // finds something to call. With flags of 0 the request fails if another connection owns
        // the name, and the peer is then not ready.
        result = sd_bus_add_object_vtable (bus, &vtableSlot, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", watcherVtable, this);
        if (result >= 0)
            result = sd_bus_request_name (bus, "org.kde.StatusNotifierWatcher", 0);
    }
    // Written before the thread exists and not changed later, so ready() needs no lock.
    isReady = result >= 0;
    thread = std::thread ([this] { loop(); });
}

BusPeer::~BusPeer()
{
    // The flag is set by a job on the peer's own thread, so it needs no lock, and jobs queued
    // earlier still run before the loop ends.
    enqueue ([this] (sd_bus*) { stopping = true; });
    thread.join();
    // After the join nothing else uses the connection. The held calls are dropped without a reply,
    // and closing the connection below is what ends the wait of their callers.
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
    // The job is queued before the wake-up is written. The other way round, the loop could consume
    // the wake-up, find no job and sleep until its poll times out.
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write (wake, &one, sizeof one);
}

void BusPeer::loop()
{
    while (! stopping)
    {
        // Takes the whole queue in one swap and runs it with the lock released. A job may block
        // for seconds in a bus call, and other threads must be able to queue more meanwhile.
        std::vector<std::function<void (sd_bus*)>> now;
        {
            std::lock_guard<std::mutex> guard (lock);
            now.swap (jobs);
        }
        for (auto& job : now)
            job (bus);
        if (stopping)
            break;
        // A positive result means that something was handled and more may be waiting in sd-bus's
        // own buffers, where poll would not see it. The loop therefore sleeps only once there is
        // nothing left to process.
        if (sd_bus_process (bus, nullptr) > 0)
            continue;
        // poll skips negative descriptors, so a peer whose connection failed still wakes for its
        // jobs through the second entry.
        pollfd fds[2] = { { sd_bus_get_fd (bus), (short) sd_bus_get_events (bus), 0 }, { wake, POLLIN, 0 } };
        ::poll (fds, 2, 1000);
        // One read sets the counter back to 0 however many jobs were announced; that loses none,
        // as the next round takes the whole queue.
        uint64_t drained;
        [[maybe_unused]] auto n = ::read (wake, &drained, sizeof drained);
    }
}

// Runs on the peer's thread out of sd_bus_process. The lock is for the test's thread, which reads
// names and held through registered() and unanswered().
int BusPeer::registerItem (sd_bus_message* m)
{
    const char* service = nullptr;
    if (sd_bus_message_read (m, "s", &service) < 0)
        return -EINVAL;
    std::lock_guard<std::mutex> guard (lock);
    if (role == Role::silentWatcher)
    {
        // The extra reference keeps the message beyond this handler. Returning 1 marks the call as
        // handled, so sd-bus sends no answer of its own and the caller goes on waiting.
        held.push_back (sd_bus_message_ref (m)); // never answered
        return 1;
    }
    // The string belongs to the message, so the list stores a copy.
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
    // Captures copies, since the job runs after callMethod has returned. What appendArgs and
    // readReply themselves refer to must live until the future is ready.
    return peer.run<std::string> ([=] (sd_bus* bus) -> std::string {
        sd_bus_message *call = nullptr, *reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = sd_bus_message_new_method_call (bus, &call, service.c_str(), path.c_str(), interface.c_str(), member.c_str());
        if (r >= 0 && appendArgs)
            r = appendArgs (call);
        // Blocks the peer's thread until the reply or the timeout, so the peer's other jobs wait
        // behind it. readReply then runs on this thread too, before the future becomes ready.
        if (r >= 0)
            r = sd_bus_call (bus, call, 0, &error, &reply);
        std::string result;
        // A failure while building the message sets no error name and gives "call failed", so a
        // failure is never mistaken for the empty string of success.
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
    // Copied into a string because the job may run after the caller's pointer is gone.
    const std::string signature (type);
    return callMethod (
        peer, service, path, "org.freedesktop.DBus.Properties", "Get",
        [=] (sd_bus_message* m) { return sd_bus_message_append (m, "ss", interface.c_str(), property.c_str()); },
        [=] (sd_bus_message* reply) {
            // Get wraps the value in a variant. If it holds another type than asked for, readValue
            // is not called and the future still gives "", so callers see their initial value.
            if (sd_bus_message_enter_container (reply, 'v', signature.c_str()) >= 0)
            {
                readValue (reply);
                sd_bus_message_exit_container (reply);
            }
        });
}

// ---- A panel ----------------------------------------------------------------------------------------------

namespace panel
{
std::vector<std::string> menuLabels (BusPeer& peer, const std::string& service)
{
    std::vector<std::string> labels;
    // Asks for the layout from the root, id 0, to unlimited depth, -1, with an empty list of
    // property names, which stands for all of them. The lambda fills a local by reference, so the
    // function waits for the call before it returns.
    auto call = callMethod (
        peer, service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
        [] (sd_bus_message* m) { return sd_bus_message_append (m, "iias", 0, -1, 0); },
        [&labels] (sd_bus_message* reply) {
            uint32_t revision = 0;
            int32_t id = 0;
            sd_bus_message_read (reply, "u", &revision);
            sd_bus_message_enter_container (reply, 'r', "ia{sv}av");
            sd_bus_message_read (reply, "i", &id);
            // The root's own id and properties are passed over; its children follow as an array of
            // variants.
            sd_bus_message_skip (reply, "a{sv}");
            sd_bus_message_enter_container (reply, 'a', "v");
            while (sd_bus_message_enter_container (reply, 'v', "(ia{sv}av)") > 0)
            {
                sd_bus_message_enter_container (reply, 'r', "ia{sv}av");
                sd_bus_message_read (reply, "i", &id);
                // An item with id 7 and the label "Quit" becomes "#7 Quit"; one without a label
                // stays "#7 ".
                std::string label = "#" + std::to_string (id) + " ";
                sd_bus_message_enter_container (reply, 'a', "{sv}");
                while (sd_bus_message_enter_container (reply, 'e', "sv") > 0)
                {
                    const char* key = nullptr;
                    sd_bus_message_read (reply, "s", &key);
                    const char* text = nullptr;
                    // For another key the read is not tried, so the variant is still there to be
                    // skipped. Either way the entry has to be used up, or leaving it would fail.
                    if (std::string (key) == "label" && sd_bus_message_read (reply, "v", "s", &text) > 0)
                        label += text;
                    else
                        sd_bus_message_skip (reply, "v");
                    sd_bus_message_exit_container (reply);
                }
                sd_bus_message_exit_container (reply);
                // Steps over the item's own children, so submenu entries are not listed. They must
                // be consumed before the struct and then the variant around it can be left.
                sd_bus_message_skip (reply, "av");
                sd_bus_message_exit_container (reply);
                sd_bus_message_exit_container (reply);
                labels.push_back (label);
            }
        });
    EXPECT_EQ (awaitOnMessageLoop (call, "the menu's layout"), "");
    return labels;
}

std::string menuEvent (BusPeer& peer, const std::string& service, int id, const char* eventId)
{
    auto call = callMethod (peer, service, "/MenuBar", "com.canonical.dbusmenu", "Event", [=] (sd_bus_message* m) {
        // A variant takes its type and then its value, here "s" and an empty string; the closing
        // 0u is the event's timestamp.
        return sd_bus_message_append (m, "isvu", id, eventId, "s", "", 0u);
    });
    return awaitOnMessageLoop (call, std::string ("the menu's answer to ") + eventId);
}

std::string clickItem (BusPeer& peer, const std::string& service, const char* method)
{
    auto call = callMethod (peer, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                            [] (sd_bus_message* m) { return sd_bus_message_append (m, "ii", 10, 10); });
    // The answer comes from the application's side, which needs the message loop to run while this
    // waits.
    return awaitOnMessageLoop (call, std::string ("the answer to ") + method);
}

std::string itemString (BusPeer& peer, const std::string& service, const char* property)
{
    std::string value;
    auto call = getProperty (peer, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", property, "s", [&] (sd_bus_message* m) {
        const char* s = nullptr;
        if (sd_bus_message_read (m, "s", &s) > 0)
            value = s;
    });
    EXPECT_EQ (awaitOnMessageLoop (call, std::string ("the property ") + property), "");
    return value;
}

std::vector<Pixmap> iconPixmaps (BusPeer& peer, const std::string& service)
{
    std::vector<Pixmap> out;
    auto call = getProperty (peer, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap", "a(iiay)",
                             [&] (sd_bus_message* m) {
                                 sd_bus_message_enter_container (m, 'a', "(iiay)");
                                 while (sd_bus_message_enter_container (m, 'r', "iiay") > 0)
                                 {
                                     Pixmap p;
                                     const void* data = nullptr;
                                     size_t size = 0;
                                     sd_bus_message_read (m, "ii", &p.width, &p.height);
                                     sd_bus_message_read_array (m, 'y', &data, &size);
                                     // The bytes belong to the reply, which callMethod releases
                                     // after this lambda, so they are copied out.
                                     p.argb.assign ((const uint8_t*) data, (const uint8_t*) data + size);
                                     sd_bus_message_exit_container (m);
                                     out.push_back (std::move (p));
                                 }
                             });
    EXPECT_EQ (awaitOnMessageLoop (call, "the icon pixmaps"), "");
    return out;
}

juce::Image panelImage (const std::vector<Pixmap>& pixmaps)
{
    // Two rows of 140 pixels, the dark one above the light one. Icons start 4 pixels down at twice
    // their size, so up to 68 pixels of height fit a row.
    juce::Image out (juce::Image::ARGB, 480, 2 * 140, true);
    juce::Graphics g (out);
    for (int row = 0; row < 2; ++row)
    {
        g.setColour (row == 0 ? juce::Colour (0xff1e1d1f) : juce::Colour (0xffe4e0eb));
        g.fillRect (0, row * 140, out.getWidth(), 140);
        int x = 8;
        for (auto& p : pixmaps)
        {
            juce::Image im (juce::Image::ARGB, p.width, p.height, true);
            for (int y = 0; y < p.height; ++y)
                for (int px = 0; px < p.width; ++px)
                {
                    // Four bytes a pixel, alpha first, while juce::Colour takes alpha last. In a
                    // 22 pixel wide icon, px 3 of row 1 starts at byte (22 + 3) * 4 = 100. The
                    // data must hold width * height * 4 bytes, which is not checked here.
                    const auto* b = &p.argb[(size_t) (y * p.width + px) * 4];
                    im.setPixelAt (px, y, juce::Colour (b[1], b[2], b[3], b[0]));
                }
            g.drawImage (im, juce::Rectangle<float> ((float) x, (float) (row * 140 + 4), (float) p.width * 2, (float) p.height * 2));
            // Leaves 8 pixels between icons: after a 22 pixel wide one at 8, the next starts at 8
            // + 44 + 8 = 60.
            x += p.width * 2 + 8;
        }
    }
    return out;
}
} // namespace panel

} // namespace olvex::test
