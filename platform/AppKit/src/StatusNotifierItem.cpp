// The StatusNotifierItem and its dbusmenu over sd-bus. The connection is served from the message
// loop (its descriptor is watched by the loop, its time limits by a timer that runs only while a
// call is out), so nothing here waits on the bus: calls go out with a time limit and their replies
// come back as callbacks, and a malformed call gets an error reply from the bus's own checks or
// from the handlers.

#include "StatusNotifierItem.h"

#include <os/log.h>

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace olvex::appkit
{

namespace
{
// The two object paths exported on our connection. The item's Menu property hands menuPath to the
// panel, so the menu must be exported under exactly that path.
constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

constexpr uint64_t callTimeLimitUs = 3'000'000; // a watcher that does not answer in time is none
constexpr int messagesPerRound = 64;            // then the loop's other work gets its turn

// Panels pick the size nearest their own from these.
constexpr int pixmapSizes[] = { 16, 22, 24, 32, 48, 64 };
// A template image is drawn in the bar's colour; Linux panels are mostly dark.
const juce::Colour templateColour (0xfff2f2f2);
const juce::Colour edgeColour (0x99000000);

os_log_t statusLog() { return os_log_create ("com.olvex.appkit", "status-item"); }

// The user data is the item pointer given when the slot was made in start() or
// registerWithWatcher(). closeBus() releases those slots, so no handler is called with it after
// the item has gone.
StatusNotifierItem& self (void* userData) { return *static_cast<StatusNotifierItem*> (userData); }

/** The image scaled down by halves first, so that thin strokes survive the large reduction, and
    drawn as a template: light, with a thin dark edge so it also reads on a light panel. */
juce::Image scaledTemplate (const juce::Image& source, int size)
{
    auto im = source;
    // Halving goes on while the width is at least four times the target. From 512 to 16 it passes
    // 256, 128 and 64 and stops at 32, leaving one last step to 16.
    while (im.getWidth() / 2 >= size * 2)
        im = im.rescaled (im.getWidth() / 2, im.getHeight() / 2, juce::Graphics::highResamplingQuality);
    im = im.rescaled (size, size, juce::Graphics::highResamplingQuality);
    juce::Image out (juce::Image::ARGB, size, size, true);
    const juce::Image::BitmapData src (im, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    // Points outside the picture count as transparent, so the neighbour search below may step over
    // the border. Only the alpha of the source is used; its colours are ignored.
    auto alphaAt = [&] (int x, int y) { return x < 0 || y < 0 || x >= size || y >= size ? 0.0f : src.getPixelColour (x, y).getFloatAlpha(); };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The strongest alpha in the 3 by 3 block around the pixel. This makes the dark edge
            // reach one pixel beyond the shape.
            float edge = 0.0f;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    edge = std::max (edge, alphaAt (x + dx, y + dy));
            const auto fill = templateColour.withMultipliedAlpha (alphaAt (x, y));
            // The edge lies underneath and the light fill on top, so the dark colour shows only
            // where the shape itself is not opaque.
            dst.setPixelColour (x, y, edgeColour.withMultipliedAlpha (edge).overlaidWith (fill));
        }
    return out;
}

/** "(iiay)": width, height and the pixels as ARGB32 in network byte order. */
int appendPixmap (sd_bus_message* reply, const juce::Image& im)
{
    std::vector<uint8_t> bytes;
    // Four bytes a pixel: a 16 by 16 picture takes 1024.
    bytes.reserve ((size_t) (im.getWidth() * im.getHeight() * 4));
    const juce::Image::BitmapData data (im, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < im.getHeight(); ++y)
        for (int x = 0; x < im.getWidth(); ++x)
        {
            const auto c = data.getPixelColour (x, y);
            // Writing the channels one by one fixes the order as alpha, red, green, blue whatever
            // the byte order of the machine.
            bytes.insert (bytes.end(), { c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue() });
        }
    // The pattern used by the append helpers: each step runs only if the ones before it succeeded,
    // so the first negative code is what the caller gets back.
    int r = sd_bus_message_open_container (reply, 'r', "iiay");
    if (r >= 0)
        r = sd_bus_message_append (reply, "ii", im.getWidth(), im.getHeight());
    if (r >= 0)
        r = sd_bus_message_append_array (reply, 'y', bytes.data(), bytes.size());
    if (r >= 0)
        r = sd_bus_message_close_container (reply);
    return r;
}

// An empty list still opens and closes the array, which gives a valid empty value. The overlay,
// attention and tooltip pictures rely on that.
int appendPixmaps (sd_bus_message* reply, const std::vector<juce::Image>& images)
{
    int r = sd_bus_message_open_container (reply, 'a', "(iiay)");
    for (auto& im : images)
        if (r >= 0)
            r = appendPixmap (reply, im);
    return r >= 0 ? sd_bus_message_close_container (reply) : r;
}

// One entry of a property dictionary: the key, then the text wrapped in a variant. It must be
// called with an "a{sv}" array open.
int appendEntry (sd_bus_message* reply, const char* key, const char* text)
{
    int r = sd_bus_message_open_container (reply, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append (reply, "sv", key, "s", text);
    return r >= 0 ? sd_bus_message_close_container (reply) : r;
}

// The same for a flag. The bus library takes a boolean as an int argument, hence the cast.
int appendEntry (sd_bus_message* reply, const char* key, bool flag)
{
    int r = sd_bus_message_open_container (reply, 'e', "sv");
    if (r >= 0)
        r = sd_bus_message_append (reply, "sv", key, "b", (int) flag);
    return r >= 0 ? sd_bus_message_close_container (reply) : r;
}

// An empty list of names asks for all properties, so it matches whatever is tested.
bool wanted (const std::vector<std::string>& names, const char* property)
{
    return names.empty() || std::find (names.begin(), names.end(), property) != names.end();
}

// Reads the next argument, so callers must call it in the order of the method's signature. A
// failure to enter the array gives an empty list, the same as an empty array.
std::vector<std::string> readStrings (sd_bus_message* m)
{
    std::vector<std::string> out;
    if (sd_bus_message_enter_container (m, 'a', "s") < 0)
        return out;
    const char* s = nullptr;
    // The text belongs to the message, so each string is copied. The loop ends at 0, the end of
    // the array, or at a negative error.
    while (sd_bus_message_read (m, "s", &s) > 0)
        out.emplace_back (s);
    sd_bus_message_exit_container (m);
    return out;
}

std::vector<int32_t> readIds (sd_bus_message* m)
{
    std::vector<int32_t> out;
    if (sd_bus_message_enter_container (m, 'a', "i") < 0)
        return out;
    int32_t id = 0;
    while (sd_bus_message_read (m, "i", &id) > 0)
        out.push_back (id);
    sd_bus_message_exit_container (m);
    return out;
}

// The application's name, or the executable's file name without its extension when no application
// object exists, as in a plug-in host or a bare tool.
std::string applicationId()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationName().toStdString();
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileNameWithoutExtension().toStdString();
}

// ---- vtables ----------------------------------------------------------------------------------------

int getItemProperty (sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userData, sd_bus_error*)
{
    // One getter serves the whole item table; the property's name decides what is written.
    return self (userData).appendProperty (property, reply);
}

int onActivate (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).activate (m, false); }
int onContextMenu (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).activate (m, true); }
// Middle clicks and scrolling have no use here, but they get an empty reply so that the panel does
// not see an error.
int onIgnored (sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return (m, ""); }

// The bus checks incoming calls against these signatures before a handler runs, and
// appendProperty() must write exactly the type listed for each property. Entries marked constant
// do not change while the item lives; the title, icon and tooltip may, and signals announce that.
const sd_bus_vtable itemVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("Category", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("Id", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("Title", "s", getItemProperty, 0, 0),
    SD_BUS_PROPERTY ("Status", "s", getItemProperty, 0, 0),
    SD_BUS_PROPERTY ("WindowId", "i", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("IconName", "s", getItemProperty, 0, 0),
    SD_BUS_PROPERTY ("IconThemePath", "s", getItemProperty, 0, 0),
    SD_BUS_PROPERTY ("IconPixmap", "a(iiay)", getItemProperty, 0, 0),
    SD_BUS_PROPERTY ("OverlayIconName", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("OverlayIconPixmap", "a(iiay)", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("AttentionIconName", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("AttentionIconPixmap", "a(iiay)", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("AttentionMovieName", "s", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("ToolTip", "(sa(iiay)ss)", getItemProperty, 0, 0),
    SD_BUS_PROPERTY ("ItemIsMenu", "b", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("Menu", "o", getItemProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD ("Activate", "ii", "", onActivate, 0),
    SD_BUS_METHOD ("ContextMenu", "ii", "", onContextMenu, 0),
    SD_BUS_METHOD ("SecondaryActivate", "ii", "", onIgnored, 0),
    SD_BUS_METHOD ("Scroll", "is", "", onIgnored, 0),
    SD_BUS_SIGNAL ("NewTitle", "", 0),
    SD_BUS_SIGNAL ("NewIcon", "", 0),
    SD_BUS_SIGNAL ("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL ("NewOverlayIcon", "", 0),
    SD_BUS_SIGNAL ("NewToolTip", "", 0),
    SD_BUS_SIGNAL ("NewStatus", "s", 0),
    SD_BUS_VTABLE_END
};

int getMenuProperty (sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*, sd_bus_error*)
{
    if (std::strcmp (property, "Version") == 0)
        return sd_bus_message_append (reply, "u", 3u);
    if (std::strcmp (property, "TextDirection") == 0)
        return sd_bus_message_append (reply, "s", "ltr");
    if (std::strcmp (property, "Status") == 0)
        return sd_bus_message_append (reply, "s", "normal");
    // The count of 0 makes this an empty array of strings.
    return sd_bus_message_append (reply, "as", 0); // IconThemePath
}

int onGetLayout (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).getLayout (m); }
int onGetGroupProperties (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).getGroupProperties (m); }
int onGetProperty (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).getProperty (m); }
int onEvent (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).event (m); }
int onEventGroup (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).eventGroup (m); }
int onAboutToShow (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).aboutToShow (m); }
int onAboutToShowGroup (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).aboutToShowGroup (m); }

// In the GetLayout reply an item is its id, its properties and its children. The children are
// variants because a bus signature cannot contain itself; appendMenuItem() wraps them to match.
const sd_bus_vtable menuVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_PROPERTY ("Version", "u", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("TextDirection", "s", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("Status", "s", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY ("IconThemePath", "as", getMenuProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD ("GetLayout", "iias", "u(ia{sv}av)", onGetLayout, 0),
    SD_BUS_METHOD ("GetGroupProperties", "aias", "a(ia{sv})", onGetGroupProperties, 0),
    SD_BUS_METHOD ("GetProperty", "is", "v", onGetProperty, 0),
    SD_BUS_METHOD ("Event", "isvu", "", onEvent, 0),
    SD_BUS_METHOD ("EventGroup", "a(isvu)", "ai", onEventGroup, 0),
    SD_BUS_METHOD ("AboutToShow", "i", "b", onAboutToShow, 0),
    SD_BUS_METHOD ("AboutToShowGroup", "ai", "aiai", onAboutToShowGroup, 0),
    SD_BUS_SIGNAL ("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_SIGNAL ("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL ("ItemActivationRequested", "iu", 0),
    SD_BUS_VTABLE_END
};

int onNameReply (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).onNameAcquired (m); }
int onRegisterReply (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).onRegistered (m); }
int onOwnerChanged (sd_bus_message* m, void* userData, sd_bus_error*) { return self (userData).onWatcherOwnerChanged (m); }

// Gives text for the log. The error is null when the message is not an error reply, and its name
// and message are each tested before use.
std::string errorText (sd_bus_message* reply)
{
    const auto* e = sd_bus_message_get_error (reply);
    if (e == nullptr)
        return "no answer";
    return std::string (e->name != nullptr ? e->name : "") + (e->message != nullptr ? std::string (": ") + e->message : "");
}
} // namespace

// ---- Lifecycle --------------------------------------------------------------------------------------

StatusNotifierItem::StatusNotifierItem (juce::SystemTrayIconComponent& trayIcon) : tray (&trayIcon), id (applicationId())
{
    // The counter keeps the names apart when one process has several items: the third item of
    // process 4321 is org.kde.StatusNotifierItem-4321-3.
    static int instances = 0;
    name = "org.kde.StatusNotifierItem-" + std::to_string (::getpid()) + "-" + std::to_string (++instances);
    // The id is made fit for a file name, since the theme icons are stored under it: "My App"
    // becomes "my-app".
    iconName = juce::File::createLegalFileName (juce::String (id).toLowerCase().replaceCharacter (' ', '-')).toStdString();
    // The item does not own the tray component, so it listens for the component's deletion.
    trayIcon.addComponentListener (this);
}

// The tray is already null when its deletion led here. Closing without a reason keeps setHost()
// from being called during destruction.
StatusNotifierItem::~StatusNotifierItem()
{
    if (tray != nullptr)
        tray->removeComponentListener (this);
    closeBus (nullptr);
}

// Must run on an item held by a shared pointer, because watchBus() takes a weak one. Both objects
// are exported before the name is requested, and the watcher is told only once the name is ours,
// so a panel that reacts at once finds them. Any failure hands over to the system tray.
void StatusNotifierItem::start()
{
    int r = sd_bus_open_user (&bus);
    if (r < 0)
    {
        bus = nullptr;
        setHost (NSStatusBar::Host::systemTray, std::string ("no session bus (") + std::strerror (-r) + ")");
        return;
    }
    // Applies to calls sent without a limit of their own. When it runs out, the callback gets an
    // error reply, so a silent watcher ends up in the same branch as a refusal.
    sd_bus_set_method_call_timeout (bus, callTimeLimitUs);
    sd_bus_slot* slot = nullptr;
    // Reads the slot after the call has set it (an argument beside the call could be read first).
    auto add = [this, &slot] (int result) {
        // A slot keeps its handler connected. They are collected so that closeBus() can release
        // them together.
        if (result >= 0)
            slots.push_back (slot);
        return result;
    };
    // The arg0 condition limits the signal to the watcher's own name; without it the bus would
    // report each name that comes or goes in the session.
    const std::string match = std::string ("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                           "member='NameOwnerChanged',path='/org/freedesktop/DBus',arg0='")
                              + watcherName + "'";
    r = add (sd_bus_add_object_vtable (bus, &slot, itemPath, itemInterface, itemVtable, this));
    if (r >= 0)
        r = add (sd_bus_add_object_vtable (bus, &slot, menuPath, menuInterface, menuVtable, this));
    if (r >= 0)
        r = add (sd_bus_add_match_async (bus, &slot, match.c_str(), onOwnerChanged, nullptr, this));
    // Returns at once; the work goes on in onNameAcquired() when the bus answers.
    if (r >= 0)
        r = add (sd_bus_request_name_async (bus, &slot, name.c_str(), 0, onNameReply, this));
    busFd = sd_bus_get_fd (bus);
    // A partly finished setup is undone as a whole, and the reason is then reported here instead
    // of by closeBus().
    if (r < 0 || busFd < 0)
    {
        closeBus (nullptr);
        setHost (NSStatusBar::Host::systemTray, std::string ("the session bus refused the item (") + std::strerror (-r) + ")");
        return;
    }
    // Nothing moves before this: the opening exchange and the queued requests are sent only when
    // the message loop serves the connection.
    watchBus();
}

// Takes the connection down in the reverse order of start(). With a reason, the system tray takes
// over; with null, the host is left as it was. A second call finds no bus and only stops the
// timer.
void StatusNotifierItem::closeBus (const char* why)
{
    stopTimer();
    if (bus == nullptr)
        return;
    // The loop must stop watching the descriptor before the connection closes it, as the number
    // may then be reused for something else.
    if (watchedEvents != 0)
        juce::LinuxEventLoop::unregisterFdCallback (busFd);
    watchedEvents = 0;
    // Releasing a slot returns null and cancels a call that is still out, so its callback will not
    // arrive later.
    registerCall = sd_bus_slot_unref (registerCall);
    for (auto* slot : slots)
        sd_bus_slot_unref (slot);
    slots.clear();
    bus = sd_bus_close_unref (bus); // the bus drops the name, and the watcher the item
    busFd = -1;
    if (why != nullptr)
        setHost (NSStatusBar::Host::systemTray, why);
}

void StatusNotifierItem::componentBeingDeleted (juce::Component& component)
{
    // Done here because the destructor skips it once the tray is null. The tray is cleared before
    // remove(), so whatever runs from there on no longer touches the dying component.
    component.removeComponentListener (this);
    tray = nullptr;
    NSStatusBar::systemStatusBar().remove (component); // may end this object: nothing after it
}

// ---- Serving the bus from the message loop ----------------------------------------------------------

void StatusNotifierItem::service()
{
    // Reached from the descriptor, the timer and posted calls, any of which may arrive after the
    // connection was closed.
    if (bus == nullptr)
        return;
    auto keepAlive = shared_from_this(); // a handler may remove the item
    for (int i = 0; i < messagesPerRound; ++i)
    {
        // Handlers run inside this call. A positive result means some work was done and there may
        // be more, 0 means nothing is left for now, and a negative one is an error.
        const int r = sd_bus_process (bus, nullptr);
        // The second test catches a handler that closed the connection, or a peer that hung up
        // without an error code.
        if (r < 0 || ! sd_bus_is_open (bus))
        {
            closeBus ("the session bus went away");
            return;
        }
        if (r == 0)
        {
            watchBus();
            return;
        }
    }
    // With 100 steps waiting, 64 run now and the rest in the posted call.
    post ([] (StatusNotifierItem& item) { item.service(); }); // more is waiting: after the loop's other work
    watchBus();
}

// Brings the loop's watch and the timer in line with what the connection needs now. It has to
// follow anything that queues a message or starts a call outside service(), or the message could
// sit unsent and a time limit pass unnoticed.
void StatusNotifierItem::watchBus()
{
    if (bus == nullptr)
        return;
    const int events = sd_bus_get_events (bus);
    // Falls back to watching for input when the bus names no events or reports an error.
    const short wanted = (short) (events > 0 ? events : POLLIN);
    // Registers again only when the wanted events differ, for example when unsent output adds
    // POLLOUT to POLLIN and when it is dropped again after sending.
    if (wanted != watchedEvents)
    {
        if (watchedEvents != 0)
            juce::LinuxEventLoop::unregisterFdCallback (busFd);
        // The loop gets a weak pointer, so the registration does not keep the item alive.
        std::weak_ptr<StatusNotifierItem> weak = weak_from_this();
        juce::LinuxEventLoop::registerFdCallback (
            busFd, [weak] (int) {
                if (auto item = weak.lock())
                    item->service();
            },
            wanted);
        watchedEvents = wanted;
    }
    uint64_t due = 0;
    // The time is absolute, in microseconds on the monotonic clock; the largest value means that
    // nothing is due.
    if (sd_bus_get_timeout (bus, &due) >= 0 && due != UINT64_MAX)
    {
        timespec ts {};
        ::clock_gettime (CLOCK_MONOTONIC, &ts);
        const uint64_t now = (uint64_t) ts.tv_sec * 1000000u + (uint64_t) ts.tv_nsec / 1000u;
        // Rounded up to whole milliseconds so that the timer does not fire too early: 1500
        // microseconds left give 2 ms. A time already past gives 1 ms. Longer waits are cut to a
        // minute, after which service() works out the rest.
        startTimer (due <= now ? 1 : (int) std::min<uint64_t> ((due - now + 999) / 1000, 60000));
    }
    else
    {
        stopTimer(); // nothing out: no wake-ups
    }
}

// Made to fire once: service() ends in watchBus(), which starts the timer again if a call is still
// out.
void StatusNotifierItem::timerCallback()
{
    stopTimer();
    service();
}

// Runs the action from the message loop after the current handler has returned, or drops it if the
// item has gone by then. The locked pointer keeps the item alive while the action runs.
void StatusNotifierItem::post (std::function<void (StatusNotifierItem&)> action)
{
    std::weak_ptr<StatusNotifierItem> weak = weak_from_this();
    juce::MessageManager::callAsync ([weak, action = std::move (action)] {
        if (auto item = weak.lock())
            action (*item);
    });
}

// ---- Registration -----------------------------------------------------------------------------------

int StatusNotifierItem::onNameAcquired (sd_bus_message* reply)
{
    // Without its name the item cannot be registered, so the system tray takes over and the
    // watcher is not asked.
    if (sd_bus_message_is_method_error (reply, nullptr))
        setHost (NSStatusBar::Host::systemTray, "the session bus did not give the name " + name + " (" + errorText (reply) + ")");
    else
        registerWithWatcher();
    return 0;
}

// Called once the name is ours and again whenever the watcher's name gets a new owner, since a new
// watcher knows nothing of earlier registrations.
void StatusNotifierItem::registerWithWatcher()
{
    registerCall = sd_bus_slot_unref (registerCall); // only the latest answer counts
    const int r = sd_bus_call_method_async (bus, &registerCall, watcherName, watcherPath, watcherName, "RegisterStatusNotifierItem",
                                            onRegisterReply, this, "s", name.c_str());
    if (r < 0)
        setHost (NSStatusBar::Host::systemTray, std::string ("no call to the watcher (") + std::strerror (-r) + ")");
    // Sends the queued call and starts the timer for its limit of three seconds.
    watchBus();
}

int StatusNotifierItem::onRegistered (sd_bus_message* reply)
{
    registerCall = sd_bus_slot_unref (registerCall);
    // An absent watcher, a refusal and a time limit that ran out all arrive as an error reply.
    if (sd_bus_message_is_method_error (reply, nullptr))
        setHost (NSStatusBar::Host::systemTray, "no status-item watcher took it (" + errorText (reply) + ")");
    else
        setHost (NSStatusBar::Host::statusNotifierWatcher, "registered with the session's status-item watcher as " + name);
    return 0;
}

// The signal carries the name, its old owner and its new one, where an empty string means no
// owner. A panel that restarts may send two: the first, with no new owner, brings the system tray
// in, and the second registers the item again.
int StatusNotifierItem::onWatcherOwnerChanged (sd_bus_message* signal)
{
    const char *owned = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read (signal, "sss", &owned, &oldOwner, &newOwner) < 0 || std::strcmp (owned, watcherName) != 0)
        return 0;
    if (newOwner[0] != 0)
        registerWithWatcher(); // a panel (re)started
    else if (currentHost == NSStatusBar::Host::statusNotifierWatcher)
        setHost (NSStatusBar::Host::systemTray, "the status-item watcher left");
    return 0;
}

void StatusNotifierItem::setHost (NSStatusBar::Host host, const std::string& why)
{
    // Each call is logged, but the native icon is touched only on a real change. A second failure
    // in a row therefore does not set the tray icon again.
    const bool changed = host != currentHost;
    currentHost = host;
    if (host == NSStatusBar::Host::systemTray)
        os_log (statusLog(), "Menu-bar item: %s; the system-tray icon stands in", why.c_str());
    else
        os_log (statusLog(), "Menu-bar item: a StatusNotifierItem, %s", why.c_str());
    if (! changed || tray == nullptr)
        return;
    auto& icon = static_cast<juce::SystemTrayIconComponent&> (*tray);
    if (host == NSStatusBar::Host::systemTray)
    {
        // The qualified name runs the framework's own implementation, whatever a derived tray
        // class does with new images.
        icon.juce::SystemTrayIconComponent::setIconImage (image, image);
    }
    else if (icon.isOnDesktop())
    {
        // Hands the icon over to the panel: the pictures are cleared first, then the native window
        // goes, so the user does not see two icons.
        icon.juce::SystemTrayIconComponent::setIconImage ({}, {});
        icon.removeFromDesktop(); // no native window while the watcher's panel shows the item
    }
}

// ---- Item ---------------------------------------------------------------------------------------------

void StatusNotifierItem::setImage (const juce::Image& templateImage)
{
    // The order matters: the scaled pictures come first, because writeThemeIcons() saves those,
    // and the signal last, so that a panel reading back gets the new ones. An invalid image leaves
    // no pictures and no theme path.
    image = templateImage;
    pixmaps.clear();
    if (image.isValid())
        for (int size : pixmapSizes)
            pixmaps.push_back (scaledTemplate (image, size));
    writeThemeIcons();
    // While the system tray shows the icon it is updated directly. Under a watcher the native icon
    // stays empty and the signal below does the job.
    if (currentHost == NSStatusBar::Host::systemTray && tray != nullptr)
        static_cast<juce::SystemTrayIconComponent&> (*tray).juce::SystemTrayIconComponent::setIconImage (image, image);
    if (bus != nullptr)
    {
        // The signal carries no picture; it makes the panel read the icon properties again.
        sd_bus_emit_signal (bus, itemPath, itemInterface, "NewIcon", "");
        watchBus();
    }
}

void StatusNotifierItem::writeThemeIcons()
{
    // The icon name resolves in a theme folder of our own, for panels that prefer names.
    iconThemePath.clear();
    // The path was cleared above, so each early return leaves it empty. IconName is then answered
    // with an empty string and the pictures sent over the bus remain.
    const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
    if (runtime == nullptr || pixmaps.empty())
        return;
    const auto root = juce::File (runtime).getChildFile (juce::String (iconName) + "-status-icons");
    for (auto& im : pixmaps)
    {
        const auto size = juce::String (im.getWidth());
        // For an icon name of my-app the picture at 22 pixels ends up in
        // hicolor/22x22/apps/my-app.png under the root.
        auto file = root.getChildFile ("hicolor/" + size + "x" + size + "/apps/" + juce::String (iconName) + ".png");
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        // The stream opens an existing file at its end, so it is moved to the start and cut before
        // writing. Otherwise the new picture would land behind the old one.
        if (! out.openedOk() || ! (out.setPosition (0) && out.truncate().wasOk()) || ! juce::PNGImageFormat().writeImageToStream (im, out))
            return;
    }
    // Set only when each size has been written, so panels are not sent to a half-filled folder.
    iconThemePath = root.getFullPathName().toStdString();
}

// The text is kept even without a bus. It also serves as the item's title, so both signals go out.
void StatusNotifierItem::setToolTip (const juce::String& text)
{
    toolTip = text;
    if (bus == nullptr)
        return;
    sd_bus_emit_signal (bus, itemPath, itemInterface, "NewToolTip", "");
    sd_bus_emit_signal (bus, itemPath, itemInterface, "NewTitle", "");
    watchBus();
}

// Writes the value of one property in the type that itemVtable declares for it. Names not handled
// by a branch fall through to the empty string at the end.
int StatusNotifierItem::appendProperty (const char* property, sd_bus_message* reply)
{
    const std::string p (property);
    // Without a tooltip the application's id stands in, so the title is not left blank.
    const std::string title = toolTip.isNotEmpty() ? toolTip.toStdString() : id;
    if (p == "Category")
        return sd_bus_message_append (reply, "s", "ApplicationStatus");
    if (p == "Id")
        return sd_bus_message_append (reply, "s", id.c_str());
    if (p == "Title")
        return sd_bus_message_append (reply, "s", title.c_str());
    if (p == "Status")
        return sd_bus_message_append (reply, "s", "Active");
    if (p == "WindowId")
        return sd_bus_message_append (reply, "i", 0);
    // A name is given only together with a folder that holds it; a name the panel cannot find
    // could win over the pictures.
    if (p == "IconName")
        return sd_bus_message_append (reply, "s", iconThemePath.empty() ? "" : iconName.c_str());
    if (p == "IconThemePath")
        return sd_bus_message_append (reply, "s", iconThemePath.c_str());
    if (p == "IconPixmap")
        return appendPixmaps (reply, pixmaps);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap")
        return appendPixmaps (reply, {});
    if (p == "ItemIsMenu")
        return sd_bus_message_append (reply, "b", 0);
    if (p == "Menu")
        return sd_bus_message_append (reply, "o", menuPath);
    if (p == "ToolTip")
    {
        // The four fields are an icon name, pictures, a title and a longer text. Only the title is
        // filled.
        int r = sd_bus_message_open_container (reply, 'r', "sa(iiay)ss");
        if (r >= 0)
            r = sd_bus_message_append (reply, "s", "");
        if (r >= 0)
            r = appendPixmaps (reply, {});
        if (r >= 0)
            r = sd_bus_message_append (reply, "ss", title.c_str(), "");
        return r >= 0 ? sd_bus_message_close_container (reply) : r;
    }
    return sd_bus_message_append (reply, "s", ""); // the overlay, attention and movie names
}

// ---- Clicks -------------------------------------------------------------------------------------------

int StatusNotifierItem::activate (sd_bus_message* m, bool contextMenu)
{
    int32_t x = 0, y = 0;
    // A negative return makes the bus library send an error reply to the caller.
    if (sd_bus_message_read (m, "ii", &x, &y) < 0)
        return -EINVAL;
    // Answered first: what the click does (a window shown, a menu's own loop) runs after.
    post ([contextMenu, x, y] (StatusNotifierItem& item) {
        if (contextMenu)
            item.menuPosition = juce::Point<int> (x, y);
        item.click (contextMenu);
        // The position belongs to this one click. The click has run to its end by now, including a
        // menu shown from it, so the next one does not inherit an old place.
        item.menuPosition.reset();
    });
    return sd_bus_reply_method_return (m, "");
}

// Calls the component's mouse handler directly with a made-up event, so the application's code
// runs before this returns. It may remove the item; the callers' shared pointers, in post() and
// service(), keep this object alive until they are done.
void StatusNotifierItem::click (bool rightButton)
{
    if (tray == nullptr)
        return;
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {},
                              rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f,
                              0.0f, 0.0f, 0.0f, tray, tray, now, {}, now, 1, false);
    tray->mouseDown (e); // what the status item's button reports
}

// Called by performClick() with the application's menu. For a plain click the result is empty and
// the menu is shown on our side; for a layout request it is -1, which performs nothing; for a
// choice it is the index to perform.
std::optional<int> StatusNotifierItem::answerMenu (const NSMenu& attached)
{
    if (request == MenuRequest::none)
        return std::nullopt;
    std::vector<MenuEntry> entries;
    for (NSInteger i = 0; i < attached.numberOfItems(); ++i)
    {
        auto* item = attached.itemAtIndex (i);
        entries.push_back ({ item->title(), item->isEnabled() || ! attached.autoenablesItems() });
    }
    // The revision goes up only when a label, an enabled state or the number of items differs, so
    // asking again for an unchanged menu does not make panels reload it.
    if (entries != menu)
    {
        menu = std::move (entries);
        ++menuRevision;
        // The 0 is the root's id: the whole menu should be read again.
        if (bus != nullptr)
            sd_bus_emit_signal (bus, menuPath, menuInterface, "LayoutUpdated", "ui", menuRevision, 0);
    }
    return request == MenuRequest::choose ? choice : -1;
}

// The click leads the application through performClick() to answerMenu(), which copies the entries
// without showing anything. It all happens within the call, so the request can be cleared right
// after. If the application opens no menu, the earlier copy stays.
void StatusNotifierItem::refreshMenu()
{
    // The application attaches its menu only while a click opens it: ask for it with one.
    request = MenuRequest::layout;
    click (true);
    request = MenuRequest::none;
}

// Goes the same way as refreshMenu(), but answerMenu() returns the index and performClick()
// carries out the action. The index applies to the menu the application attaches during this
// click.
void StatusNotifierItem::chooseMenuItem (int index)
{
    request = MenuRequest::choose;
    choice = index;
    click (true);
    request = MenuRequest::none;
    choice = -1;
}

// ---- dbusmenu -------------------------------------------------------------------------------------------

int StatusNotifierItem::appendItemProperties (sd_bus_message* reply, int itemId, const std::vector<std::string>& names) const
{
    // The id must have been checked with isMenuItem() or come from the loop over the menu, as it
    // is used as an index here without a test.
    int r = sd_bus_message_open_container (reply, 'a', "{sv}");
    // The root has no entry in the list; its one property tells the panel that it has children.
    if (itemId == 0)
    {
        if (r >= 0 && wanted (names, "children-display"))
            r = appendEntry (reply, "children-display", "submenu");
    }
    else
    {
        // Id 1 is the entry at index 0.
        const auto& entry = menu[(size_t) itemId - 1];
        if (r >= 0 && wanted (names, "label"))
            r = appendEntry (reply, "label", entry.label.c_str());
        if (r >= 0 && wanted (names, "enabled"))
            r = appendEntry (reply, "enabled", entry.enabled);
        if (r >= 0 && wanted (names, "visible"))
            r = appendEntry (reply, "visible", true);
    }
    return r >= 0 ? sd_bus_message_close_container (reply) : r;
}

bool StatusNotifierItem::appendMenuItem (sd_bus_message* reply, int itemId, const std::vector<std::string>& names, int depth)
{
    // Menu item ids: 0 is the root, n the application's item at index n - 1.
    int r = sd_bus_message_open_container (reply, 'r', "ia{sv}av");
    if (r >= 0)
        r = sd_bus_message_append (reply, "i", itemId);
    if (r >= 0)
        r = appendItemProperties (reply, itemId, names);
    if (r >= 0)
        r = sd_bus_message_open_container (reply, 'a', "v");
    // A depth of 0 asks for the item alone and -1 for no limit. The menu has a single level, so
    // any depth other than 0 gives the full list, and the children themselves have none.
    if (itemId == 0 && depth != 0)
        for (int child = 1; child <= (int) menu.size() && r >= 0; ++child)
        {
            r = sd_bus_message_open_container (reply, 'v', "(ia{sv}av)");
            // The nested call reports only success or failure, so a failure is passed up under one
            // general code.
            if (r >= 0)
                r = appendMenuItem (reply, child, names, depth - 1) ? 0 : -ENOMEM;
            if (r >= 0)
                r = sd_bus_message_close_container (reply);
        }
    if (r >= 0)
        r = sd_bus_message_close_container (reply);
    if (r >= 0)
        r = sd_bus_message_close_container (reply);
    return r >= 0;
}

int StatusNotifierItem::getLayout (sd_bus_message* m)
{
    int32_t parent = 0, depth = 0;
    if (sd_bus_message_read (m, "ii", &parent, &depth) < 0)
        return -EINVAL;
    // The names follow the two numbers in the call, so they are read after them.
    const auto names = readStrings (m);
    // Comes before the id is checked and the revision written, so both refer to the menu as the
    // application has it now.
    refreshMenu();
    if (! isMenuItem (parent))
        return sd_bus_reply_method_errorf (m, invalidArgs, "no menu item %d", parent);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return (m, &reply);
    if (r >= 0)
        r = sd_bus_message_append (reply, "u", menuRevision);
    if (r >= 0)
        r = appendMenuItem (reply, parent, names, depth) ? 0 : -ENOMEM;
    // With a null bus the reply goes out over the connection the message belongs to. Sending takes
    // its own reference, so ours is released below whether or not it worked.
    if (r >= 0)
        r = sd_bus_send (nullptr, reply, nullptr);
    sd_bus_message_unref (reply);
    return r;
}

// With three entries the ids 0 to 3 are known, 0 being the root. While the copy is empty each
// check asks the application again, so this can run its click handler.
bool StatusNotifierItem::isMenuItem (int32_t itemId)
{
    if (menu.empty())
        refreshMenu(); // a panel may skip the layout
    return itemId >= 0 && itemId <= (int32_t) menu.size();
}

int StatusNotifierItem::getGroupProperties (sd_bus_message* m)
{
    // The ids come before the names in the call's signature, so the two reads must stay in this
    // order.
    const auto ids = readIds (m);
    const auto names = readStrings (m);
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return (m, &reply);
    if (r >= 0)
        r = sd_bus_message_open_container (reply, 'a', "(ia{sv})");
    for (auto itemId : ids)
    {
        // After a failure the remaining ids are passed over too, and the reply is released without
        // being sent.
        if (! isMenuItem (itemId) || r < 0)
            continue; // unknown ids are left out
        r = sd_bus_message_open_container (reply, 'r', "ia{sv}");
        if (r >= 0)
            r = sd_bus_message_append (reply, "i", itemId);
        if (r >= 0)
            r = appendItemProperties (reply, itemId, names);
        if (r >= 0)
            r = sd_bus_message_close_container (reply);
    }
    if (r >= 0)
        r = sd_bus_message_close_container (reply);
    if (r >= 0)
        r = sd_bus_send (nullptr, reply, nullptr);
    sd_bus_message_unref (reply);
    return r;
}

int StatusNotifierItem::getProperty (sd_bus_message* m)
{
    int32_t itemId = 0;
    const char* property = nullptr;
    if (sd_bus_message_read (m, "is", &itemId, &property) < 0)
        return -EINVAL;
    // The root passes isMenuItem() but has no entry, and the index below would be -1 for it, so it
    // is refused here.
    if (! isMenuItem (itemId) || itemId == 0)
        return sd_bus_reply_method_errorf (m, invalidArgs, "no menu item %d", itemId);
    const auto& entry = menu[(size_t) itemId - 1];
    if (std::strcmp (property, "label") == 0)
        return sd_bus_reply_method_return (m, "v", "s", entry.label.c_str());
    if (std::strcmp (property, "enabled") == 0)
        return sd_bus_reply_method_return (m, "v", "b", (int) entry.enabled);
    if (std::strcmp (property, "visible") == 0)
        return sd_bus_reply_method_return (m, "v", "b", 1);
    return sd_bus_reply_method_errorf (m, invalidArgs, "no property %s", property);
}

int StatusNotifierItem::event (sd_bus_message* m)
{
    int32_t itemId = 0;
    const char* eventId = nullptr;
    // Only the id and the event's name are needed; the data and the timestamp after them stay
    // unread.
    if (sd_bus_message_read (m, "is", &itemId, &eventId) < 0)
        return -EINVAL;
    if (! isMenuItem (itemId))
        return sd_bus_reply_method_errorf (m, invalidArgs, "no menu item %d", itemId);
    // Posted so that the reply leaves before the action runs, which may open a window or a loop of
    // its own. Opening, closing and hovering are accepted and ignored.
    if (itemId > 0 && std::strcmp (eventId, "clicked") == 0)
        post ([index = itemId - 1] (StatusNotifierItem& item) { item.chooseMenuItem (index); });
    return sd_bus_reply_method_return (m, "");
}

int StatusNotifierItem::eventGroup (sd_bus_message* m)
{
    std::vector<int32_t> unknown;
    int r = sd_bus_message_enter_container (m, 'a', "(isvu)");
    // Entering gives a positive result for each event, 0 at the end of the array and a negative
    // one on error, so the loop ends for either reason and the error is returned after it.
    while (r >= 0 && (r = sd_bus_message_enter_container (m, 'r', "isvu")) > 0)
    {
        int32_t itemId = 0;
        const char* eventId = nullptr;
        uint32_t timestamp = 0;
        r = sd_bus_message_read (m, "is", &itemId, &eventId);
        // The unused value and timestamp still have to be passed over: a structure can be left
        // only once it has been read to its end.
        if (r >= 0)
            r = sd_bus_message_skip (m, "v");
        if (r >= 0)
            r = sd_bus_message_read (m, "u", &timestamp);
        if (r >= 0)
            r = sd_bus_message_exit_container (m);
        if (r < 0)
            break;
        if (! isMenuItem (itemId))
            unknown.push_back (itemId);
        else if (itemId > 0 && std::strcmp (eventId, "clicked") == 0)
            post ([index = itemId - 1] (StatusNotifierItem& item) { item.chooseMenuItem (index); });
    }
    if (r < 0)
        return r;
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return (m, &reply);
    // The size is in bytes, not in elements: two unknown ids make 8. With none the panel gets an
    // empty array.
    if (r >= 0)
        r = sd_bus_message_append_array (reply, 'i', unknown.data(), unknown.size() * sizeof (int32_t));
    if (r >= 0)
        r = sd_bus_send (nullptr, reply, nullptr);
    sd_bus_message_unref (reply);
    return r;
}

int StatusNotifierItem::aboutToShow (sd_bus_message* m)
{
    int32_t itemId = 0;
    if (sd_bus_message_read (m, "i", &itemId) < 0)
        return -EINVAL;
    // Kept from before the refresh. If the refresh takes it from 4 to 5, the reply is true and the
    // panel reads the layout again; if it stays at 4, the panel can show what it has.
    const auto revision = menuRevision;
    refreshMenu();
    if (! isMenuItem (itemId))
        return sd_bus_reply_method_errorf (m, invalidArgs, "no menu item %d", itemId);
    return sd_bus_reply_method_return (m, "b", (int) (revision != menuRevision));
}

// One refresh serves the whole group. The revision covers the menu as a whole, so after a change
// each known id is reported as needing an update.
int StatusNotifierItem::aboutToShowGroup (sd_bus_message* m)
{
    const auto ids = readIds (m);
    const auto revision = menuRevision;
    refreshMenu();
    std::vector<int32_t> updates, unknown;
    for (auto itemId : ids)
    {
        if (! isMenuItem (itemId))
            unknown.push_back (itemId);
        else if (revision != menuRevision)
            updates.push_back (itemId);
    }
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return (m, &reply);
    // The reply holds two arrays of the same type, so their order alone tells them apart: ids to
    // update first, unknown ids second.
    if (r >= 0)
        r = sd_bus_message_append_array (reply, 'i', updates.data(), updates.size() * sizeof (int32_t));
    if (r >= 0)
        r = sd_bus_message_append_array (reply, 'i', unknown.data(), unknown.size() * sizeof (int32_t));
    if (r >= 0)
        r = sd_bus_send (nullptr, reply, nullptr);
    sd_bus_message_unref (reply);
    return r;
}

} // namespace olvex::appkit
