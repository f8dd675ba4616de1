#pragma once

#include <JuceHeader.h>

#include "shell/IMainComponentLifecycle.h"

class CustomLookAndFeel;
class MacSleepDelegateClass;

/** The saved window state read at start-up ("WindowPosition"); the main window's first
    setVisibility restores it and empties it. Message thread only. */
extern juce::String windowPosition;

/** Sets the flag of the switch the whole command line names ("-sitka", "-pronghorn", "-wapiti",
    "-zebra"; "-moose" and "-antelope" set nothing); any other command line sets nothing. */
void applyCommandLineSwitch (const juce::String& commandLine);

/** Runs when the system microphone mode changes and after the audio side sets a virtual-device
    mode other than off: any mode but the standard one raises the voice-isolation notice. */
void CheckMacVoiceIsolation();

/** Start-up's microphone check: raises the microphone-access notice when access is refused, and
    asks for it when the user has not decided yet. */
void CheckMicrophoneAccessAndRequestIfNeeded();

/** The process: start-up, quit, shutdown, a second start, system and display sleep and wake. */
class OLVEXApplication : public juce::JUCEApplication
{
public:
    class MainWindow;
    class MacMainWindowKeyListener;

    /** The services of other subsystems that start-up opens and shutdown closes, in one place so
        a test can record the order. The defaults are the real ones. */
    class Services
    {
    public:
        virtual ~Services() = default;
        virtual void openLog();
        /** Removes the temporaries that saves killed in an earlier run left in the program's
            folders (only names its writers make, only files older than `started`). */
        virtual void removeLeftoverTemporaries (juce::Time started);
        virtual void startCrashReporting();
        virtual void refreshReleaseChannel();
        virtual void updateGraphicsContext (juce::ComponentPeer* peer);
        virtual void noteSystemPowerEvent();
        virtual void shutdownCrashReporting();
        virtual void closeLog();
        /** The microphone-access dialog of the system-audio pages; nothing until they exist. */
        virtual void showMicPermissionsDialog (juce::Component* parent, CustomLookAndFeel* lookAndFeel) {}
        /** Ends the event loop after a quit request. */
        virtual void stopEventLoop() { juce::MessageManager::getInstance()->stopDispatchLoop(); }
    };

    /** The real services, and the main component over the parts of the floors above the shell. */
    explicit OLVEXApplication (std::unique_ptr<IMainComponentFactory> mainComponentFactory);
    OLVEXApplication (Services& services, IMainComponentFactory& mainComponentFactory);
    ~OLVEXApplication() override;

    const juce::String getApplicationName() override { return "OLVEX"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    /** System will-sleep and did-wake, from the sleep observer. */
    void suspended() override;
    void resumed() override;
    /** Display sleep and wake, from the sleep observer. */
    void screensDidSleep();
    void screensDidWake();

    MainWindow* getMainWindow() const { return mainWindow.get(); }
    Services& getServices() { return services; }

    /** The running application object, or null. */
    static OLVEXApplication* getRunning();

    /** The window's content as the main component, or null. */
    IMainComponentLifecycle* getMainComponent() const;

private:
    std::unique_ptr<Services> ownedServices;
    std::unique_ptr<IMainComponentFactory> ownedFactory;
    Services& services;
    IMainComponentFactory& mainComponentFactory;

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MacSleepDelegateClass> sleepObserver;
    bool systemSleepSeen = false;
    bool systemSuspended = false;
    bool screensAsleep = false;
    bool screensSuspended = false;
};
