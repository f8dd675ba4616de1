/*
 * Runs the application from start-up to shutdown and passes sleep, wake and a second start on to
 * the main window and its content. initialise opens the log and crash reporting, builds the
 * window, then adds the sleep observer; shutdown goes the opposite way and closes the log last.
 * The microphone checks find the window through the running application object, so a notice raised
 * before mainWindow is set is lost. Two pairs of flags keep repeated sleep and wake notices from
 * reaching the main component twice.
 */
#include "shell/Main.h"

#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "common/AppGlobals.h"
#include "shell/MacSleepDelegateClass.h"
#include "shell/MainWindow.h"
#include "common/SettingsFile.h"
#include "common/XmlFiles.h"
#include "ui/CustomLookAndFeel.h"
#include "usb/DeviceReportLines.h"

#include <AVFoundation/AVFoundation.h>
#include <AppKit/NSApplication.h>

juce::String windowPosition;

// ---- Services ----------------------------------------------------------------------------------

void OLVEXApplication::Services::openLog() { OlvexLog::start(); }

// The application-data folder is scanned twice, the first time by file extension, and the
// Documents folder once; the three counts are added for a single log line.
void OLVEXApplication::Services::removeLeftoverTemporaries (juce::Time started)
{
    const auto config = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OLVEX");
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("OLVEX");
    // The framework's own saves of the settings and the source names left theirs beside them.
    const auto removed = olvex::xml::removeLeftoverTemporaries (config, started, false, { ".settings", ".xml" })
                         + olvex::xml::removeLeftoverTemporaries (config, started, true)
                         + olvex::xml::removeLeftoverTemporaries (documents, started, true);
    if (removed > 0)
        OlvexLog::write ("files", juce::String (removed) + " temporaries of earlier saves removed");
}
void OLVEXApplication::Services::startCrashReporting() { CrashReporting::start(); }
void OLVEXApplication::Services::refreshReleaseChannel() { CrashReporting::refreshReleaseChannel(); }
void OLVEXApplication::Services::updateGraphicsContext (juce::ComponentPeer* peer) { CrashReporting::updateGraphicsContext (peer); }
void OLVEXApplication::Services::noteSystemPowerEvent() { CrashReporting::noteSystemPowerEvent(); }
void OLVEXApplication::Services::shutdownCrashReporting() { CrashReporting::shutdown(); }
void OLVEXApplication::Services::closeLog() { OlvexLog::shutdown(); }

// ---- Free functions -------------------------------------------------------------------------------

namespace
{
// Looks the window up when called instead of holding a pointer, so a late call, such as the answer
// to the access request, drops the notice if the window is gone.
void raiseNotice (OLVEXApplication::MainWindow::Notice notice)
{
    if (auto* app = OLVEXApplication::getRunning())
        if (auto* window = app->getMainWindow())
            window->raiseNotice (notice);
}
} // namespace

void CheckMacVoiceIsolation()
{
    // The microphone mode can only be read from macOS 12 on, so the version test comes first.
    if (! NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion ({ 12, 0, 0 })) return;
    if (AVCaptureDevice::activeMicrophoneMode() == AVCaptureMicrophoneModeStandard) return;
    raiseNotice (OLVEXApplication::MainWindow::Notice::voiceIsolation);
}

void CheckMicrophoneAccessAndRequestIfNeeded()
{
    switch (AVCaptureDevice::authorizationStatusForMediaType (AVMediaTypeAudio))
    {
        case AVAuthorizationStatusRestricted:
        case AVAuthorizationStatusDenied:
            raiseNotice (OLVEXApplication::MainWindow::Notice::micPermission);
            break;
        case AVAuthorizationStatusNotDetermined:
            AVCaptureDevice::requestAccessForMediaType (AVMediaTypeAudio, [] (bool granted) {
                // Answered on another thread; the window is reached on the message thread, where it
                // cannot be deleted meanwhile.
                if (! granted)
                    juce::MessageManager::callAsync ([] { raiseNotice (OLVEXApplication::MainWindow::Notice::micPermission); });
            });
            break;
        default:
            break;
    }
}

// ---- Application object ---------------------------------------------------------------------------

OLVEXApplication::OLVEXApplication (std::unique_ptr<IMainComponentFactory> factory)
    : ownedServices (std::make_unique<Services>()),
      ownedFactory (std::move (factory)),
      services (*ownedServices),
      mainComponentFactory (*ownedFactory)
{
}

// Borrows both arguments: ownedServices and ownedFactory stay null, so the caller keeps the two
// objects alive for as long as this one.
OLVEXApplication::OLVEXApplication (Services& s, IMainComponentFactory& factory) : services (s), mainComponentFactory (factory) {}

// Defined here because the header only forward-declares MainWindow and MacSleepDelegateClass, and
// the unique_ptr members need the full types to delete them.
OLVEXApplication::~OLVEXApplication() = default;

const juce::String OLVEXApplication::getApplicationVersion() { return olvexBuildVersion; }

OLVEXApplication* OLVEXApplication::getRunning() { return dynamic_cast<OLVEXApplication*> (juce::JUCEApplicationBase::getInstance()); }

IMainComponentLifecycle* OLVEXApplication::getMainComponent() const
{
    return mainWindow != nullptr ? dynamic_cast<IMainComponentLifecycle*> (mainWindow->getContentComponent()) : nullptr;
}

void applyCommandLineSwitch (const juce::String& commandLine)
{
    // The whole command line is the switch: two switches together set nothing.
    struct Switch
    {
        const char* text;
        bool* flag;
    };
    const Switch switches[] = { { "-moose", nullptr },           { "-sitka", &internalTestOTAMode }, { "-pronghorn", &publicTestOTAMode },
                                { "-antelope", nullptr },        { "-wapiti", &outputDeviceInfo },   { "-zebra", &outputUsbInfo } };
    for (auto& s : switches)
        if (commandLine == s.text && s.flag != nullptr)
            *s.flag = true;
}

void OLVEXApplication::initialise (const juce::String& commandLine)
{
    // Taken before anything is written, so files this run creates are newer than the limit and are
    // not removed as leftovers.
    const auto started = juce::Time::getCurrentTime();
    services.openLog();
    services.removeLeftoverTemporaries (started);
    services.startCrashReporting();
    OlvexLog::milestone ("boot", "OLVEX App " + getApplicationVersion() + " starting on " + juce::SystemStats::getOperatingSystemName());
    applyCommandLineSwitch (commandLine);
    // Comes after the switch, which can set the test-mode flags that crash reporting was started
    // without.
    services.refreshReleaseChannel();

    auto window = std::make_unique<MainWindow> (mainComponentFactory, services);
    if (MainWindow::minimiseToTrayOnStartup())
    {
        window->setVisible (true);
        NSApplication::sharedApplication().hide();
    }
    mainWindow = std::move (window);
    // Read after the window is built and, on a tray start, shown, so the saved position is not yet
    // in the variable during those steps.
    windowPosition = SettingsFile::getString ("WindowPosition");

    if (sleepObserver == nullptr)
    {
        sleepObserver = std::make_unique<MacSleepDelegateClass>();
        sleepObserver->install();
    }
    // Needs mainWindow set: with access already refused, the notice is raised inside this call.
    CheckMicrophoneAccessAndRequestIfNeeded();

    OlvexLog::milestone ("boot", "main window created in " + juce::String (OlvexLog::millisecondsSinceStart()) + " ms");
    services.updateGraphicsContext (mainWindow->getPeer());
    if (auto* peer = mainWindow->getPeer())
        peer->addScaleFactorListener (mainWindow.get()); // a listener list: added once
}

void OLVEXApplication::systemRequestedQuit()
{
    if (mainWindow == nullptr) return;
    auto* main = getMainComponent();
    // Content that is not a main component gives null: there is then no update to wait for and
    // nothing to save, and the loop just stops.
    if (main != nullptr && main->isFirmwareUpdateInProgress())
    {
        // Ending now would leave a device half written: the user quits once the update is done.
        OlvexLog::milestone ("app", "quit refused: a firmware update is in progress");
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Firmware Update in Progress",
                                                "OLVEX App can quit once the firmware update has finished.", "OK", mainWindow.get());
        return;
    }
    if (main != nullptr)
    {
        main->savePendingProfileChanges();
        main->handleAppSuspend();
    }
    services.stopEventLoop();
}

void OLVEXApplication::shutdown()
{
    // Goes first, so no sleep or wake notice reaches a window that is being torn down.
    sleepObserver = nullptr;
    if (auto* main = getMainComponent())
        main->savePendingProfileChanges();
    if (mainWindow != nullptr)
    {
        // The state is read from the live window, so this block must come before mainWindow is
        // cleared.
        SettingsFile settings;
        settings->setValue ("WindowPosition", mainWindow->getWindowStateAsString());
        if (! settings.save())
            OlvexLog::write ("app", "the window position was not saved");
    }
    mainWindow = nullptr;
    OlvexLog::milestone ("app", "shutdown after " + juce::String (OlvexLog::millisecondsSinceStart() / 1000) + " s");
    services.shutdownCrashReporting();
    services.closeLog();
}

void OLVEXApplication::anotherInstanceStarted (const juce::String&)
{
    auto& app = NSApplication::sharedApplication();
    app.unhide();
    app.activateIgnoringOtherApps (true);
    if (mainWindow == nullptr) return;
    if (! mainWindow->isVisible()) mainWindow->setVisible (true);
    // Switched on and off again around the raise, so the window comes above those of other
    // applications without staying there.
    mainWindow->setAlwaysOnTop (true);
    if (! mainWindow->isMinimised()) // on this platform bringing to front would also restore it
        mainWindow->toFront (true);
    mainWindow->setAlwaysOnTop (false);
}

// Every will-sleep notice is recorded as a power event, but only the first before a wake reaches
// handleAppSuspend: two notices give two events and one suspend.
void OLVEXApplication::suspended()
{
    systemSleepSeen = true;
    services.noteSystemPowerEvent();
    if (systemSuspended) return;
    OlvexLog::milestone ("power", "system suspend");
    if (auto* main = getMainComponent()) main->handleAppSuspend();
    systemSuspended = true;
}

void OLVEXApplication::resumed()
{
    // A wake without a sleep before it is ignored; clearing both flags at the end makes a second
    // wake for the same sleep ignored too.
    if (! systemSleepSeen) return;
    OlvexLog::milestone ("power", "system resume");
    services.noteSystemPowerEvent();
    services.updateGraphicsContext (mainWindow != nullptr ? mainWindow->getPeer() : nullptr);
    if (auto* main = getMainComponent()) main->handleAppResume();
    systemSleepSeen = false;
    systemSuspended = false;
}

// Kept apart from the system flags, so displays that sleep on their own do not suspend the
// application. Repeats are dropped the same way: sleep, sleep, wake gives one call to each
// handler.
void OLVEXApplication::screensDidSleep()
{
    screensAsleep = true;
    if (screensSuspended) return;
    if (auto* main = getMainComponent()) main->handleScreensDidSleep();
    screensSuspended = true;
}

void OLVEXApplication::screensDidWake()
{
    if (! screensAsleep) return;
    if (auto* main = getMainComponent()) main->handleScreensDidWake();
    screensAsleep = false;
    screensSuspended = false;
}
