// Benchmark of the facade's periodic work (run by hand, not by ctest), on the real plug-in in the
// simulated audio server with the real-time check on:
//  1. eight input meters on 48 kHz, 512-frame devices: the IO thread's CPU time per cycle (deadline
//     10 667 us), against the same devices with IO procs that do nothing (the meters' own cost is
//     the difference);
//  2. one sessions refresh (the knob activity read and every application named) with 50 applications
//     playing, against the pages' 1000 ms refresh: the first (every name looked up) and a later one.
// Usage: facade_bench [cycles]
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacAudioSessionDiscovery.h"
#include "systemaudio/MacPeakMeters.h"
#include "systemaudio/OlvexDeviceHub.h"

#include "BenchCycles.h"

#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch_testing.h>

#include <JuceHeader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using olvex::test::bench::settle;

namespace
{
constexpr double kRate = 48000.0;
constexpr UInt32 kFrames = 512;
constexpr int kInputs = 8;
constexpr int kApplications = 50;

// Exits with status 1 from wherever it is called, without destroying the locals of main, so
// nothing is torn down in order. Being noreturn, it can end a branch that would otherwise have to
// yield a value.
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "facade_bench: %s\n", what);
    std::exit (1);
}

// Both the idle and the metered run go through this one wrapper, with the same frame count and
// rate, so that subtracting one from the other leaves just the meters. The result is in seconds:
// it is multiplied by 1e6 for printing.
double perCycle (int cycles)
{
    return olvex::test::bench::perCycle (cycles, kFrames, kRate);
}

double milliseconds (std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - since).count();
}
} // namespace

int main (int argc, char** argv)
{
    // Fewer than 500 cycles are raised to 500. Text that is no number counts as 0 in atoi and so
    // gives 500 too.
    const int cycles = argc > 1 ? std::max (500, std::atoi (argv[1])) : 20000;
    juce::ScopedJuceInitialiser_GUI juce;
    casim::reset();
    std::vector<std::string> uids;
    for (int i = 1; i <= kInputs; ++i)
    {
        auto description = casim::stereoDevice ("Bench Input " + std::to_string (i), "bench-input-" + std::to_string (i));
        // Without output streams the device is an input only.
        description.output.streams = {};
        description.sampleRate = kRate;
        description.bufferFrameSize = kFrames;
        if (casim::addDevice (description) == 0)
            fail ("a device could not be added");
        casim::setInputSignal (description.uid, -1, casim::Signal::sine (440.0, 0.5f));
        uids.push_back (description.uid);
    }
    MacAudioDeviceDiscovery().getListOfCaptureDevices(); // names the inputs for the meters
    // Switched on before the idle run, so that both runs are measured under the same check and any
    // cost of it drops out of the difference.
    casim::setRealTimeCheck (true);

    double idle = 0;
    {
        std::vector<std::pair<AudioObjectID, AudioDeviceIOProcID>> procs;
        for (auto& uid : uids)
        {
            AudioDeviceIOProcID proc = nullptr;
            const auto device = casim::deviceForUID (uid);
            // The lambda captures nothing, which is what lets it convert to the plain C function
            // pointer Core Audio takes.
            if (AudioDeviceCreateIOProcID (
                    device, [] (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void*) -> OSStatus { return noErr; },
                    nullptr, &proc)
                    != noErr
                || AudioDeviceStart (device, proc) != noErr)
                fail ("an idle IO proc could not be started");
            procs.emplace_back (device, proc);
        }
        idle = perCycle (cycles);
        // The idle procs must be gone before the meters start, or their cycles would be counted in
        // the metered run as well.
        for (auto [device, proc] : procs)
        {
            AudioDeviceStop (device, proc);
            AudioDeviceDestroyIOProcID (device, proc);
        }
    }
    double metered = 0;
    float level = 0;
    {
        // The inner scope releases the meters, then the collector, before the plug-in part begins.
        // The level is therefore copied out before the closing brace.
        MacPeakMeterCollector collector;
        std::vector<std::shared_ptr<IPeakMeter>> meters;
        for (int i = 1; i <= kInputs; ++i)
            if (auto meter = collector.getPeakMeterInfoForInputSource ("Bench Input " + juce::String (i)))
                meters.push_back (meter);
            else
                fail ("a meter could not be made");
        metered = perCycle (cycles);
        level = meters.front()->getPeakValue();
    }
    // Read right after the metered run, so the count covers the idle procs and the meters but not
    // the sessions refresh below.
    const auto violations = casim::realTimeViolations();
    casim::setRealTimeCheck (false);

    // 50 applications playing into System.
    std::string error;
    if (! casim::loadPlugIn (OLVEX_PLUGIN_BUNDLE, &error))
        fail (error.c_str());
    casim::setHostProcessBundleID (olvex::mixscreen::kCompanionAppBundleID);
    settle();
    auto& hub = OlvexDeviceHub::getInstance();
    if (hub.setVirtualDeviceMode (OlvexDriverEventManager::mixScreen) != 0)
        fail ("the plug-in did not take mode mixScreen");
    settle();
    std::vector<std::shared_ptr<casim::ClientProcess>> players;
    for (int i = 0; i < kApplications; ++i)
    {
        // Process IDs 7000 to 7049 and a bundle ID for each keep the players apart as 50
        // applications.
        players.push_back (casim::startClientProcess (7000 + i, "org.example.bench" + std::to_string (i)));
        // The null test comes first, so startIO is not called on a player that was not created.
        if (players.back() == nullptr || ! players.back()->startIO (olvex::mixscreen::kSystemOutUID, { casim::Signal::sine (440.0, 0.1f) }))
            fail ("a player could not start");
    }
    KnobOutputActivityDebounced::getInstance().get(); // the plug-in sizes its report at a read
    // Eight cycles of 512 frames, 4096 in all, pass between the activity read and the timed
    // refresh. The same number passes before the second one.
    casim::advanceFrames ((uint64_t) kFrames * 8, 96000.0);
    auto start = std::chrono::steady_clock::now();
    const auto names = getActiveOutputAppDisplayNames();
    const double first = milliseconds (start);
    casim::advanceFrames ((uint64_t) kFrames * 8, 96000.0);
    start = std::chrono::steady_clock::now();
    const auto again = getActiveOutputAppDisplayNames();
    const double later = milliseconds (start);
    // Checked after both timings so that it is not part of them. A refresh that listed fewer
    // applications would have done less work, and its time would mean nothing.
    if ((int) names.size() != kApplications || (int) again.size() != kApplications)
        fail ("not every application was listed");

    // kRate is a double, so this is no integer division: 512 / 48000 * 1e6 gives 10 666.7 us.
    const double deadlineUs = kFrames / kRate * 1e6;
    std::printf ("%d cycles of %u frames at %.0f Hz, real-time check %s: %llu violations; a meter read %.0f\n", cycles, kFrames, kRate,
                 casim::realTimeCheckAvailable() ? "on" : "unavailable", (unsigned long long) violations, level);
    std::printf ("eight input devices with idle IO procs   %8.2f us per cycle\n", idle * 1e6);
    std::printf ("eight input meters                        %8.2f us per cycle\n", metered * 1e6);
    // An added cost of 10.67 us would print as 0.100%. The difference of two measurements can also
    // come out slightly negative when the meters cost less than the noise.
    std::printf ("what the meters add                       %8.2f us = %.3f%% of the %.0f us deadline\n", (metered - idle) * 1e6,
                 (metered - idle) * 1e6 / deadlineUs * 100.0, deadlineUs);
    // Dividing milliseconds by 10 gives the percentage of 1000 ms: 5 ms is 0.5%.
    std::printf ("sessions refresh of %d applications: first %.3f ms = %.3f%%, later %.3f ms = %.3f%% of 1000 ms\n", kApplications, first,
                 first / 10.0, later, later / 10.0);

    // The players are let go before the mode is switched off, so the bench no longer holds clients
    // on System when the mode changes.
    players.clear();
    hub.setVirtualDeviceMode (OlvexDriverEventManager::off);
    // Only real-time violations decide the exit status here. The times are printed for a person to
    // judge.
    return violations == 0 ? 0 : 1;
}
