// The hearing test over the simulated audio system on the manual clock: the maker's headphone
// outputs as devices, a scripted listener, and access to the engine's state.
#pragma once

#include "hearing/HearingAssessment.h"
#include "support/ManualClock.h"
#include "systemaudio/OlvexUsbAudioDeviceMatching.h"
#include "systemaudio/SystemAudioTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

struct HearingAssessmentTestAccess
{
    using Engine = HearingAssessment;

    static void seed (Engine& e, unsigned s) { e.rng.seed (s); }
    static bool awaiting (const Engine& e) { return e.awaitingResponse; }
    static double onsetMs (const Engine& e) { return e.onsetMs; }
    static int presentationId (const Engine& e) { return e.presentationId; }
    static int ear (const Engine& e) { return e.currentEar; }
    static int frequency (const Engine& e) { return e.currentFrequencyHz; }
    static int level (const Engine& e) { return e.currentLevelDb; }
    static int phase (const Engine& e, int ear) { return e.phase[(size_t) ear]; }
    static bool pinned (const Engine& e) { return e.volumeHold.isHeld(); }
    static float savedVolume (const Engine& e) { return e.volumeHold.getSavedVolume(); }
    static float pinVolume (const Engine& e) { return e.volumeHold.getValue(); }
    static juce::String pinnedOutputName (const Engine& e) { return e.volumeHold.getOutputName(); }
    static olvex::hearing::OutputDeviceManager* active (const Engine& e) { return e.activeDeviceManager; }
    static const olvex::hearing::OutputDeviceManager& own (const Engine& e) { return e.deviceManager; }
    static TonePlaybackSource& tone (Engine& e) { return e.toneSource; }
    static bool timerRunning (const Engine& e, int id) { return e.timers[id - 1].isTimerRunning(); }

    /** Both ears done with these thresholds: the next choice completes the test. */
    static void completeWith (Engine& e, std::map<int, float> left, std::map<int, float> right)
    {
        e.thresholds = { std::move (left), std::move (right) };
        e.phase = { Engine::Done, Engine::Done };
        e.advanceToNextTone();
    }
};

namespace hearing_test
{
using Access = HearingAssessmentTestAccess;
namespace ProductId = OlvexUsbAudioDeviceMatching::ProductId;

/** A headphone output of the maker ("OLVEX Mic", "OLVEX Studio", "OLVEX Headset") as the platform's
    USB audio driver publishes it. */
inline casim::DeviceSpec makersDevice (const std::string& product, unsigned productId, int outputChannels = 2, double rate = 48000.0)
{
    casim::DeviceSpec description;
    description.name = product;
    description.manufacturer = "OLVEX";
    description.uid = casim::usbAudioEngineUID (product, "SN" + std::to_string (productId), productId == ProductId::headset ? "2,1" : "1,2");
    description.modelUID = OlvexUsbAudioDeviceMatching::makerModelUID (product.c_str(), productId);
    description.input.streams = { 1 };
    description.output.streams = { (UInt32) outputChannels };
    description.output.volume = casim::VolumeControls::MainOnly;
    description.sampleRate = rate;
    return description;
}

inline casim::DeviceSpec speakers()
{
    auto description = casim::stereoDevice ("Speakers", "speakers-uid");
    description.input.streams = {};
    return description;
}

inline float volumeOf (AudioObjectID device, AudioObjectPropertyElement element = kAudioObjectPropertyElementMain)
{
    Float32 volume = -1.0f;
    hal_test::get (device, hal_test::address (kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyScopeOutput, element), volume);
    return volume;
}

inline void setVolume (AudioObjectID device, float volume, AudioObjectPropertyElement element = kAudioObjectPropertyElementMain)
{
    ASSERT_EQ (hal_test::set (device, hal_test::address (kAudioDevicePropertyVolumeScalar, kAudioDevicePropertyScopeOutput, element),
                              (Float32) volume),
               noErr);
}

/** Where the first pip begins in a channel: its first frame is 0, its second is not. */
inline size_t onsetIn (const std::vector<float>& channel)
{
    for (size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != 0.0f)
            return i == 0 ? channel.size() : i - 1;
    return channel.size();
}

inline ::testing::AssertionResult plays (const std::vector<float>& channel, size_t onset, const float* expected, size_t length)
{
    if (onset + length > channel.size())
        return ::testing::AssertionFailure() << "no whole tone in " << channel.size() << " frames (onset " << onset << ")";
    for (size_t i = 0; i < channel.size(); ++i)
    {
        const float want = i >= onset && i < onset + length ? expected[i - onset] : 0.0f;
        if (channel[i] != want)
            return ::testing::AssertionFailure() << "frame " << i << " is " << channel[i] << " instead of " << want;
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult silent (const std::vector<float>& channel)
{
    for (size_t i = 0; i < channel.size(); ++i)
        if (channel[i] != 0.0f)
            return ::testing::AssertionFailure() << "frame " << i << " is " << channel[i];
    return ::testing::AssertionSuccess();
}

/** Everything the engine told its listener. */
struct RecordingListener : HearingAssessment::Listener
{
    struct Progress
    {
        float left, right, overall;
    };
    std::vector<Progress> progress;
    juce::StringArray statuses;
    std::vector<HearingAssessmentResults> completed;
    std::vector<bool> screensPassed;

    void hearingTestProgressChanged (float l, float r, float o) override { progress.push_back ({ l, r, o }); }
    void hearingTestStatusChanged (const juce::String& s) override { statuses.add (s); }
    void hearingTestCompleted (const HearingAssessmentResults& r) override { completed.push_back (r); }
    void hearingScreenPassed (bool left) override { screensPassed.push_back (left); }
};

/** One presentation as the listener met it. */
struct Presentation
{
    int ear, frequency, level, phase;
    int id;           // the engine's presentation id: a silent repeat has its predecessor's
    juce::int64 atMs; // clock time of the onset, from the test's start
};

/** A listener's answer to a presentation: no tap, or a tap so many ms after the onset. */
struct Answer
{
    bool taps = false;
    int afterMs = 300;
};

/** Runs the test on the manual clock until it completes or maxPresentations were presented,
    answering each presentation (a silent repeat as its first showing). */
inline std::vector<Presentation> runListener (HearingAssessment& engine, olvex::test::ManualClock& clock,
                                              const std::function<Answer (const Presentation&)>& answer, int maxPresentations = 400)
{
    std::vector<Presentation> seen;
    const auto start = clock.nowMs();
    double lastOnset = Access::onsetMs (engine);
    std::map<int, Answer> answers;
    for (int steps = 0; steps < 2'000'000 && engine.isRunning() && (int) seen.size() < maxPresentations; ++steps)
    {
        clock.advance (1);
        if (! Access::awaiting (engine) || Access::onsetMs (engine) == lastOnset)
            continue;
        lastOnset = Access::onsetMs (engine);
        const Presentation p { Access::ear (engine), Access::frequency (engine), Access::level (engine),
                               Access::phase (engine, Access::ear (engine)), Access::presentationId (engine), clock.nowMs() - start };
        seen.push_back (p);
        auto [known, inserted] = answers.try_emplace (p.id);
        if (inserted)
            known->second = answer (p);
        if (known->second.taps)
        {
            clock.advance (known->second.afterMs);
            engine.userHeardTone();
        }
    }
    return seen;
}

/** The simulated audio system with the maker's Mic, and speakers as the default output. */
class HearingTest : public olvex::test::SystemAudioTest
{
protected:
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        HearingAssessment::releaseWarmDevice();
        if (! simulatedDevices)
            return;
        speakersId = casim::addDevice (speakers());
        micId = casim::addDevice (makersDevice ("OLVEX Mic", ProductId::mic));
    }

    void TearDown() override
    {
        HearingAssessment::releaseWarmDevice();
        SystemAudioTest::TearDown();
    }

    std::unique_ptr<HearingAssessment> makeEngine (const juce::String& device, unsigned seed = 1)
    {
        auto engine = std::make_unique<HearingAssessment>();
        if (device.isNotEmpty() && device != "OLVEX Headset")
        {
            engine->targetPrefix = device;
            engine->skipLowestTestFrequency = true;
        }
        Access::seed (*engine, seed);
        return engine;
    }

    olvex::test::ManualClock clock;
    bool simulatedDevices = true; // false: the machine's devices, through PipeWire
    AudioObjectID speakersId = 0, micId = 0;
};

} // namespace hearing_test
