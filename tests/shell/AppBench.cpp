// Start time and idle CPU of the application (not run by ctest):
//   app_bench [devices 0..3] [seconds]
// Measures, in one run, first the floor: a bare framework window, shown and idle, the part of
// the figure that no code of ours can remove. Then it starts the application object with the
// main component on the simulated bus (a Mic, a Mix and a Mix Screen, as many as asked), reports
// the time from start to the shown main window, then the CPU the process used while idle for the
// given seconds with the window shown and again with it closed to the tray, with the
// crash-report question already answered as after the first run. The menu-bar item is served to
// a status-item watcher on a private session bus the bench starts (dbus-run-session), the watcher
// in a process of its own so that its work does not count. Run it on a display (xvfb-run) with a
// scratch HOME.

#include "common/SettingsFile.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "diagnostics/CrashReporting.h"
#include "platform/SessionBus.h"
#include "profiles/ProfilesMainComponentParts.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "shell/Main.h"
#include "shell/MainComponent.h"
#include "shell/MainWindow.h"
#include "shell/SystemTray.h"
#include "sim/mic/SimMic.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"

#include <JuceHeader.h>

#include <AppKit/NSStatusBar.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace olvex::test
{
void prepareTestDisplay();
}

namespace
{
rusage usageNow()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage;
}

double seconds (timeval t) { return (double) t.tv_sec + (double) t.tv_usec / 1e6; }

/** The process's CPU share and its threads' wake-ups (voluntary context switches) per second,
    from construction to report(). The wake-ups hardly depend on the machine's load, the CPU
    share does. */
struct IdleWindow
{
    rusage start = usageNow();
    double wall0 = juce::Time::getMillisecondCounterHiRes();

    void report (const juce::String& what, const char* state) const
    {
        const auto end = usageNow();
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        const auto cpu = seconds (end.ru_utime) + seconds (end.ru_stime) - seconds (start.ru_utime) - seconds (start.ru_stime);
        std::printf ("idle, %s, window %s: %.2f %% of one core, %.0f wake-ups/s over %.0f s\n", what.toRawUTF8(), state,
                     100.0 * cpu / wall, (double) (end.ru_nvcsw - start.ru_nvcsw) / wall, wall);
    }
};

/** Calls `fn` on the message thread after ms, while the framework's own event loop waits. */
void after (double ms, std::function<void()> fn) { juce::Timer::callAfterDelay ((int) ms, std::move (fn)); }

/** Reports the idle CPU for `seconds` with the window shown, then, when there is a `hide`, hidden
    by it; then calls done. */
void measureIdle (const juce::String& what, double seconds, std::function<void()> hide, std::function<void()> done)
{
    after (3000, [what, seconds, hide, done] { // the start-up work settles
        // The framework runs a repaint timer per native window at the display's refresh rate.
        std::printf ("native windows: %d\n", juce::ComponentPeer::getNumPeers());
        auto shown = std::make_shared<IdleWindow>();
        after (seconds * 1000.0, [what, seconds, hide, done, shown] {
            shown->report (what, "shown");
            if (! hide)
                return done();
            hide();
            std::printf ("native windows: %d\n", juce::ComponentPeer::getNumPeers());
            auto hidden = std::make_shared<IdleWindow>();
            after (seconds * 1000.0, [what, done, hidden] {
                hidden->report (what, "closed to the tray");
                done();
            });
        });
    });
}

/** A bare framework window, idle; then `next`, once the window is gone. The loop's own quit
    cannot be undone, so the whole bench runs in one loop. */
void measureFloor (double seconds, std::function<void()> next)
{
    auto window = std::make_shared<juce::DocumentWindow> ("floor", juce::Colours::black, juce::DocumentWindow::allButtons);
    window->setUsingNativeTitleBar (true);
    window->centreWithSize (1280, 800);
    window->setVisible (true);
    measureIdle ("bare framework window (the floor)", seconds, {}, [window, next]() mutable {
        window.reset();
        next();
    });
}

/** A status-item watcher in a child process, until this process ends. */
void startWatcher (const std::string& address)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return;
    if (::fork() == 0)
    {
        ::close (fds[1]);
        {
            olvex::test::BusPeer watcher (address, olvex::test::BusPeer::Role::watcher);
            char c;
            while (::read (fds[0], &c, 1) > 0)
            {} // ends with the bench
        }
        ::_exit (0);
    }
    ::close (fds[0]); // the write end stays open, and closes with the bench
}
} // namespace

int main (int argc, char* argv[])
{
    const int devices = argc > 1 ? juce::jlimit (0, 3, std::atoi (argv[1])) : 0;
    const double seconds = argc > 2 ? std::atof (argv[2]) : 30.0;
    olvex::test::PrivateSessionBus session;
    if (session.address.empty())
        std::printf ("no private session bus (dbus-run-session): the system-tray icon stands in\n");
    else
        startWatcher (session.address);
    olvex::sim::SimUsbBus bus;
    if (devices >= 1)
    {
        olvex::sim::SimMic::Options mic;
        mic.serial = "0000000012345";
        bus.plug (std::make_shared<olvex::sim::SimMic> (mic));
    }
    for (int i = 1; i < devices; ++i)
    {
        olvex::sim::SimMix::Options mix;
        mix.serial = i == 1 ? "0000000000071" : "0000000000072";
        mix.screen = i == 2;
        mix.firmwareVersion = 0x12050000u | (uint32_t) WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
        bus.plug (std::make_shared<olvex::sim::SimMix> (mix));
    }

    olvex::test::prepareTestDisplay(); // a bare Xvfb has no window manager
    juce::ScopedJuceInitialiser_GUI gui;
    SettingsFile::set ("crashConsentRevision", CrashReporting::consentRevision); // answered: the steady state
    SettingsFile::set ("sendCrashAndDiagnosticReports", false);
    ProfilesMainComponentParts parts;
    OLVEXApplication::Services services;
    MainComponentFactory factory (parts);
    std::unique_ptr<OLVEXApplication> app;
    double start = 0;

    // Everything runs inside the framework's event loop, which waits for events as the
    // application's does; a loop polling for messages would cost more than it measures.
    std::function<void()> waitForWindow = [&] {
        if (app->getMainWindow() == nullptr || ! app->getMainWindow()->isShowing())
            return after (10, waitForWindow);
        std::printf ("start to main window: %.0f ms\n", juce::Time::getMillisecondCounterHiRes() - start);
        // Hidden as the user hides it: closing the window leaves the application in the tray.
        measureIdle (
            juce::String (devices) + " devices", seconds, [&] {
            const auto host = NSStatusBar::systemStatusBar().hostOf (*app->getMainWindow()->getTrayItem());
            std::printf ("menu-bar item: %s\n", host == NSStatusBar::Host::statusNotifierWatcher ? "a StatusNotifierItem"
                                                 : host == NSStatusBar::Host::systemTray          ? "the system-tray icon"
                                                                                                   : "not shown");
            app->getMainWindow()->closeButtonPressed(); }, [&] {
            app->shutdown();
            juce::MessageManager::getInstance()->stopDispatchLoop(); });
    };
    measureFloor (seconds, [&] {
        start = juce::Time::getMillisecondCounterHiRes();
        app = std::make_unique<OLVEXApplication> (services, factory);
        app->initialise ({});
        after (10, waitForWindow);
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
