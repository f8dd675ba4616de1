// The menu-bar status item for this platform. The status item is the icon a desktop's system
// tray shows for a juce::SystemTrayIconComponent (an XEmbed tray host, found through the
// _NET_SYSTEM_TRAY_S<screen> selection); without a tray host there is no status item. Tests
// install olvex::appkit::FakeStatusBar (<AppKit/AppKitTesting.h>) instead.
#pragma once

#include <AppKit/NSMenu.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class NSStatusItem;

class NSStatusBarButton
{
public:
    /** -performClick: with a menu attached to the item, pops the menu up at the icon and returns
        once it has closed, after the chosen item's action was sent. Without a menu, nothing. */
    void performClick();

private:
    friend class NSStatusItem;
    explicit NSStatusBarButton (NSStatusItem& owner) : item (owner) {}
    NSStatusItem& item;
};

class NSStatusItem
{
public:
    /** The status item showing this tray icon, or nothing when no tray host shows it. */
    static std::optional<NSStatusItem> ofTrayIcon (juce::Component& trayIcon);

    NSStatusItem (const NSStatusItem& other) : icon (other.icon), attached (other.attached), itemButton (*this) {}
    NSStatusItem& operator= (const NSStatusItem&) = delete;

    /** Not owned; set it back to nullptr before the menu goes. */
    void setMenu (NSMenu* menu) { attached = menu; }
    NSMenu* menu() const { return attached; }
    NSStatusBarButton& button() { return itemButton; }

private:
    friend class NSStatusBarButton;
    explicit NSStatusItem (juce::Component& trayIcon) : icon (&trayIcon), itemButton (*this) {}

    juce::Component::SafePointer<juce::Component> icon;
    NSMenu* attached = nullptr;
    NSStatusBarButton itemButton;
};
