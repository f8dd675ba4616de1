// An application object on the test's message thread, with its services and main component
// recorded, and the platform's power events, tray and microphone faked.
#pragma once

#include "support/MessageLoop.h"
#include "support/ScratchHome.h"

#include "shell/IMainWindowVisibility.h"
#include "shell/Main.h"
#include "shell/MainWindow.h"

#include <AppEnvironment/EnvironmentTesting.h>
#include <AppKit/AppKitTesting.h>
#include <AppKit/NSApplication.h>

#include <gtest/gtest.h>

namespace olvex::test
{

using Steps = std::vector<std::string>;

/** The real services, each call recorded; the event loop is not stopped. */
struct RecordingServices : OLVEXApplication::Services
{
    explicit RecordingServices (Steps& s) : steps (s) {}
    void openLog() override { steps.push_back ("openLog"); Services::openLog(); }
    void removeLeftoverTemporaries (juce::Time started) override
    {
        steps.push_back ("removeLeftoverTemporaries");
        Services::removeLeftoverTemporaries (started);
    }
    void startCrashReporting() override { steps.push_back ("startCrashReporting"); Services::startCrashReporting(); }
    void refreshReleaseChannel() override { steps.push_back ("refreshReleaseChannel"); }
    void updateGraphicsContext (juce::ComponentPeer*) override { steps.push_back ("updateGraphicsContext"); }
    void noteSystemPowerEvent() override { steps.push_back ("noteSystemPowerEvent"); }
    void shutdownCrashReporting() override { steps.push_back ("shutdownCrashReporting"); Services::shutdownCrashReporting(); }
    void closeLog() override { steps.push_back ("closeLog"); Services::closeLog(); }
    void showMicPermissionsDialog (juce::Component*, CustomLookAndFeel*) override { steps.push_back ("micPermissionsDialog"); }
    void stopEventLoop() override { steps.push_back ("stopEventLoop"); }
    Steps& steps;
};

/** Stands in for the main component: records what the application object asks of it. */
struct RecordingMainComponent : juce::Component, IMainComponentLifecycle
{
    RecordingMainComponent (Steps& s, IMainWindowVisibility& w) : steps (s), window (w)
    {
        setSize (1400, 750);
        steps.push_back ("mainComponent");
    }
    ~RecordingMainComponent() override { steps.push_back ("~mainComponent"); }
    void handleAppSuspend() override { steps.push_back ("handleAppSuspend"); }
    void handleAppResume() override { steps.push_back ("handleAppResume"); }
    void savePendingProfileChanges() override { steps.push_back ("savePendingProfileChanges"); }
    void handleScreensDidSleep() override { steps.push_back ("handleScreensDidSleep"); }
    void handleScreensDidWake() override { steps.push_back ("handleScreensDidWake"); }
    bool isFirmwareUpdateInProgress() override { return flashing; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff272629)); }

    Steps& steps;
    IMainWindowVisibility& window;
    bool flashing = false;
};

struct RecordingFactory : IMainComponentFactory
{
    explicit RecordingFactory (Steps& s) : steps (s) {}
    std::unique_ptr<juce::Component> createMainComponent (IMainWindowVisibility& window) override
    {
        if (onCreate) onCreate();
        return std::make_unique<RecordingMainComponent> (steps, window);
    }
    Steps& steps;
    std::function<void()> onCreate;
};

/** The services recorded, and the platform's power events, tray and microphone faked. */
struct FakedPlatform
{
    Steps steps;
    RecordingServices services { steps };
    appenv::FakeSystemPower power;
    appenv::FakeCaptureAuthorization capture { AVAuthorizationStatusAuthorized };
    appkit::FakeStatusBar statusBar;
};

class ApplicationFixture : public ::testing::Test, protected FakedPlatform
{
protected:
    ~ApplicationFixture() override
    {
        if (started) app.shutdown();
        NSApplication::sharedApplication().unhide();
        // A notice the program raised outlives its main window (it is a window of its own):
        // close it, so the next test in this process starts with none open.
        juce::Array<juce::Component::SafePointer<juce::DialogWindow>> notices;
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i))) notices.add (d);
        for (auto& d : notices) delete d.getComponent();
    }

    void start (const juce::String& commandLine = {})
    {
        app.initialise (commandLine);
        started = true;
    }

    void stop()
    {
        app.shutdown();
        started = false;
    }

    RecordingMainComponent& main() { return dynamic_cast<RecordingMainComponent&> (*window().getContentComponent()); }
    OLVEXApplication::MainWindow& window() { return *app.getMainWindow(); }

    /** Steps recorded since the last call. */
    Steps take()
    {
        Steps out;
        out.swap (steps);
        return out;
    }

    RecordingFactory factory { steps };
    OLVEXApplication app { services, factory };
    bool started = false;
};

} // namespace olvex::test
