// Soak run of the Mix Screen path in the audio simulation's real-time mode: a client process plays
// a known tone into the plug-in's Chat device; the device hub's mixer relay, the matrix mixer at
// full volume and the listening relay carry it to simulated headphones. Every second of what the
// headphones receive is compared sample by sample with the tone and the delay found at the start.
// Not run by ctest: scripts/soak.sh [seconds] (default 600).
#include "support/ToneSoak.h"
#include "systemaudio/OlvexDeviceHub.h"

#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch_testing.h>

#include <JuceHeader.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// Rate at which the expected tone is computed. kChunk has to stay equal to it for one chunk to
// last one second, which the loop in main relies on when it counts chunks as seconds.
constexpr double kRate = 96000.0;
constexpr const char* kHeadphones = "soak-headphones";
constexpr uint32_t kChunk = 96000; // one second
// One period is 96000 / 437.3, about 219.53 samples, so the wave does not repeat on a whole number
// of samples.
const auto kTone = casim::Signal::sine (437.3, 0.5f);

// Starts a fresh recording and polls every 100 ms until both channels have kChunk frames. The
// caller is blocked for at least the second of audio it asks for.
casim::Recording recordChunk()
{
    casim::startRecording (kHeadphones, kChunk);
    for (;;)
    {
        // The main thread sits in this loop and runs no event loop, so work dispatched to the main
        // queue gets its turn only here.
        olvex::dispatch::drainMainQueue();
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        auto rec = casim::recording (kHeadphones);
        if (rec.channels.size() == 2 && rec.channels[0].size() >= kChunk)
            return rec;
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Text that is not a number makes atoi return 0, which is raised to 1, as is a negative count.
    // Without an argument the run lasts 600 s.
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 600;
    juce::ScopedJuceInitialiser_GUI juce;
    // Line buffering makes each progress line appear at once even when the output goes to a file
    // or a pipe.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    casim::reset();
    auto phones = casim::stereoDevice ("Soak Headphones", kHeadphones);
    // Without input streams the headphones are an output-only device.
    phones.input.streams.clear();
    casim::addDevice (phones);
    std::string error;
    if (! casim::loadPlugIn (OLVEX_PLUGIN_BUNDLE, &error))
    {
        std::fprintf (stderr, "cannot load the plug-in: %s\n", error.c_str());
        return 2;
    }
    casim::setHostProcessBundleID (olvex::mixscreen::kCompanionAppBundleID);
    casim::setRealTimeCheck (true);
    casim::setIOMode (casim::IOMode::RealTime);

    auto& hub = OlvexDeviceHub::getInstance();
    if (hub.setVirtualDeviceMode (OlvexDriverEventManager::mixScreen) != 0)
    {
        std::fprintf (stderr, "the plug-in did not take mode mixScreen\n");
        return 2;
    }
    // Unity gain matters here: the received samples are compared with kTone itself, not with a
    // scaled copy.
    hub.getMixScreenProxy().setCrossoverVolume (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Chat), 0, 1.0f);
    hub.getMixScreenListeningRelay().switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, kHeadphones, false);
    auto player = casim::startClientProcess (7000, "com.example.voip");
    // Setup failures exit with 2, which keeps them apart from 1, a run whose audio was missing or
    // not as expected.
    if (! hub.getMixScreenListeningRelay().hasRelay() || player == nullptr || ! player->startIO (olvex::mixscreen::kChatOutUID, { kTone, kTone }))
    {
        std::fprintf (stderr, "the path could not be set up\n");
        return 2;
    }

    std::printf ("soak: Mix Screen path, Chat -> mixer relay -> matrix mixer -> listening relay -> headphones, %d s at %.0f Hz\n", seconds,
                 kRate);
    recordChunk(); // the path fills up
    auto first = recordChunk();
    const olvex::test::soak::ToneCheck tone (kTone, kRate);
    size_t heard = 0;
    // The delay found here serves the later chunks too, although each is a separate recording,
    // because startSampleTime places every chunk in time. The value written to heard is used for
    // the first chunk's check only.
    auto found = tone.findDelay (first.channels[0], first.startSampleTime, heard);
    if (! found)
    {
        std::fprintf (stderr, "the tone never reached the headphones\n");
        return 1;
    }
    long delay = *found;
    std::printf ("delay through the path: %ld samples\n", delay);

    olvex::test::soak::Findings findings;
    tone.check (first.channels[0], first.channels[1], first.startSampleTime, delay, findings, heard);
    // Counting starts at 1 because the first chunk is already checked. With 600 s the loop handles
    // chunks 1 to 599 and last reports progress at 540.
    for (int s = 1; s < seconds; ++s)
    {
        const auto chunk = recordChunk();
        tone.check (chunk.channels[0], chunk.channels[1], chunk.startSampleTime, delay, findings);
        if (s % 60 == 0)
            std::printf ("%d s: %llu samples checked, %llu dropped, %llu repeated, %llu late, %llu wrong\n", s,
                         (unsigned long long) findings.checked, (unsigned long long) findings.dropped, (unsigned long long) findings.repeated,
                         (unsigned long long) findings.silent, (unsigned long long) findings.wrong);
    }

    player->exit();
    hub.setVirtualDeviceMode (OlvexDriverEventManager::off);
    // The statistics and violations are read before the simulation leaves real-time mode, after
    // the player and the mode have been shut down.
    const auto stats = casim::engineStats();
    const auto violations = casim::realTimeViolations();
    casim::setIOMode (casim::IOMode::Manual);

    std::printf ("checked %llu samples per channel (%d s)\n", (unsigned long long) findings.checked, seconds);
    std::printf ("dropped samples: %llu, repeated samples: %llu (in %llu slips)\n", (unsigned long long) findings.dropped,
                 (unsigned long long) findings.repeated, (unsigned long long) findings.slips);
    std::printf ("late samples (silence where the tone was due): %llu, wrong samples: %llu\n", (unsigned long long) findings.silent, (unsigned long long) findings.wrong);
    std::printf ("late cycles: %llu of %llu, latest start %.3f ms after due\n", (unsigned long long) stats.missedCycles,
                 (unsigned long long) stats.cycles, stats.maxLatenessMs);
    std::printf ("real-time check: %s, %llu violations\n", casim::realTimeCheckAvailable() ? "on" : "unavailable",
                 (unsigned long long) violations);
    // Late cycles are printed but do not decide the result: a cycle that started late fails the
    // run only if it also shows up in the samples or as a violation.
    const bool clean = findings.dropped + findings.repeated + findings.silent + findings.wrong + violations == 0;
    std::printf ("%s\n", clean ? "PASS" : "FAIL");
    return clean ? 0 : 1;
}
