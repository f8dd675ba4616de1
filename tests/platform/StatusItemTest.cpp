// The status item over a private D-Bus session: registered with the session's watcher, its
// properties and menu read through the bus as a panel reads them, clicks and menu choices reaching
// the tray component, a watcher that comes later or leaves, bad calls, and the system-tray icon
// where there is no watcher or no bus.

#include "SessionBus.h"

#include <AppKit/NSStatusBar.h>
#include <os/log_capture.h>

#include <systemd/sd-bus.h>

namespace
{
using olvex::test::awaitOnMessageLoop;
using olvex::test::BusPeer;
using olvex::test::callMethod;
using olvex::test::getProperty;
using olvex::test::runMessageLoopUntil;
using namespace olvex::test::panel;

// Records the tag of each chosen menu item in order of arrival, so a test can tell which item was
// chosen and whether it was chosen more than once.
struct Target : NSObject
{
    void menuItemSelected (NSMenuItem* sender) { chosen.push_back (sender->tag()); }
    std::vector<NSInteger> chosen;
};

/** A tray component as the application's: a right click attaches its menu and clicks the status
    item's button, a left click is counted. */
struct Tray : juce::SystemTrayIconComponent
{
    // A right click builds a new menu from labels every time, so a change to labels shows the next
    // time the menu is asked for.
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
        {
            ++leftClicks;
            return;
        }
        // The lookup can come back empty even while a tray icon is shown, as the last test
        // expects; a right click then attaches nothing.
        if (auto item = NSStatusItem::ofTrayIcon (*this))
        {
            // The menu lives on the stack of this block, so the pointer given to setMenu is good
            // only until the closing brace. Hence the order: attach, click, detach.
            NSMenu menu;
            menu.setAutoenablesItems (false);
            for (NSInteger tag = 0; tag < (NSInteger) labels.size(); ++tag)
            {
                auto& it = menu.addItemWithTitle (labels[(size_t) tag], NSSelector (&Target::menuItemSelected), "");
                // The tag is the label's index, counted from 0, while the ids on the bus count
                // from 1: a click on id 2 records tag 1.
                it.setTag (tag);
                it.setTarget (target);
            }
            item->setMenu (&menu);
            item->button().performClick();
            item->setMenu (nullptr);
        }
    }

    // Draws a ring and a dot, both centred on 128, 128. The dot fills the middle, and the ring
    // reaches out from 16 to 240 with its stroke, so the corners stay transparent. The first test
    // relies on both when it samples the centre and a corner of the scaled icons.
    void show()
    {
        juce::Image image (juce::Image::ARGB, 256, 256, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.drawEllipse (28.0f, 28.0f, 200.0f, 200.0f, 24.0f);
        g.fillEllipse (104.0f, 104.0f, 48.0f, 48.0f);
        NSStatusBar::systemStatusBar().showTrayIcon (*this, image);
        NSStatusBar::systemStatusBar().setToolTip (*this, "OLVEX");
    }

    NSStatusBar::Host host() const { return NSStatusBar::systemStatusBar().hostOf (*this); }
    std::string busName() const { return NSStatusBar::systemStatusBar().busNameOf (*this); }

    std::vector<std::string> labels { "Restore OLVEX App", "Quit OLVEX App" };
    // Kept by the tray and not by a menu, so choices made through successive short-lived menus
    // gather in one place.
    std::shared_ptr<Target> target = std::make_shared<Target>();
    int leftClicks = 0;
};

// Runs the message loop until the status bar reports the given host or the limit passes. The host
// changes as answers from the bus are handled on the loop, so a plain check straight after show()
// could come too early.
bool hostIs (const Tray& tray, NSStatusBar::Host host)
{
    return runMessageLoopUntil ([&] { return tray.host() == host; }, 10000);
}

// Two peers share the bus: one takes registrations, the other reads and clicks as a panel.
// Registration has to be over first, because the panel calls go to the bus name the tray then
// reports.
TEST (StatusItem, RegistersWithTheWatcherAndAPanelReadsItAndDrivesItsClicksAndMenu)
{
    olvex::test::PrivateSessionBus session;
    ASSERT_FALSE (session.address.empty()) << "dbus-run-session did not start";
    BusPeer watcher (session.address, BusPeer::Role::watcher);
    BusPeer panel (session.address);
    ASSERT_TRUE (watcher.ready() && panel.ready());

    Tray tray;
    tray.show();
    ASSERT_TRUE (hostIs (tray, NSStatusBar::Host::statusNotifierWatcher)) << "waited for the watcher's answer";
    const auto service = tray.busName();
    // Comparing the whole list also catches a second registration of the same item.
    EXPECT_EQ (watcher.registered(), std::vector<std::string> { service });
    // The process id keeps the names of two running processes apart. What follows the last dash is
    // left open.
    EXPECT_TRUE (service.starts_with ("org.kde.StatusNotifierItem-" + std::to_string (::getpid()) + "-"));
    EXPECT_FALSE (tray.isOnDesktop()) << "no native window of its own";

    EXPECT_EQ (itemString (panel, service, "Category"), "ApplicationStatus");
    EXPECT_EQ (itemString (panel, service, "Status"), "Active");
    EXPECT_EQ (itemString (panel, service, "Title"), "OLVEX");
    EXPECT_FALSE (itemString (panel, service, "Id").empty());
    const auto iconName = itemString (panel, service, "IconName");
    // The property gives the root of an icon theme, and the file is sought below it by theme, size
    // and context, as a panel would look it up from the bare icon name.
    const juce::File themes (itemString (panel, service, "IconThemePath"));
    EXPECT_TRUE (themes.getChildFile ("hicolor/22x22/apps/" + iconName + ".png").existsAsFile()) << "the name resolves in the item's theme folder";

    const auto pixmaps = iconPixmaps (panel, service);
    ASSERT_EQ (pixmaps.size(), 6u);
    for (auto& p : pixmaps)
    {
        // Four bytes a pixel, so 16 by 16 gives 1024. This must hold before the pointers below
        // index into the data.
        ASSERT_EQ (p.argb.size(), (size_t) (p.width * p.height * 4)) << p.width;
        // Row height / 2, column width / 2, times four bytes: at 16 by 16 that is (8 * 16 + 8) * 4
        // = 544. Byte 0 of a pixel is alpha and byte 1 is red.
        const auto* centre = &p.argb[(size_t) ((p.height / 2) * p.width + p.width / 2) * 4];
        const auto* corner = &p.argb[0];
        EXPECT_GT (centre[0], 200) << "the drawing, opaque, at " << p.width;
        // The image was drawn in black, so a high red value shows that the item recoloured it and
        // did not just scale it.
        EXPECT_GT (centre[1], 200) << "a template image in the panel's light colour";
        EXPECT_EQ (corner[0], 0) << "transparent around it";
    }
    EXPECT_EQ (pixmaps.front().width, 16);
    EXPECT_EQ (pixmaps.back().width, 64);

    // These labels exist nowhere but in the menu that mouseDown builds, so the right answer here
    // also shows that reading the layout led to a right click on the tray.
    EXPECT_EQ (menuLabels (panel, service), (std::vector<std::string> { "#1 Restore OLVEX App", "#2 Quit OLVEX App" }));
    EXPECT_TRUE (tray.target->chosen.empty()) << "reading the menu chooses nothing";

    EXPECT_EQ (clickItem (panel, service), "");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return tray.leftClicks == 1; })) << "Activate is a left click";

    // Both events name id 2, the item with tag 1, so they differ in nothing but the kind of event.
    EXPECT_EQ (menuEvent (panel, service, 2, "hovered"), "");
    EXPECT_EQ (menuEvent (panel, service, 2, "clicked"), "");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! tray.target->chosen.empty(); })) << "waited for the chosen item's action";
    EXPECT_EQ (tray.target->chosen, std::vector<NSInteger> { 1 }) << "only the click chooses";

    // A layout kept from the first read would still give two entries.
    tray.labels = { "Restore", "Quit", "More" };
    EXPECT_EQ (menuLabels (panel, service).size(), 3u) << "the menu is the one the application attaches now";
}

// The registration call stays unanswered for nearly the whole test. In that state the item must
// keep the loop running, answer a panel and refuse bad calls; the watcher leaves last, which is
// what ends the wait.
TEST (StatusItem, BadCallsGetErrorRepliesAndAnUnansweredWatcherNeverHoldsTheMessageThread)
{
    olvex::test::PrivateSessionBus session;
    ASSERT_FALSE (session.address.empty()) << "dbus-run-session did not start";
    // Held by pointer so that the test can end the watcher while its call is still out.
    auto watcher = std::make_unique<BusPeer> (session.address, BusPeer::Role::silentWatcher);
    BusPeer panel (session.address);
    ASSERT_TRUE (watcher->ready() && panel.ready());
    olvex::oslog::Capture log;

    Tray tray;
    tray.show();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return watcher->unanswered() == 1; }, 10000)) << "waited for the registration call";
    bool ranWhileCallOut = false;
    // The flag is set from the loop and only while no host has been settled. If the item blocked
    // the message thread on the call, this would not run and the wait below would time out.
    juce::MessageManager::callAsync ([&] { ranWhileCallOut = tray.host() == NSStatusBar::Host::none; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ranWhileCallOut; })) << "the loop runs while the watcher keeps its answer";

    // Served meanwhile: the item answers a panel even before any watcher took it.
    std::string service;
    // Asks the bus itself for its names and picks the item's by prefix. On a failed read service
    // stays empty, and the assertion after the wait ends the test.
    auto names = callMethod (panel, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames", {},
                             [&] (sd_bus_message* reply) {
                                 char** list = nullptr;
                                 if (sd_bus_message_read_strv (reply, &list) < 0)
                                     return;
                                 // sd-bus gives the caller both the array and its strings, so
                                 // every string is freed after the copy and the array last.
                                 for (char** n = list; *n != nullptr; ++n)
                                 {
                                     if (std::string (*n).starts_with ("org.kde.StatusNotifierItem-"))
                                         service = *n;
                                     free (*n);
                                 }
                                 free (list);
                             });
    ASSERT_EQ (awaitOnMessageLoop (names, "the bus's list of names"), "");
    ASSERT_FALSE (service.empty());

    struct BadCall
    {
        const char* path;
        const char* interface;
        const char* member;
        // Appends the call's arguments; left empty, the call goes out without any.
        std::function<int (sd_bus_message*)> args;
        const char* error;
    };
    // One thing is wrong in each row: an argument's type, the member, a menu id (99, 7, -3), a
    // property name, missing arguments or the path. In "iias" the closing 0 is the array's count,
    // so the list of property names is empty.
    const BadCall calls[] = {
        { "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", [] (sd_bus_message* m) { return sd_bus_message_append (m, "s", "x"); },
          "org.freedesktop.DBus.Error.InvalidArgs" },
        { "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Explode", {}, "org.freedesktop.DBus.Error.UnknownMethod" },
        { "/MenuBar", "com.canonical.dbusmenu", "GetLayout", [] (sd_bus_message* m) { return sd_bus_message_append (m, "iias", 99, -1, 0); },
          "org.freedesktop.DBus.Error.InvalidArgs" },
        { "/MenuBar", "com.canonical.dbusmenu", "GetProperty", [] (sd_bus_message* m) { return sd_bus_message_append (m, "is", 7, "label"); },
          "org.freedesktop.DBus.Error.InvalidArgs" },
        { "/MenuBar", "com.canonical.dbusmenu", "GetProperty", [] (sd_bus_message* m) { return sd_bus_message_append (m, "is", 1, "x"); },
          "org.freedesktop.DBus.Error.InvalidArgs" },
        { "/MenuBar", "com.canonical.dbusmenu", "Event",
          [] (sd_bus_message* m) { return sd_bus_message_append (m, "isvu", -3, "clicked", "i", 0, 0u); }, "org.freedesktop.DBus.Error.InvalidArgs" },
        { "/MenuBar", "com.canonical.dbusmenu", "Event", [] (sd_bus_message* m) { return sd_bus_message_append (m, "is", 1, "clicked"); },
          "org.freedesktop.DBus.Error.InvalidArgs" },
        { "/Nowhere", "com.canonical.dbusmenu", "GetLayout", {}, "org.freedesktop.DBus.Error.UnknownObject" },
    };
    for (auto& c : calls)
    {
        auto call = callMethod (panel, service, c.path, c.interface, c.member, c.args);
        EXPECT_EQ (awaitOnMessageLoop (call, std::string ("the answer to ") + c.member), c.error) << c.member;
    }
    // The group holds two events, hence the leading 2: a click on id 5, which the menu lacks, and
    // a hover on id 1, which it has. The call succeeds as a whole and its reply lists the ids not
    // found, here just 5.
    std::vector<int32_t> unknownIds;
    auto group = callMethod (
        panel, service, "/MenuBar", "com.canonical.dbusmenu", "EventGroup",
        [] (sd_bus_message* m) { return sd_bus_message_append (m, "a(isvu)", 2, 5, "clicked", "s", "", 0u, 1, "hovered", "s", "", 0u); },
        [&] (sd_bus_message* reply) {
            const void* data = nullptr;
            size_t size = 0;
            // The pointer leads into the reply and the size is in bytes, so the ids are copied out
            // here: 4 bytes make one id.
            if (sd_bus_message_read_array (reply, 'i', &data, &size) >= 0)
                unknownIds.assign ((const int32_t*) data, (const int32_t*) data + size / sizeof (int32_t));
        });
    EXPECT_EQ (awaitOnMessageLoop (group, "the answer to EventGroup"), "");
    EXPECT_EQ (unknownIds, std::vector<int32_t> { 5 });
    EXPECT_TRUE (tray.target->chosen.empty());

    watcher.reset(); // leaves mid-call: the bus answers the item's call with an error
    ASSERT_TRUE (hostIs (tray, NSStatusBar::Host::systemTray)) << "waited for the bus's error for the unanswered call";
    // Both phrases must stand in the same message; other messages may lie beside it.
    bool said = false;
    for (auto& m : log.messages())
        said = said || (m.find ("no status-item watcher took it") != std::string::npos && m.find ("system-tray icon stands in") != std::string::npos);
    EXPECT_TRUE (said);
}

// Here the bus runs but no watcher does, so the item starts on the tray icon and has to move over,
// and back, as watchers come and go.
TEST (StatusItem, AWatcherThatComesLaterGetsTheItemAndOneThatLeavesHandsItToTheTrayIcon)
{
    olvex::test::PrivateSessionBus session;
    ASSERT_FALSE (session.address.empty()) << "dbus-run-session did not start";
    Tray tray;
    tray.show();
    ASSERT_TRUE (hostIs (tray, NSStatusBar::Host::systemTray)) << "waited for the bus to say there is no watcher";
    EXPECT_TRUE (tray.isOnDesktop()) << "the framework's tray icon stands in";

    // The second round starts from the state the first one left behind, so it shows that the item
    // can register again after losing a watcher. Every round has a new peer, whose list must hold
    // this one registration.
    for (int panelStart = 0; panelStart < 2; ++panelStart)
    {
        auto watcher = std::make_unique<BusPeer> (session.address, BusPeer::Role::watcher);
        ASSERT_TRUE (watcher->ready());
        ASSERT_TRUE (hostIs (tray, NSStatusBar::Host::statusNotifierWatcher)) << "waited for the registration, start " << panelStart;
        EXPECT_EQ (watcher->registered(), std::vector<std::string> { tray.busName() });
        EXPECT_FALSE (tray.isOnDesktop());

        watcher.reset(); // the panel ends
        ASSERT_TRUE (hostIs (tray, NSStatusBar::Host::systemTray)) << "waited for the watcher's name to go";
        EXPECT_TRUE (tray.isOnDesktop());
    }
}

// Nothing runs the message loop between show() and the checks, so the fallback must be settled
// within show() itself.
TEST (StatusItem, WithoutASessionBusTheTrayIconStandsInAndTheLogSaysSo)
{
    olvex::oslog::Capture log;
    Tray tray;
    tray.show(); // the scratch runtime folder has no bus
    EXPECT_EQ (tray.host(), NSStatusBar::Host::systemTray);
    EXPECT_TRUE (tray.isOnDesktop());
    // Asserted and not just expected, as the lines below index the first message.
    ASSERT_EQ (log.messages().size(), 1u);
    EXPECT_TRUE (log.messages()[0].starts_with ("Menu-bar item: no session bus (")) << log.messages()[0];
    EXPECT_TRUE (log.messages()[0].ends_with ("the system-tray icon stands in")) << log.messages()[0];
    EXPECT_FALSE (NSStatusItem::ofTrayIcon (tray).has_value()) << "no tray host on the virtual display";
}

} // namespace
