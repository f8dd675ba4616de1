// Start time and idle CPU of the application (not run by ctest):
//   app_bench [devices 0..3] [seconds]
// Starts the application object with the main component on the simulated bus (a Mic, a Mix and
// a Mix Screen, as many as asked), reports the time from start to the shown main window, then
// the CPU the process used while idle for the given seconds with the window shown and again
// with it hidden. Run it on a display (xvfb-run) with a scratch HOME.

#include "devices/OlvexMixWinUsbDevice.h"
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
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (timeval t) { return (double) t.tv_sec + (double) t.tv_usec / 1e6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Measures the process's CPU share from now until report() is called. */
struct CpuWindow
{
    double cpu0 = cpuSeconds(), wall0 = juce::Time::getMillisecondCounterHiRes();
    double percent() const { return 100.0 * (cpuSeconds() - cpu0) / ((juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0); }
};

/** Calls `fn` on the message thread after ms, while the framework's own event loop waits. */
void after (double ms, std::function<void()> fn) { juce::Timer::callAfterDelay ((int) ms, std::move (fn)); }
} // namespace

int main (int argc, char* argv[])
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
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
    OLVEXApplication::Services services;
    MainComponentFactory factory (parts);
    OLVEXApplication app (services, factory);
    app.initialise ({});

    // Everything runs inside the framework's event loop, which waits for events as the
    // application's does; a loop polling for messages would cost more than it measures.
    const auto ms = seconds * 1000.0;
    std::function<void()> waitForWindow = [&] {
        if (app.getMainWindow() == nullptr || ! app.getMainWindow()->isShowing())
            return after (10, waitForWindow);
        std::printf ("start to main window: %.0f ms\n", juce::Time::getMillisecondCounterHiRes() - start);
        after (3000, [&] { // the start-up work settles
            auto shown = std::make_shared<CpuWindow>();
            after (ms, [&, shown] {
                std::printf ("idle CPU, %d devices, window shown: %.2f %% of one core over %.0f s\n", devices, shown->percent(), seconds);
                app.getMainWindow()->setVisible (false);
                auto hidden = std::make_shared<CpuWindow>();
                after (ms, [&, hidden] {
                    std::printf ("idle CPU, %d devices, window hidden: %.2f %% of one core over %.0f s\n", devices, hidden->percent(), seconds);
                    app.shutdown();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                });
            });
        });
    };
    after (10, waitForWindow);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
