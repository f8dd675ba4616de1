// The menu-bar status item for this platform. What the framework's tray component does with its
// image on macOS (a status item in the system status bar whose button reports mouse-downs to the
// component) is done here by NSStatusBar::showTrayIcon: the item is a StatusNotifierItem on the
// user's session bus, with its menu as a com.canonical.dbusmenu object, when a status-item
// watcher takes it; where none answers, the framework's system-tray icon (an XEmbed tray host,
// found through the _NET_SYSTEM_TRAY_S<screen> selection) stands in. Tests install
// olvex::appkit::FakeStatusBar (<AppKit/AppKitTesting.h>) for the tray-host side.
#pragma once

#include <AppKit/NSMenu.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <map>
#include <memory>
#include <optional>

class NSStatusItem;

namespace olvex::appkit
{
class StatusNotifierItem;
}

class NSStatusBarButton
{
public:
    /** -performClick: with a menu attached to the item, opens the menu and returns once it has
        closed, after the chosen item's action was sent. Without a menu, nothing. Served by a
        status-item watcher, the menu the desktop shows is the one attached here: the desktop's
        request for it and its choice each come as a click. */
    void performClick();

private:
    friend class NSStatusItem;
    explicit NSStatusBarButton (NSStatusItem& owner) : item (owner) {}
    NSStatusItem& item;
};

class NSStatusItem
{
public:
    /** The status item showing this tray icon, or nothing when neither a status-item watcher
        nor a tray host shows it. */
    static std::optional<NSStatusItem> ofTrayIcon (juce::Component& trayIcon);

    NSStatusItem (const NSStatusItem& other)
        : icon (other.icon), notifier (other.notifier), attached (other.attached), itemButton (*this)
    {
    }
    NSStatusItem& operator= (const NSStatusItem&) = delete;

    /** Not owned; set it back to nullptr before the menu goes. */
    void setMenu (NSMenu* menu) { attached = menu; }
    NSMenu* menu() const { return attached; }
    NSStatusBarButton& button() { return itemButton; }

private:
    friend class NSStatusBarButton;
    NSStatusItem (juce::Component& trayIcon, std::weak_ptr<olvex::appkit::StatusNotifierItem> served)
        : icon (&trayIcon), notifier (std::move (served)), itemButton (*this)
    {
    }

    juce::Component::SafePointer<juce::Component> icon;
    std::weak_ptr<olvex::appkit::StatusNotifierItem> notifier;
    NSMenu* attached = nullptr;
    NSStatusBarButton itemButton;
};

/** [NSStatusBar systemStatusBar]: the status items of the application's tray components. Message
    thread only. */
class NSStatusBar
{
public:
    static NSStatusBar& systemStatusBar();

    /** Who shows a tray component's item. */
    enum class Host
    {
        none,                  // nothing yet: the watcher has not answered
        statusNotifierWatcher, // a StatusNotifierItem, registered with the session's watcher
        systemTray             // the framework's system-tray icon stands in
    };

    /** Shows the tray component as a status item with this (template) image, as the framework's
        setIconImage does on macOS; the item goes with the component. */
    void showTrayIcon (juce::SystemTrayIconComponent& tray, const juce::Image& templateImage);
    /** The item's tooltip (and the StatusNotifierItem's title). */
    void setToolTip (juce::SystemTrayIconComponent& tray, const juce::String& text);

    Host hostOf (const juce::Component& tray) const;
    /** The bus name the item is served under, or "" when none. */
    std::string busNameOf (const juce::Component& tray) const;

private:
    NSStatusBar() = default;
    friend class olvex::appkit::StatusNotifierItem;
    friend class NSStatusItem;
    std::shared_ptr<olvex::appkit::StatusNotifierItem> find (const juce::Component& tray) const;
    void remove (const juce::Component& tray);

    std::map<const juce::Component*, std::shared_ptr<olvex::appkit::StatusNotifierItem>> items;
};
