// Start time and idle CPU of the application (not run by ctest):
//   app_bench [devices 0..3] [seconds]
//   app_bench floor [seconds]
// Starts the application object with the main component on the simulated bus (a Mic, a Mix and
// a Mix Screen, as many as asked), reports the time from start to the shown main window, then
// the CPU the process used while idle for the given seconds with the window shown and again
// with it hidden (closed to the tray), with the crash-report question already answered as after
// the first run. "floor" measures the same over a bare framework window with a tray icon: the
// part of the figure that no code of ours can remove. Run it on a display (xvfb-run) with a
// scratch HOME.

#include "common/SettingsFile.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "diagnostics/CrashReporting.h"
#include "profiles/ProfilesMainComponentParts.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "shell/Main.h"
#include "shell/MainComponent.h"
#include "shell/MainWindow.h"
#include "sim/mic/SimMic.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"

#include <JuceHeader.h>

#include <sys/resource.h>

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

/** Reports the idle CPU for `seconds` with the window shown, then hidden by `hide`, then calls done. */
void measureIdle (const juce::String& what, double seconds, std::function<void()> hide, std::function<void()> done)
{
    after (3000, [what, seconds, hide, done] { // the start-up work settles
        // The framework runs a repaint timer per native window at the display's refresh rate.
        std::printf ("native windows: %d\n", juce::ComponentPeer::getNumPeers());
        auto shown = std::make_shared<IdleWindow>();
        after (seconds * 1000.0, [what, seconds, hide, done, shown] {
            shown->report (what, "shown");
            hide();
            auto hidden = std::make_shared<IdleWindow>();
            after (seconds * 1000.0, [what, done, hidden] {
                hidden->report (what, "hidden");
                done();
            });
        });
    });
}

/** A bare framework window and tray icon, idle. */
void runFloor (double seconds)
{
    juce::DocumentWindow window ("floor", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setUsingNativeTitleBar (true);
    window.centreWithSize (1280, 800);
    window.setVisible (true);
    juce::SystemTrayIconComponent tray;
    juce::Image icon (juce::Image::ARGB, 22, 22, true);
    tray.setIconImage (icon, icon);
    measureIdle ("framework window and tray icon only", seconds, [&] { window.setVisible (false); },
                 [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}
} // namespace

int main (int argc, char* argv[])
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    if (argc > 1 && juce::String (argv[1]) == "floor")
    {
        olvex::test::prepareTestDisplay();
        juce::ScopedJuceInitialiser_GUI gui;
        runFloor (argc > 2 ? std::atof (argv[2]) : 60.0);
        return 0;
    }
    const int devices = argc > 1 ? juce::jlimit (0, 3, std::atoi (argv[1])) : 0;
    const double seconds = argc > 2 ? std::atof (argv[2]) : 60.0;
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
    ProfilesMainComponentParts parts;
    SettingsFile::set ("crashConsentRevision", CrashReporting::consentRevision); // answered: the steady state
    SettingsFile::set ("sendCrashAndDiagnosticReports", false);
    OLVEXApplication::Services services;
    MainComponentFactory factory (parts);
    OLVEXApplication app (services, factory);
    app.initialise ({});

    // Everything runs inside the framework's event loop, which waits for events as the
    // application's does; a loop polling for messages would cost more than it measures.
    std::function<void()> waitForWindow = [&] {
        if (app.getMainWindow() == nullptr || ! app.getMainWindow()->isShowing())
            return after (10, waitForWindow);
        std::printf ("start to main window: %.0f ms\n", juce::Time::getMillisecondCounterHiRes() - start);
        // Hidden as the user hides it: closing the window leaves the application in the tray.
        measureIdle (juce::String (devices) + " devices", seconds, [&] { app.getMainWindow()->closeButtonPressed(); }, [&] {
            app.shutdown();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    };
    after (10, waitForWindow);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
