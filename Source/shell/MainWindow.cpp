/*
 * Runs the main window: it hosts the content component, hides the application instead of closing,
 * and keeps a tray icon. Closing goes through closeButtonPressed, whether from the title bar or a
 * shortcut, and restoreFromMenuBar undoes it. Notices take a detour: raiseNotice sets a flag and
 * triggers an async update, and handleAsyncUpdate opens the dialog on the message thread. Moves,
 * raises and scale changes are passed on to the content or the services.
 */
#include "shell/MainWindow.h"

#include "diagnostics/OlvexLog.h"
#include "shell/DisableVoiceIsolationDialog.h"
#include "shell/ReplugDeviceDialog.h"
#include "common/SettingsFile.h"
#include "shell/ShellImages.h"
#include "shell/SystemTray.h"
#include "ui/CustomLookAndFeel.h"

#include <AppKit/NSApplication.h>

namespace
{
/** The shortcuts: each is the command key (Ctrl here) with a letter, nothing else held. */
bool isShortcut (const juce::KeyPress& key, char letter)
{
    // The description names the modifiers as well as the key, so holding Shift too gives a
    // different text and no match.
    return key.getTextDescription() == juce::KeyPress (letter, juce::ModifierKeys::commandModifier, 0).getTextDescription();
}
} // namespace

bool OLVEXApplication::MacMainWindowKeyListener::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    auto* window = dynamic_cast<MainWindow*> (originatingComponent);
    // Returning false leaves the key unconsumed, so other handlers can still have it.
    if (window == nullptr) return false;
    if (isShortcut (key, 'm'))
    {
        window->setMinimised (! window->isMinimised());
        return true;
    }
    if (isShortcut (key, 'w') || isShortcut (key, 'q')) // closing hides; quitting is the menu's
    {
        window->closeButtonPressed();
        return true;
    }
    return false;
}

OLVEXApplication::MainWindow::MainWindow (IMainComponentFactory& factory, Services& s)
    : DocumentWindow ({}, juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      DocumentWindow::allButtons, true),
      services (s)
{
    // Stays hidden while it is being set up; setVisibility shows it later.
    setVisible (false);
    // The window takes ownership of the released pointer, and true makes it follow the content's
    // size.
    setContentOwned (factory.createMainComponent (*this).release(), true);

    setName ("OLVEX");
    addKeyListener (&keyListener);
    setWantsKeyboardFocus (true);
    setUsingNativeTitleBar (true);
    setTitleBarTextCentred (true);

    setResizable (true, false);
    setResizeLimits (960, 700, 2560, 1440);

    const auto icon = ShellImages::windowIcon();
    // The casts drop the fraction: an icon 1024 pixels wide becomes 104.
    setIcon (icon.rescaled ((int) (icon.getWidth() / 9.8), (int) (icon.getHeight() / 9.8), juce::Graphics::highResamplingQuality));

    buildSystemTrayComponent();
}

OLVEXApplication::MainWindow::~MainWindow()
{
    // Whatever refers back to this window is detached while it is still whole: the native peer's
    // listener entry, the tray item built with a reference to it, and a queued update that would
    // otherwise call into it.
    if (auto* peer = getPeer())
        peer->removeScaleFactorListener (this);
    trayItem = nullptr;
    cancelPendingUpdate();
    removeKeyListener (&keyListener);
}

bool OLVEXApplication::MainWindow::minimiseToTrayOnStartup() { return SettingsFile::getBool ("openAppToSystemTray", false); }

bool OLVEXApplication::MainWindow::getMininimizedToTray() { return minimiseToTrayOnStartup(); }

void OLVEXApplication::MainWindow::setVisibility (bool const& visible)
{
    // A saved position is applied once, before the window shows, then cleared so that later calls
    // leave the window where the user put it.
    if (windowPosition.isNotEmpty())
    {
        restoreWindowStateFromString (windowPosition); // an unusable string changes nothing
        windowPosition.clear();
    }
    setVisible (visible);
}

// The flag is set before the update is triggered, so the handler is sure to see it. Raising the
// same notice twice before the handler runs gives one dialog.
void OLVEXApplication::MainWindow::raiseNotice (Notice notice)
{
    switch (notice)
    {
        case Notice::replug: replugNoticePending = true; break;
        case Notice::micPermission: micPermissionNoticePending = true; break;
        case Notice::voiceIsolation: voiceIsolationNoticePending = true; break;
    }
    triggerAsyncUpdate();
}

void OLVEXApplication::MainWindow::handleAsyncUpdate()
{
    // Null when the current look-and-feel is of another class; the dialogs are then passed null.
    auto* lookAndFeel = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel());
    // The exchange reads and clears in one step, so a notice raised again while its dialog opens
    // sets the flag anew.
    if (replugNoticePending.exchange (false))
        ReplugDeviceDialog::Show (this, lookAndFeel);
    else if (micPermissionNoticePending.exchange (false))
        services.showMicPermissionsDialog (this, lookAndFeel);
    else if (voiceIsolationNoticePending.exchange (false))
        DisableVoiceIsolationDialog::Show (this, lookAndFeel);
}

void OLVEXApplication::MainWindow::buildSystemTrayComponent()
{
    // Keeps repeated calls harmless: the constructor builds the icon, and closeButtonPressed calls
    // again only if there is none.
    if (trayItem != nullptr) return;
    auto tray = std::make_unique<SystemTray> (*this);
    const auto image = ShellImages::menuBarIcon();
    tray->setIconImage (image, image);
    tray->setIconTooltip ("OLVEX");
    trayItem = std::move (tray);
}

void OLVEXApplication::MainWindow::restoreFromMenuBar()
{
    // Reverses both ways of going away: the application is unhidden and activated first, then the
    // window is shown, unminimised and brought forward with keyboard focus.
    auto& app = NSApplication::sharedApplication();
    app.unhide();
    app.activateIgnoringOtherApps (true);
    setVisible (true);
    if (isMinimised()) setMinimised (false);
    toFront (true);
}

void OLVEXApplication::MainWindow::closeButtonPressed()
{
    if (trayItem == nullptr) buildSystemTrayComponent();
    if (isFullScreen())
    {
        // Come back as a normal window when unhidden.
        setFullScreen (false);
        // Leaving the desktop and joining it again replaces the native window. The shadow setting
        // is read first, since it is switched off while the new style flags are worked out and put
        // back afterwards.
        const bool shadow = isDropShadowEnabled();
        removeFromDesktop();
        setDropShadowEnabled (false);
        addToDesktop (getDesktopWindowStyleFlags());
        setDropShadowEnabled (shadow);
    }
    NSApplication::sharedApplication().hide();
}

void OLVEXApplication::MainWindow::minimiseButtonPressed() { setMinimised (true); }

void OLVEXApplication::MainWindow::minimisationStateChanged (bool isNowMinimised)
{
    OlvexLog::milestone ("window", isNowMinimised ? "minimised" : "restored");
}

void OLVEXApplication::MainWindow::moved()
{
    // A child gets no callback of its own when only its parent window moves, so the content is
    // told here.
    if (auto* content = getContentComponent()) content->moved();
    DocumentWindow::moved(); // remembers the position and keeps the size limits, as the framework does
}

void OLVEXApplication::MainWindow::broughtToFront()
{
    if (auto* content = getContentComponent()) content->broughtToFront();
}

void OLVEXApplication::MainWindow::nativeScaleFactorChanged (double newScaleFactor)
{
    // Logged with two decimals, so 1.5 reads "1.50".
    OlvexLog::milestone ("display", "scale changed to " + juce::String (newScaleFactor, 2));
    services.updateGraphicsContext (getPeer());
}
