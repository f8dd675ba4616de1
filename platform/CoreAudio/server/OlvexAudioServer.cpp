// olvex-audio-server: the audio server's host for plug-ins on Linux. It loads a plug-in bundle as
// the platform's server does (into the simulation of its own process) and publishes the devices the
// plug-in shows as PipeWire nodes of the user's session (its hidden ones as internal nodes), until
// SIGTERM or SIGINT, or until the session's daemon goes away.
//
//   olvex-audio-server <bundle.driver> [--controller <bundle id>]
//
// --controller: the bundle identifier under which control writes (the metadata object
// "olvex-audio-server") reach the plug-in, as the process that would make them.
#include "PipeWireNodes.h"

#include <CoreAudioSim/PlugInServer.h>
#include <pipewire/pipewire.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace
{
std::atomic<bool> quitting { false };

void onSignal (int)
{
    quitting.store (true);
}

std::string bundleIdentifier (const std::string& path)
{
    std::string identifier;
    auto* url = CFURLCreateFromFileSystemRepresentation (nullptr, reinterpret_cast<const UInt8*> (path.data()), (CFIndex) path.size(), true);
    if (auto* bundle = url != nullptr ? CFBundleCreate (nullptr, url) : nullptr)
    {
        char text[256] = {};
        if (auto* id = CFBundleGetIdentifier (bundle); id != nullptr && CFStringGetCString (id, text, sizeof (text), kCFStringEncodingUTF8))
            identifier = text;
        CFRelease (bundle);
    }
    if (url != nullptr)
        CFRelease (url);
    return identifier;
}

int usage()
{
    std::fprintf (stderr, "usage: olvex-audio-server <bundle.driver> [--controller <bundle id>]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    std::string bundle, controller;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--controller") == 0 && i + 1 < argc)
            controller = argv[++i];
        else if (argv[i][0] != '-' && bundle.empty())
            bundle = argv[i];
        else
            return usage();
    }
    if (bundle.empty())
        return usage();

    std::signal (SIGTERM, onSignal);
    std::signal (SIGINT, onSignal);
    pw_init (nullptr, nullptr);
    casim::setIOMode (casim::IOMode::RealTime);
    // Only the tests' build of the host carries the real-time check's hooks: there it watches the
    // plug-in's cycles and every stream callback, and a finding fails the run.
    const bool checked = casim::realTimeCheckAvailable();
    casim::setRealTimeCheck (checked);
    if (! controller.empty())
        casim::setHostProcessBundleID (controller);

    std::string error;
    if (! casim::loadPlugIn (bundle, &error))
    {
        std::fprintf (stderr, "olvex-audio-server: %s\n", error.c_str());
        return 1;
    }

    auto* driver = casim::plugInDriver (bundleIdentifier (bundle));
    if (driver == nullptr)
    {
        std::fprintf (stderr, "olvex-audio-server: %s has no bundle identifier\n", bundle.c_str());
        casim::unloadPlugIns();
        return 1;
    }

    int status = 0;
    {
        casim::server::NodePublisher publisher (driver);
        if (! publisher.connect (error))
        {
            std::fprintf (stderr, "olvex-audio-server: %s\n", error.c_str());
            status = 1;
        }
        else
        {
            // The device list changes when the plug-in shows or hides devices (and the sync looks
            // again every second for what no notice announces).
            AudioObjectPropertyAddress devices { kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
            auto listener = [] (AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
                static_cast<casim::server::NodePublisher*> (data)->wake();
                return kAudioHardwareNoError;
            };
            AudioObjectAddPropertyListener (kAudioObjectSystemObject, &devices, listener, &publisher);
            std::fprintf (stderr, "olvex-audio-server: serving %s\n", bundle.c_str());
            auto logged = publisher.graphCounts();
            while (! quitting.load() && publisher.connected()) // without its daemon it serves no one
            {
                publisher.sync();
                // A path through the host changes its delay only where the graph lost a cycle: the
                // cycles the host missed, the callbacks out of step and the streams' realignments
                // are logged as they come, at the monotonic clock's time (a soak lines them up with
                // what it heard).
                const auto now = publisher.graphCounts();
                if (now.missed != logged.missed || now.realigned != logged.realigned || now.outOfStep != logged.outOfStep)
                {
                    timespec at {};
                    clock_gettime (CLOCK_MONOTONIC, &at);
                    std::fprintf (stderr,
                                  "olvex-audio-server: at %lld.%03ld s the graph lost cycles: %llu missed by the host, %llu callbacks out of step, "
                                  "streams realigned %llu times (in all: %llu, %llu, %llu)\n",
                                  (long long) at.tv_sec, at.tv_nsec / 1000000, (unsigned long long) (now.missed - logged.missed),
                                  (unsigned long long) (now.outOfStep - logged.outOfStep), (unsigned long long) (now.realigned - logged.realigned),
                                  (unsigned long long) now.missed, (unsigned long long) now.outOfStep, (unsigned long long) now.realigned);
                }
                logged = now;
                publisher.waitForWork (1000); // also how a signal is noticed
            }
            AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &devices, listener, &publisher);
            // A callback out of step ran late into the next cycle (or twice in one); a realignment
            // left a gap or an overlap on the plug-in's timeline; a restart of the clock follows a
            // change of the graph's driver or rate.
            const auto counts = publisher.graphCounts();
            std::fprintf (stderr,
                          "olvex-audio-server: graph cycles %llu, cycles missed %llu, callbacks out of step %llu, clock restarts %llu, realignments %llu\n",
                          (unsigned long long) counts.cycles, (unsigned long long) counts.missed, (unsigned long long) counts.outOfStep,
                          (unsigned long long) counts.rebases, (unsigned long long) counts.realigned);
        }
    }
    casim::hostProcessLeaves();
    casim::unloadPlugIns();
    pw_deinit();
    if (checked)
    {
        casim::setRealTimeCheck (false);
        const auto violations = casim::realTimeViolations();
        std::fprintf (stderr, "olvex-audio-server: real-time violations: %llu\n", (unsigned long long) violations);
        if (violations > 0 && status == 0)
            status = 3;
    }
    return status;
}
