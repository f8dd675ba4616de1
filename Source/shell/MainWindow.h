#pragma once

#include "shell/IMainWindowVisibility.h"
#include "shell/Main.h"

class SystemTray;

/** The window shortcuts. On this platform the command key is Ctrl. */
class OLVEXApplication::MacMainWindowKeyListener : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
};

/** The one main window: holds the main component, builds the menu-bar item, hides the
    application when closed, and serves the notices other code raises from any thread. */
class OLVEXApplication::MainWindow : public juce::DocumentWindow,
                                     public juce::AsyncUpdater,
                                     public IMainWindowVisibility,
                                     public juce::ComponentPeer::ScaleFactorListener
{
public:
    enum class Notice
    {
        replug,
        micPermission,
        voiceIsolation
    };

    MainWindow (IMainComponentFactory& factory, Services& services);
    ~MainWindow() override;

    void minimisationStateChanged (bool isNowMinimised) override;
    void moved() override;
    void broughtToFront() override;
    void closeButtonPressed() override;
    void minimiseButtonPressed() override;
    void nativeScaleFactorChanged (double newScaleFactor) override;
    void handleAsyncUpdate() override;
    void setVisibility (bool const& visible) override;
    bool getMininimizedToTray() override;

    /** The setting "openAppToSystemTray", read afresh. */
    static bool minimiseToTrayOnStartup();

    /** Any thread: marks the notice pending and asks for an update on the message thread. */
    void raiseNotice (Notice notice);

    /** Builds the menu-bar item unless it exists. */
    void buildSystemTrayComponent();
    SystemTray* getTrayItem() const { return trayItem.get(); }

    /** Unhides and activates the application, shows the window un-minimised and in front. */
    void restoreFromMenuBar();

private:
    Services& services;
    MacMainWindowKeyListener keyListener;
    std::unique_ptr<SystemTray> trayItem;
    std::atomic<bool> replugNoticePending { false };
    std::atomic<bool> micPermissionNoticePending { false };
    std::atomic<bool> voiceIsolationNoticePending { false };

    JUCE_DECLARE_NON_COPYABLE (MainWindow)
};
