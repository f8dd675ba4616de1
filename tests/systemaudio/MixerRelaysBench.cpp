// Benchmark of the relays beside the Mix Screen mixer relay (run by hand, not by ctest): the IO
// thread's CPU time per server cycle (512 frames at 96 kHz, deadline 5 333 us) in manual mode, on
// the real plug-in in the simulated audio server with the real-time check on:
//  1. the Mix Screen mixer relay alone (every crosspoint in use);
//  2. beside it the five aggregates of a studio-link relay and four mixer-input relays (line
//     inputs routed into "Mic", "Aux 1", "Aux 2" and "Link Out"), each with an IO proc that does
//     nothing: what the devices, the plug-in and the HAL do for them (the audio server's side);
//  3. the relays themselves in place of those procs.
// 3 - 2 is what the relays add to the application's IO threads. In manual mode the simulated
// hardware, the audio server and the plug-in run on the same thread, so 1 and 2 hold their work.
// Usage: mixer_relays_bench [cycles]
#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/OlvexDeviceHub.h"
#include "systemaudio/OlvexDeviceUIDs.h"
#include "systemaudio/RelayAggregateDescriptions.h"
#include "systemaudio/WrapperStateDictionaries.h"

#include "BenchCycles.h"

#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch_testing.h>

#include <JuceHeader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

using olvex::test::bench::settle;

namespace
{
constexpr double kRate = 96000.0;
constexpr UInt32 kFrames = 512;
constexpr const char* kStudio = "AppleUSBAudioEngine:OLVEX:OLVEX Studio:BENCH01C:1,2";

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "mixer_relays_bench: %s\n", what);
    std::exit (1);
}

void addDevice (const std::string& name, const std::string& uid, UInt32 inputs, UInt32 outputs)
{
    auto description = casim::stereoDevice (name, uid);
    description.input.streams = inputs > 0 ? std::vector<UInt32> { inputs } : std::vector<UInt32> {};
    description.output.streams = outputs > 0 ? std::vector<UInt32> { outputs } : std::vector<UInt32> {};
    description.sampleRate = kRate;
    description.bufferFrameSize = kFrames;
    if (casim::addDevice (description) == 0)
        fail ("a device could not be added");
}

/** An aggregate with an IO proc that does nothing. */
struct IdleAggregate
{
    explicit IdleAggregate (olvex::cf::Owned<CFDictionaryRef> d) : description (std::move (d))
    {
        if (createAggregateDevice (description.get(), device) != noErr
            || AudioDeviceCreateIOProcID (
                   device, [] (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*, const AudioTimeStamp*, void*) -> OSStatus { return noErr; },
                   nullptr, &proc)
                   != noErr
            || AudioDeviceStart (device, proc) != noErr)
            fail ("an idle aggregate could not be started");
    }
    ~IdleAggregate()
    {
        AudioDeviceStop (device, proc);
        AudioDeviceDestroyIOProcID (device, proc);
        destroyAggregateDevice (olvex::cf::stringOf (description.get(), kAudioAggregateDeviceUIDKey));
    }
    olvex::cf::Owned<CFDictionaryRef> description;
    AudioObjectID device = 0;
    AudioDeviceIOProcID proc = nullptr;
};

double perCycle (int cycles)
{
    return olvex::test::bench::perCycle (cycles, kFrames, kRate);
}

void report (const char* label, double seconds)
{
    const double deadlineUs = kFrames / kRate * 1e6;
    std::printf ("%-62s %8.2f us per cycle = %.3f%% of the %.0f us deadline\n", label, seconds * 1e6, seconds * 1e6 / deadlineUs * 100.0,
                 deadlineUs);
}
} // namespace

int main (int argc, char** argv)
{
    const int cycles = argc > 1 ? std::max (100, std::atoi (argv[1])) : 20000;
    juce::ScopedJuceInitialiser_GUI juce;
    casim::reset();
    addDevice ("Bench Headphones", "bench-headphones", 0, 2);
    addDevice ("OLVEX Studio", kStudio, 12, 11);
    for (int line = 1; line <= 4; ++line)
        addDevice ("Bench Line " + std::to_string (line), "bench-line-" + std::to_string (line), 2, 0);
    std::string error;
    if (! casim::loadPlugIn (OLVEX_PLUGIN_BUNDLE, &error))
        fail (error.c_str());
    casim::setHostProcessBundleID (olvex::mixscreen::kCompanionAppBundleID);
    settle();

    auto& hub = OlvexDeviceHub::getInstance();
    if (hub.setVirtualDeviceMode (OlvexDriverEventManager::mixScreen) != 0)
        fail ("the plug-in did not take mode mixScreen");
    settle();
    // Every crosspoint in use: the most work the matrix mixer can have.
    for (int input = 0; input < 12; ++input)
        for (int output = 0; output < 6; ++output)
            hub.getMixScreenProxy().setCrossoverVolume (input, output, 0.5f);
    casim::setRealTimeCheck (true);
    const double mixerAlone = perCycle (cycles);

    const char* inputs[] = { "Mic", "Aux 1", "Aux 2", "Link Out" };
    const auto studio = olvex::cf::makeString (kStudio);
    const auto relayUID = olvex::cf::makeString (studioLinkRelayUID (MacAudioDeviceDiscovery::USB1, "BENCH01"));
    double devicesOnly = 0;
    {
        std::vector<std::unique_ptr<IdleAggregate>> idle;
        const auto multiLink = olvex::cf::makeString (studioLinkMultiLinkDeviceUID (MacAudioDeviceDiscovery::USB1, kFirstPortLinkSetCode));
        idle.push_back (std::make_unique<IdleAggregate> (createMicRelayAggregateDescription (
            MicRelayStyle::studioLink, multiLink.get(), studio.get(), relayUID.get(), olvex::cf::makeString (kMicRelayAggregateName).get())));
        for (int line = 1; line <= 4; ++line)
            idle.push_back (std::make_unique<IdleAggregate> (createMixerInputRelayAggregateDescription (
                olvex::cf::makeString ("bench-line-" + std::to_string (line)).get(),
                olvex::cf::makeString (CorvadineAudioRouter::targetDeviceForMixerInput (inputs[line - 1])).get(), inputs[line - 1])));
        devicesOnly = perCycle (cycles);
    }
    settle();

    const auto links = createStudioLinkWrapperStateDictionary (4, kFirstPortLinkSetCode, "Bench Studio", MacAudioDeviceDiscovery::USB1);
    hub.OlvexStudioLinkRelayWrapperEnable (links.get(), MacAudioDeviceDiscovery::USB1, studio.get(), relayUID.get());
    MacAudioDeviceDiscovery().getListOfCaptureDevices(); // names the line inputs for the routers
    std::vector<std::unique_ptr<CorvadineAudioRouter>> routers;
    for (int line = 1; line <= 4; ++line)
    {
        routers.push_back (std::make_unique<CorvadineAudioRouter> (HardwareType::MixScreen));
        if (routers.back()->startRoutingInputDeviceToMixerPlaybackDevice ("Bench Line " + juce::String (line), inputs[line - 1]) != 0)
            fail ("a line input could not be routed");
    }
    settle();
    int running = 0;
    for (auto& relay : hub.getMixerInputRelays())
        running += relay->isRunning() ? 1 : 0;
    if (running != 4)
        fail ("not every mixer-input relay runs");
    const double withRelays = perCycle (cycles);
    const auto violations = casim::realTimeViolations();

    std::printf ("%d cycles of %u frames at %.0f Hz, real-time check %s: %llu violations\n", cycles, kFrames, kRate,
                 casim::realTimeCheckAvailable() ? "on" : "unavailable", (unsigned long long) violations);
    report ("1. the Mix Screen mixer relay (devices and plug-in included)", mixerAlone);
    report ("2. beside it the five relays' aggregates with idle IO procs", devicesOnly);
    report ("3. beside it the five relays", withRelays);
    report ("what the relays add to the IO threads (3 - 2)", withRelays - devicesOnly);

    routers.clear();
    hub.setVirtualDeviceMode (OlvexDriverEventManager::off);
    casim::setRealTimeCheck (false);
    return violations == 0 ? 0 : 1;
}
