#pragma once

#include <AppKit/NSMenu.h>

#include "shell/MainWindow.h"

/** The target of the menu-bar menu's items. */
class OlvexTrayMenuTarget : public NSObject
{
public:
    void (*onSelect) (int tag, void* context) = nullptr;
    void* context = nullptr;

    void menuItemSelected (NSMenuItem* sender);
};

/** The menu-bar item: a left click brings the window back, a right click opens the menu with
    "Restore OLVEX App" and "Quit OLVEX App". */
class SystemTray : public juce::SystemTrayIconComponent
{
public:
    explicit SystemTray (OLVEXApplication::MainWindow& window);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    /** The framework's calls, made as on macOS: the component becomes a status item of the
        system status bar, which reports the button's mouse-downs here. */
    void setIconImage (const juce::Image& colourImage, const juce::Image& templateImage);
    void setIconTooltip (const juce::String& tooltip);

    /** Opens the menu and returns once it closed. */
    void showMenu();
    /** The menu's choice, tag plus one: 1 restores, 2 quits; acted on later, on the message thread. */
    void menuCallback (int result);

    bool isMenuOpen() const { return menuOpen; }

private:
    OLVEXApplication::MainWindow* mainWindow;
    bool menuOpen = false;
};
