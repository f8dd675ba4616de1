// Menus, and the status item over the session's status-item watcher or the desktop's system tray.

#include "StatusNotifierItem.h"

#include <AppKit/AppKitTesting.h>
#include <AppKit/NSStatusBar.h>

#include <X11/Xlib.h>

#include <mutex>

// ---- NSMenu -------------------------------------------------------------------------------------

NSMenuItem::NSMenuItem (std::string title, SEL action, std::string keyEquivalent)
    : itemTitle (std::move (title)), itemAction (action), key (std::move (keyEquivalent))
{
}

// The returned reference stays good while the menu lives, because the vector holds pointers:
// adding more items may move the pointers but not the items.
NSMenuItem& NSMenu::addItemWithTitle (std::string title, SEL action, std::string keyEquivalent)
{
    items.push_back (std::make_unique<NSMenuItem> (std::move (title), action, std::move (keyEquivalent)));
    return *items.back();
}

NSMenuItem* NSMenu::itemAtIndex (NSInteger index) const
{
    // The sign is tested before the cast to an unsigned index. With three items, 0 to 2 give an
    // item, while -1 and 3 give null.
    return index >= 0 && index < (NSInteger) items.size() ? items[(size_t) index].get() : nullptr;
}

// An index out of range, a disabled item, an item without an action and an item whose target is
// gone all end here quietly. Otherwise the action is called on the target with the item as its
// argument.
void NSMenu::performActionForItemAtIndex (NSInteger index)
{
    auto* item = itemAtIndex (index);
    if (item == nullptr || ! item->isEnabled() || item->action() == nullptr) return;
    if (auto target = item->target())
        (target.get()->*(item->action())) (item);
}

// ---- Status bar -----------------------------------------------------------------------------------

namespace
{
// What a test sets and reads back in place of a desktop. A choice of -1 stands for a menu closed
// without choosing.
struct Fake
{
    bool trayHost = true;
    int choice = -1;
    bool realMenu = false;
    std::function<void()> whileOpen;
    std::vector<std::vector<olvex::appkit::FakeStatusBar::ShownItem>> shown;
};

// Having a value here is the switch itself: trayHostPresent() then skips the X server, and
// performClick() records the menu instead of showing it unless the real one was asked for.
std::optional<Fake> fake; // message thread only, like the menus themselves

bool trayHostPresent()
{
    if (fake) return fake->trayHost;
    // Being static, the connection is tried once; if that fails, later calls keep answering false.
    static Display* display = XOpenDisplay (nullptr); // kept for the process, like the framework's
    if (display == nullptr) return false;
    // The tray's selection is named per screen, so on screen 0 this asks for _NET_SYSTEM_TRAY_S0.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string (DefaultScreen (display));
    const Atom atom = XInternAtom (display, selection.c_str(), False);
    // The owner is looked up on each call, so a tray that starts or leaves later is noticed.
    return XGetSelectionOwner (display, atom) != None;
}

/** Shows the menu as the framework's pop-up at the icon (or at the position the desktop gave) and
    returns the chosen index, or -1. */
int popUpAtIcon (NSMenu& menu, juce::Component* icon, std::optional<juce::Point<int>> position = {})
{
    juce::PopupMenu popup;
    for (NSInteger i = 0; i < menu.numberOfItems(); ++i)
    {
        auto* item = menu.itemAtIndex (i);
        // Ids start at 1 because the pop-up returns 0 when it is dismissed. The return below takes
        // 1 off again, so the first item gives 0 and a dismissal gives -1.
        popup.addItem ((int) i + 1, juce::String::fromUTF8 (item->title().c_str()), item->isEnabled() || ! menu.autoenablesItems());
    }
    auto options = juce::PopupMenu::Options();
    if (position)
        options = options.withTargetScreenArea (juce::Rectangle<int> (position->x, position->y, 1, 1));
    else if (icon != nullptr && icon->isShowing())
        options = options.withTargetComponent (icon);
    else
        options = options.withMousePosition();
   #if JUCE_MODAL_LOOPS_PERMITTED
    return popup.showMenu (options) - 1;
   #else
    return -1;
   #endif
}
} // namespace

// Empty when nothing could show the item. A served item that is asking for its menu counts even
// without a watcher or tray, since that click only reads or picks from the menu.
std::optional<NSStatusItem> NSStatusItem::ofTrayIcon (juce::Component& trayIcon)
{
    auto& bar = NSStatusBar::systemStatusBar();
    if (auto served = bar.find (trayIcon))
        if (served->host() == NSStatusBar::Host::statusNotifierWatcher || served->askingForMenu())
            return NSStatusItem (trayIcon, served);
    if (! trayHostPresent()) return std::nullopt;
    return NSStatusItem (trayIcon, {});
}

void NSStatusBarButton::performClick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* menu = item.attached;
    if (menu == nullptr) return;

    int chosen = -1;
    if (auto served = item.notifier.lock())
    {
        // The desktop's menu asked for the items or chose one; otherwise it is shown here.
        const auto answer = served->answerMenu (*menu);
        // An answer of -1 still counts as an answer: the menu was only read, so nothing pops up
        // and no action runs. Only an empty optional opens the pop-up.
        chosen = answer ? *answer : popUpAtIcon (*menu, item.icon.getComponent(), served->popUpPosition());
    }
    else if (fake && ! fake->realMenu)
    {
        std::vector<olvex::appkit::FakeStatusBar::ShownItem> shown;
        for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
        {
            auto* it = menu->itemAtIndex (i);
            shown.push_back ({ it->title(), it->tag(), it->target() != nullptr });
        }
        fake->shown.push_back (std::move (shown));
        // The step is run from a copy, so it may replace itself or end the fake while it runs.
        // That is why the fake is tested again before its choice is read.
        if (auto step = fake->whileOpen) step();
        chosen = fake ? fake->choice : -1;
    }
    else
    {
        chosen = popUpAtIcon (*menu, item.icon.getComponent());
    }
    if (chosen >= 0) menu->performActionForItemAtIndex (chosen);
}

// ---- Status bar -----------------------------------------------------------------------------------

NSStatusBar& NSStatusBar::systemStatusBar()
{
    static auto* bar = new NSStatusBar(); // its items go with their tray components, not at exit
    return *bar;
}

// The first call for a tray component creates and starts its item; later calls only change the
// picture. The image is set before start() so that it is there when a panel asks for it or the
// system tray takes over. Shared ownership has to exist by then too, as the item hands out weak
// pointers to itself.
void NSStatusBar::showTrayIcon (juce::SystemTrayIconComponent& tray, const juce::Image& templateImage)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto item = find (tray);
    if (item == nullptr)
    {
        item = std::make_shared<olvex::appkit::StatusNotifierItem> (tray);
        items[&tray] = item;
        item->setImage (templateImage);
        item->start();
        return;
    }
    item->setImage (templateImage);
}

void NSStatusBar::setToolTip (juce::SystemTrayIconComponent& tray, const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto item = find (tray))
        item->setToolTip (text);
}

NSStatusBar::Host NSStatusBar::hostOf (const juce::Component& tray) const
{
    auto item = find (tray);
    return item != nullptr ? item->host() : Host::none;
}

// The name is given out only once the watcher has accepted the item; until then, and after a fall
// back to the system tray, the result is empty.
std::string NSStatusBar::busNameOf (const juce::Component& tray) const
{
    auto item = find (tray);
    return item != nullptr && item->host() == Host::statusNotifierWatcher ? item->busName() : std::string();
}

std::shared_ptr<olvex::appkit::StatusNotifierItem> NSStatusBar::find (const juce::Component& tray) const
{
    const auto it = items.find (&tray);
    return it != items.end() ? it->second : nullptr;
}

// Drops the map's reference only. An item that is busy in service() holds another and ends when
// that returns.
void NSStatusBar::remove (const juce::Component& tray) { items.erase (&tray); }

// ---- Fake -----------------------------------------------------------------------------------------

namespace olvex::appkit
{
// One of these at a time: they share a single state, and the destructor clears it. The setters
// reach straight into that state, so it must exist when they run.
FakeStatusBar::FakeStatusBar() { fake.emplace(); }
FakeStatusBar::~FakeStatusBar() { fake.reset(); }
void FakeStatusBar::setTrayHostPresent (bool present) { fake->trayHost = present; }
void FakeStatusBar::chooseItemAtIndex (int index) { fake->choice = index; }
void FakeStatusBar::whileOpen (std::function<void()> step) { fake->whileOpen = std::move (step); }
void FakeStatusBar::useRealMenu() { fake->realMenu = true; }
std::vector<std::vector<FakeStatusBar::ShownItem>> FakeStatusBar::menusShown() const { return fake->shown; }
} // namespace olvex::appkit
