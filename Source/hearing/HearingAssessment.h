#pragma once

#include "common/ClockTimer.h"
#include "common/HearingAssessmentResults.h"
#include "hearing/HeadphoneOutput.h"
#include "hearing/HeadphoneVolume.h"
#include "hearing/TonePlaybackSource.h"

#include <array>
#include <map>
#include <memory>
#include <random>

/** The pure-tone hearing test on one headphone output: short tone bursts to one ear at a time,
    a response window for each, and per ear a screening tone, a climb for an ear that failed it, a
    descending baseline at 1000 Hz and a short staircase per test frequency in random order. The
    result, with its compensation, goes to the last-result file and to the listeners.

    Message thread: its four timers run on olvex::Clock. Only the tone source's audio callback runs
    on the output's IO thread. */
class HearingAssessment
{
public:
    static constexpr const int (&kTestFrequencies)[std::size (olvex::hearing::testFrequencies)] = olvex::hearing::testFrequencies;
    static constexpr int kClimbFreqs[] = { 1000, 500, 2000 };

    enum Phase : int
    {
        Screening = 0,
        Climb = 1,
        Baseline = 2,
        Staircase = 3,
        Done = 4
    };

    struct StaircaseState
    {
        int levelDb = -25;
        int lastHeardDb = -999;
        int lastMissedDb = -999;
        bool done = false;
        int trials = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void hearingTestProgressChanged (float left, float right, float overall) = 0;
        virtual void hearingTestStatusChanged (const juce::String& status) = 0;
        virtual void hearingTestCompleted (const HearingAssessmentResults& results) = 0;
        /** true for the left ear, false for the right. */
        virtual void hearingScreenPassed (bool leftEar) { juce::ignoreUnused (leftEar); }
    };

    /** The output device the setup wizard keeps open for the next test; that test uses it and
        deletes it at its teardown. */
    static std::unique_ptr<olvex::hearing::OutputDeviceManager> s_warmDevice;

    /** Stores a warm device (replacing and deleting any earlier one); it is released when the
        framework shuts down at the latest. */
    static void storeWarmDevice (std::unique_ptr<olvex::hearing::OutputDeviceManager> device);
    /** Deletes the warm device, if any. */
    static void releaseWarmDevice();

    /** Shown when the test cannot start because no output could be opened. */
    static constexpr const char* outputUnavailableText = "The headphone output could not be opened.";

    HearingAssessment();
    ~HearingAssessment();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void startTest();
    void stopTest();
    void userHeardTone();

    /** Public settings, written before startTest: the device name the headphone output's name
        must contain (empty for the headset), and whether 250 Hz is left out. */
    juce::String targetPrefix;
    bool skipLowestTestFrequency = false;

    /** The first of names that holds "Headphones" and the target (or "OLVEX Headset" without
        one), both without regard to case; empty when none does. */
    juce::String findTargetHeadphoneOutputName (const juce::StringArray& names) const;

    bool isRunning() const noexcept { return running; }
    bool isFinished() const noexcept { return finished; }
    const HearingAssessmentResults& getResults() const noexcept { return results; }

private:
    friend struct HearingAssessmentTestAccess;

    enum TimerId : int
    {
        presentTimer = 1,
        responseTimer = 2,
        repinTimer = 3,
        teardownTimer = 4
    };

    class EngineTimer final : public olvex::ClockTimer
    {
    public:
        EngineTimer (HearingAssessment& e, int timerId) : engine (e), id (timerId) {}
        void timerCallback() override { engine.timerCallback (id); }

    private:
        HearingAssessment& engine;
        const int id;
    };

    struct BaselineState
    {
        int levelDb = 0;
        int lastHeardDb = -999;
    };

    struct RecentHeard
    {
        juce::Array<int> frequencies;
        int fastDescents = 0;
        int fastLevelDb = -25;
    };

    void timerCallback (int timerId);
    void startTimer (int timerId, int intervalMs);
    void stopTimer (int timerId);

    bool openAudioPath();
    void attachToneSource();
    void tearDownAudioPath();
    void pinHeadphoneLevel();
    void repinHeadphoneLevel();
    void restoreHeadphoneLevel();

    void present();
    void endResponseWindow();
    void applyResponse (bool heard);
    void advanceToNextTone();
    void applyFastDescent();
    void applyScreeningResponse (bool heard);
    void applyClimbResponse (bool heard);
    void applyBaselineResponse (bool heard);
    void applyStaircaseResponse (bool heard);
    void startStaircases (int ear);
    bool chooseStaircaseFrequency (int ear);
    void complete();
    void switchEar();
    int remainderOfLastToneMs() const;
    float progressOf (int ear) const;
    juce::String statusText() const;
    double nowMs() const;
    float uniform();

    olvex::hearing::OutputDeviceManager deviceManager;
    olvex::hearing::SourcePlayer player;
    TonePlaybackSource toneSource;
    olvex::hearing::OutputDeviceManager* activeDeviceManager = &deviceManager;

    olvex::hearing::OutputVolumeHold volumeHold;

    bool running = false;
    bool finished = false;
    int currentEar = 0;
    int currentFrequencyHz = 1000;
    int currentLevelDb = 0;
    int lastFrequencyHz = -1;
    juce::Array<int> frequencyQueue;
    std::array<int, 2> phase { Screening, Screening };
    std::array<bool, 2> screenPassed { false, false };
    std::array<int, 2> screenMisses { 0, 0 };
    int climbIndex = 0;
    int climbLevelDb = 0;
    int climbMisses = 0;
    std::array<std::map<int, StaircaseState>, 2> staircases;
    std::array<BaselineState, 2> baseline;
    bool awaitingResponse = false;
    bool pendingPress = false;
    int presentationId = 0;
    int windowId = 0;
    bool retryUsed = false;
    double onsetMs = 0.0;
    bool monoMode = false;
    std::array<RecentHeard, 2> recentHeard;
    double testStartMs = 0.0;
    std::array<std::map<int, float>, 2> thresholds;
    HearingAssessmentResults results;
    juce::ListenerList<Listener> listeners;
    std::mt19937 rng;

    EngineTimer timers[4] { { *this, presentTimer }, { *this, responseTimer }, { *this, repinTimer }, { *this, teardownTimer } };

    JUCE_DECLARE_NON_COPYABLE (HearingAssessment)
};
