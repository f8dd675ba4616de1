// Soak run of the Mix Screen path in the audio simulation's real-time mode: a client process plays
// a known tone into the plug-in's Chat device; the device hub's mixer relay, the matrix mixer at
// full volume and the listening relay carry it to simulated headphones. Every second of what the
// headphones receive is compared sample by sample with the tone and the delay found at the start.
// Not run by ctest: scripts/soak.sh [seconds] (default 600).
#include "systemaudio/OlvexDeviceHub.h"

#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>
#include <dispatch/dispatch_testing.h>

#include <JuceHeader.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace
{
constexpr double kRate = 96000.0;
constexpr const char* kHeadphones = "soak-headphones";
constexpr uint32_t kChunk = 96000; // one second
constexpr int kSearch = 4096;      // how far a slip of the delay is looked for
const auto kTone = casim::Signal::sine (437.3, 0.5f);

struct Findings
{
    uint64_t checked = 0, dropped = 0, repeated = 0, silent = 0, wrong = 0, slips = 0;
};

bool matchesFrom (const std::vector<float>& channel, double start, size_t i, long delay, size_t run)
{
    for (size_t k = i; k < std::min (channel.size(), i + run); ++k)
        if (channel[k] != kTone.sampleAt (start + (double) k - (double) delay, kRate))
            return false;
    return true;
}

/** The delay of the path, from the first frame where the tone is heard; that frame in `from`. */
std::optional<long> findDelay (const std::vector<float>& channel, double start, size_t& from)
{
    for (from = 0; from < channel.size() && channel[from] == 0.0f; ++from)
    {
    }
    for (long delay = 0; delay < 4 * kSearch; ++delay)
        if (matchesFrom (channel, start, from, delay, 256))
            return delay;
    return std::nullopt;
}

/** Compares one recorded chunk with the tone at the expected delay and follows any slip of it. */
void check (const casim::Recording& rec, long& delay, Findings& findings, size_t from = 0)
{
    const auto& left = rec.channels[0];
    const auto& right = rec.channels[1];
    bool lost = false; // no slip explained the last wrong sample: don't search again until the tone is back
    for (size_t i = from; i < left.size(); ++i)
    {
        ++findings.checked;
        const float expected = kTone.sampleAt (rec.startSampleTime + (double) i - (double) delay, kRate);
        if (left[i] == expected && right[i] == left[i])
        {
            lost = false;
            continue;
        }
        if (left[i] == 0.0f && right[i] == 0.0f)
        {
            ++findings.silent; // a cycle came too late to carry it
            continue;
        }
        // A slip: the tone goes on at another delay (later: repeated samples; earlier: dropped ones).
        std::optional<long> slipped;
        for (long shift = 1; shift <= kSearch && ! slipped && ! lost; ++shift)
            for (long candidate : { delay + shift, delay - shift })
                if (candidate >= 0 && matchesFrom (left, rec.startSampleTime, i, candidate, 64))
                {
                    slipped = candidate;
                    break;
                }
        if (slipped)
        {
            ++findings.slips;
            (*slipped > delay ? findings.repeated : findings.dropped) += (uint64_t) std::labs (*slipped - delay);
            delay = *slipped;
        }
        else
        {
            ++findings.wrong;
            lost = true;
        }
    }
}

casim::Recording recordChunk()
{
    casim::startRecording (kHeadphones, kChunk);
    for (;;)
    {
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
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 600;
    juce::ScopedJuceInitialiser_GUI juce;
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    casim::reset();
    auto phones = casim::stereoDevice ("Soak Headphones", kHeadphones);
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
    hub.getMixScreenProxy().setCrossoverVolume (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Chat), 0, 1.0f);
    hub.getMixScreenListeningRelay().switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, kHeadphones, false);
    auto player = casim::startClientProcess (7000, "com.example.voip");
    if (! hub.getMixScreenListeningRelay().hasRelay() || player == nullptr || ! player->startIO (olvex::mixscreen::kChatOutUID, { kTone, kTone }))
    {
        std::fprintf (stderr, "the path could not be set up\n");
        return 2;
    }

    std::printf ("soak: Mix Screen path, Chat -> mixer relay -> matrix mixer -> listening relay -> headphones, %d s at %.0f Hz\n", seconds,
                 kRate);
    recordChunk(); // the path fills up
    auto first = recordChunk();
    size_t heard = 0;
    auto found = findDelay (first.channels[0], first.startSampleTime, heard);
    if (! found)
    {
        std::fprintf (stderr, "the tone never reached the headphones\n");
        return 1;
    }
    long delay = *found;
    std::printf ("delay through the path: %ld samples\n", delay);

    Findings findings;
    check (first, delay, findings, heard);
    for (int s = 1; s < seconds; ++s)
    {
        check (recordChunk(), delay, findings);
        if (s % 60 == 0)
            std::printf ("%d s: %llu samples checked, %llu dropped, %llu repeated, %llu late, %llu wrong\n", s,
                         (unsigned long long) findings.checked, (unsigned long long) findings.dropped, (unsigned long long) findings.repeated,
                         (unsigned long long) findings.silent, (unsigned long long) findings.wrong);
    }

    player->exit();
    hub.setVirtualDeviceMode (OlvexDriverEventManager::off);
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
    const bool clean = findings.dropped + findings.repeated + findings.silent + findings.wrong + violations == 0;
    std::printf ("%s\n", clean ? "PASS" : "FAIL");
    return clean ? 0 : 1;
}
