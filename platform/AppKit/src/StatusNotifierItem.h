// A tray component's status item as a StatusNotifierItem on the session bus (sd-bus, served from
// the message loop), its menu as a com.canonical.dbusmenu object, and the framework's system-tray
// icon where no status-item watcher takes it.
#pragma once

#include <AppKit/NSStatusBar.h>

#include <optional>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

namespace olvex::appkit
{

class StatusNotifierItem : public std::enable_shared_from_this<StatusNotifierItem>,
                           private juce::ComponentListener,
                           private juce::Timer
{
public:
    explicit StatusNotifierItem (juce::SystemTrayIconComponent& tray);
    ~StatusNotifierItem() override;

    StatusNotifierItem (const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator= (const StatusNotifierItem&) = delete;

    /** Opens the bus connection and asks the watcher; the system-tray icon stands in at once
        when there is no bus. */
    void start();
    void setImage (const juce::Image& templateImage);
    void setToolTip (const juce::String& text);

    NSStatusBar::Host host() const { return currentHost; }
    const std::string& busName() const { return name; }

    /** The menu the application attached, opened by a click this item sent: the index of the item
        to choose (-1: none), or nothing when the menu is to be shown on screen. */
    std::optional<int> answerMenu (const NSMenu& menu);
    /** Whether a click this item sent is asking the application for its menu. */
    bool askingForMenu() const { return request != MenuRequest::none; }
    /** Where a menu shown on screen opens: the position the desktop gave, or none. */
    std::optional<juce::Point<int>> popUpPosition() const { return menuPosition; }

    struct MenuEntry
    {
        std::string label;
        bool enabled;
        bool operator== (const MenuEntry&) const = default;
    };

    // The bus's handlers (static trampolines in the source call these).
    int getLayout (sd_bus_message* m);
    int getGroupProperties (sd_bus_message* m);
    int getProperty (sd_bus_message* m);
    int event (sd_bus_message* m);
    int eventGroup (sd_bus_message* m);
    int aboutToShow (sd_bus_message* m);
    int aboutToShowGroup (sd_bus_message* m);
    int activate (sd_bus_message* m, bool contextMenu);
    int onNameAcquired (sd_bus_message* reply);
    int onRegistered (sd_bus_message* reply);
    int onWatcherOwnerChanged (sd_bus_message* signal);
    int appendProperty (const char* property, sd_bus_message* reply);

private:
    enum class MenuRequest
    {
        none,   // a click opens the menu on screen
        layout, // the desktop asks for the menu's items
        choose  // the desktop's menu chose an item
    };

    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;

    void service();
    void watchBus();
    void closeBus (const char* why);
    void registerWithWatcher();
    void setHost (NSStatusBar::Host host, const std::string& why);
    void click (bool rightButton);
    void post (std::function<void (StatusNotifierItem&)> action);
    void refreshMenu();
    void chooseMenuItem (int index);
    /** Whether the id names the root (0) or an item of the menu. */
    bool isMenuItem (int32_t itemId);
    int appendItemProperties (sd_bus_message* reply, int itemId, const std::vector<std::string>& names) const;
    bool appendMenuItem (sd_bus_message* reply, int id, const std::vector<std::string>& names, int depth);
    void writeThemeIcons();

    juce::Component::SafePointer<juce::SystemTrayIconComponent> tray;
    juce::Image image;
    std::vector<juce::Image> pixmaps;
    juce::String toolTip;
    std::string id, name, iconName, iconThemePath;
    NSStatusBar::Host currentHost = NSStatusBar::Host::none;

    std::vector<MenuEntry> menu;
    uint32_t menuRevision = 1;
    MenuRequest request = MenuRequest::none;
    int choice = -1;
    std::optional<juce::Point<int>> menuPosition;

    sd_bus* bus = nullptr;
    int busFd = -1;
    short watchedEvents = 0;
    sd_bus_slot* registerCall = nullptr;
    std::vector<sd_bus_slot*> slots;
};

} // namespace olvex::appkit
