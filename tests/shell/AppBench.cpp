// Start time, idle CPU and resident memory of the application (not run by ctest):
//   app_bench [devices 0..3] [seconds]
// Measures, in one run, first the floor: a bare framework window, shown and idle, the part of
// the figure that no code of ours can remove. Then it starts the application object with the
// program's parts on the simulated bus (a Mic, a Mix and a Mix Screen, as many as asked), reports
// the time from start to the shown main window, then the CPU the process used while idle for the
// given seconds with the window shown, its resident memory, and the CPU again with the window
// closed to the tray, with the crash-report question already answered as after the first run.
// Last, a process of its own starts the program with the other device count (a Mic after a run
// without devices, none after a run with) and reports its resident memory the same way;
// "app_bench --resident N" runs that process alone (with a Mix it first waits for the display's
// knob image cache, which a scratch home builds). The
// menu-bar item is served to a status-item watcher on a private session bus the bench starts
// (dbus-run-session), the watcher in a process of its own so that its work does not count. Run it
// on a display (xvfb-run) with a scratch HOME.

#include "ApplicationParts.h"
#include "support/BenchTiming.h"
#include "common/ProcessMemory.h"
#include "common/SettingsFile.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "diagnostics/CrashReporting.h"
#include "platform/SessionBus.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "screen/SharedKnobImageCaches.h"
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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

/** Reads the resident set every 100 ms for 8 s and prints the median with the lowest and highest
    (a single reading may or may not hold the framework's window image, kept 3 s after the last
    paint); then calls done. Its own phase, after the idle CPU's, whose wake-ups it would add to. */
void measureResident (const juce::String& what, std::function<void()> done)
{
    auto samples = std::make_shared<std::vector<long long>>();
    auto read = std::make_shared<std::function<void()>>();
    *read = [what, done, samples, read] {
        samples->push_back (olvex::test::residentBytes());
        if (samples->size() < 80)
            return after (100, *read);
        std::sort (samples->begin(), samples->end());
        const auto f = olvex::screen::SharedKnobImageCaches::figures();
        std::printf ("resident memory, %s, window shown: %.1f MB (the median over 8 s; %.1f to %.1f MB); knob image caches %d, %.1f MB\n",
                     what.toRawUTF8(), (double) (*samples)[samples->size() / 2] / 1e6, (double) samples->front() / 1e6,
                     (double) samples->back() / 1e6, f.caches, (double) f.heldBytes / 1e6);
        auto next = done;
        *read = nullptr; // the loop through itself ends here
        next();
    };
    after (100, *read);
}

/** Reports the idle CPU for `seconds` with the window shown and the resident memory, then, when
    there is a `hide`, hidden by it; then calls done. */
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
            measureResident (what, [what, seconds, hide, done] {
                hide();
                std::printf ("native windows: %d\n", juce::ComponentPeer::getNumPeers());
                auto hidden = std::make_shared<IdleWindow>();
                after (seconds * 1000.0, [what, done, hidden] {
                    hidden->report (what, "closed to the tray");
                    done();
                });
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

/** Waits until a display renderer's knob image cache has stopped growing (a Mix on a scratch
    home builds it first), at most ten minutes; then calls done. */
void waitForKnobImages (std::function<void()> done)
{
    auto state = std::make_shared<std::pair<size_t, int>> (0, 0); // held bytes, readings unchanged
    auto poll = std::make_shared<std::function<void()>>();
    const auto until = juce::Time::getMillisecondCounterHiRes() + 600'000.0;
    *poll = [state, poll, done, until] {
        const auto f = olvex::screen::SharedKnobImageCaches::figures();
        state->second = f.heldBytes > 0 && f.heldBytes == state->first ? state->second + 1 : 0;
        state->first = f.heldBytes;
        if (state->second < 6 && juce::Time::getMillisecondCounterHiRes() < until)
            return after (500, *poll);
        auto next = done;
        *poll = nullptr;
        after (3000, next);
    };
    after (500, *poll);
}

/** Runs this program for the resident memory alone with `devices` and prints its figure. */
void reportResidentOf (int devices)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    if (! child.start (juce::StringArray { self, "--resident", juce::String (devices) }, juce::ChildProcess::wantStdOut))
        return (void) std::printf ("could not start the run with %d devices\n", devices);
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (60'000);
    for (const auto& line : juce::StringArray::fromLines (out))
        if (line.startsWith ("resident memory") || line.startsWith ("start to main window"))
            std::printf ("%s\n", line.toRawUTF8());
}
} // namespace

int main (int argc, char* argv[])
{
    olvex::shareAllocatorArenas(); // as the program's own start does
    // "--resident N": the program with N devices for its resident memory alone.
    const bool residentOnly = argc > 2 && juce::String (argv[1]) == "--resident";
    const int devices = argc > 1 ? juce::jlimit (0, 3, std::atoi (argv[residentOnly ? 2 : 1])) : 0;
    const double seconds = argc > 2 && ! residentOnly ? std::atof (argv[2]) : 30.0;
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
    olvex::installApplicationCollaborators();
    juce::ScopedJuceInitialiser_GUI gui;
    SettingsFile::set ("crashConsentRevision", CrashReporting::consentRevision); // answered: the steady state
    SettingsFile::set ("sendCrashAndDiagnosticReports", false);
    olvex::ApplicationParts parts;
    olvex::ApplicationServices services;
    MainComponentFactory factory (parts);
    std::unique_ptr<OLVEXApplication> app;
    double start = 0;

    // Everything runs inside the framework's event loop, which waits for events as the
    // application's does; a loop polling for messages would cost more than it measures.
    std::function<void()> waitForWindow = [&] {
        if (app->getMainWindow() == nullptr || ! app->getMainWindow()->isShowing())
            return after (10, waitForWindow);
        std::printf ("start to main window: %.0f ms\n", juce::Time::getMillisecondCounterHiRes() - start);
        const auto stop = [&] {
            app->shutdown();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        };
        if (residentOnly)
            return after (3000, [&, stop] { // the start-up work settles
                const auto measure = [&, stop] { measureResident (juce::String (devices) + " devices", stop); };
                if (devices >= 2)
                    waitForKnobImages (measure);
                else
                    measure();
            });
        // Hidden as the user hides it: closing the window leaves the application in the tray.
        measureIdle (
            juce::String (devices) + " devices", seconds, [&] {
            const auto host = NSStatusBar::systemStatusBar().hostOf (*app->getMainWindow()->getTrayItem());
            std::printf ("menu-bar item: %s\n", host == NSStatusBar::Host::statusNotifierWatcher ? "a StatusNotifierItem"
                                                 : host == NSStatusBar::Host::systemTray          ? "the system-tray icon"
                                                                                                   : "not shown");
            app->getMainWindow()->closeButtonPressed(); }, stop);
    };
    const auto startProgram = [&] {
        start = juce::Time::getMillisecondCounterHiRes();
        app = std::make_unique<OLVEXApplication> (services, factory);
        app->initialise ({});
        after (10, waitForWindow);
    };
    if (residentOnly)
        startProgram();
    else
        measureFloor (seconds, startProgram);
    juce::MessageManager::getInstance()->runDispatchLoop();
    app.reset();
    if (! residentOnly)
        reportResidentOf (devices == 0 ? 1 : 0);
    olvex::uninstallApplicationCollaborators();
    return 0;
}
