/*
 * Turns clicks on the menu-bar icon into actions on the main window and the application. A left
 * click restores the window at once; a popup click runs a native menu inside showMenu(), which
 * blocks until that menu closes. A choice travels from the item's tag through OlvexTrayMenuTarget
 * to menuCallback(), which posts the action to the message queue instead of acting inside the
 * menu's own call.
 */
#include "shell/SystemTray.h"

#include <AppKit/NSStatusBar.h>

void OlvexTrayMenuTarget::menuItemSelected (NSMenuItem* sender)
{
    if (onSelect != nullptr) onSelect ((int) sender->tag(), context);
}

SystemTray::SystemTray (OLVEXApplication::MainWindow& window) : mainWindow (&window) {}

void SystemTray::setIconImage (const juce::Image&, const juce::Image& templateImage)
{
    NSStatusBar::systemStatusBar().showTrayIcon (*this, templateImage);
}

void SystemTray::setIconTooltip (const juce::String& tooltip) { NSStatusBar::systemStatusBar().setToolTip (*this, tooltip); }

void SystemTray::mouseDown (const juce::MouseEvent& e)
{
    if (menuOpen) return;
    // On macOS a Control-click counts as a popup click although the left button is down, so this
    // test must come first.
    if (e.mods.isPopupMenu())
        showMenu();
    else if (e.mods.isLeftButtonDown())
        mainWindow->restoreFromMenuBar();
}

void SystemTray::showMenu()
{
    const auto restoreText = juce::translate ("Restore OLVEX App").toStdString();
    const auto quitText = juce::translate ("Quit OLVEX App").toStdString();
    menuOpen = true;
    if (auto statusItem = NSStatusItem::ofTrayIcon (*this))
    {
        auto target = std::make_shared<OlvexTrayMenuTarget>();
        target->onSelect = [] (int tag, void* context) { static_cast<SystemTray*> (context)->menuCallback (tag + 1); };
        target->context = this;
        NSMenu menu ("");
        menu.setAutoenablesItems (false);
        NSInteger tag = 0;
        for (auto* text : { &restoreText, &quitText })
        {
            auto& item = menu.addItemWithTitle (*text, NSSelector (&OlvexTrayMenuTarget::menuItemSelected), "");
            item.setTag (tag++);
            item.setTarget (target);
        }
        statusItem->setMenu (&menu);
        statusItem->button().performClick(); // returns when the menu has closed
        // The menu lives on the stack, so the status item has to let go of it before this block
        // ends.
        statusItem->setMenu (nullptr);
        target->onSelect = nullptr;
    }
    menuOpen = false;
}

void SystemTray::menuCallback (int result)
{
    // Quitting needs no tray, so only the restore branch depends on the component still existing.
    juce::MessageManager::callAsync ([safe = SafePointer<SystemTray> (this), result] {
        if (result == 1 && safe != nullptr)
            safe->mainWindow->restoreFromMenuBar();
        else if (result == 2)
            if (auto* app = OLVEXApplication::getRunning())
                app->systemRequestedQuit();
    });
}
