// The setup wizard's state for tests and the benchmark, and a host that records what the wizard asks.
#pragma once

#include "../micpages/VoiceEqTestSupport.h"
#include "hearing/HearingAssessmentSetup.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

struct HearingAssessmentSetupTestAccess
{
    using Setup = HearingAssessmentSetup;
    using Output = Setup::SampleOutput;

    static int levelStep (const Setup& w) { return w.levelStep; }
    static float comfort (const Setup& w) { return w.comfortLevel; }
    static float quiet (const Setup& w) { return w.quietLevel; }
    static bool holding (const Setup& w) { return w.levelHoldUntilMs != 0; }
    static bool levelPinned (const Setup& w) { return w.levelPinnedOnDevice; }
    static float roomLevel (const Setup& w) { return w.roomLevelDb; }
    static void setRoomLevel (Setup& w, float db) { w.roomLevelDb = db; }
    static float roomThreshold (const Setup& w) { return w.roomThresholdDb; }
    static float roomFloor (const Setup& w) { return w.roomFloorDb; }
    static void setReadyPhase (Setup& w, float t) { w.readyAnimationPhase = t; }
    static void setArrowPhase (Setup& w, float p) { w.levelArrowPhase = p; }
    /** The level step as the lock button leaves it, shown on the controls. */
    static void setLevelStep (Setup& w, int step)
    {
        w.levelStep = step;
        w.updateLevelStepUI();
    }
    static juce::Rectangle<int> readyPanel (const Setup& w) { return w.readyPanelBounds; }
    static int timerInterval (const Setup& w) { return w.getTimerInterval(); }
    static void tick (Setup& w) { w.timerCallback(); }
    static void dropPicture (Setup& w, Setup::Page page)
    {
        auto& picture = page == Setup::Page::welcome      ? w.welcomeImage
                        : page == Setup::Page::fit        ? w.fitImage
                        : page == Setup::Page::ready      ? w.headsetRenderImage
                        : page == Setup::Page::howItWorks ? w.howItWorksImage
                                                          : w.headsetDeskImage;
        picture = {};
        w.resized();
    }

    static std::shared_ptr<Output> output (const Setup& w) { return w.output; }
    static bool deviceOpen (const Setup& w) { return w.output->sampleDeviceOpen.load(); }
    static bool warmingUp (const Setup& w) { return w.output->warmingUp.load(); }
    /** The music the worker decoded: its rate and frames (0 and 0 before). */
    static std::pair<double, int> preparedMusic (const Setup& w)
    {
        const std::lock_guard hold (w.output->handOver);
        return { w.output->musicRate, w.output->music != nullptr ? w.output->music->getNumSamples() : 0 };
    }
    static olvex::hearing::OutputDeviceManager* device (const Setup& w) { return w.output->sampleDeviceManager.get(); }
    static bool volumePinned (const Setup& w) { return w.output->volumePin.isHeld(); }
    static juce::String pinnedOutput (const Setup& w) { return w.output->volumePin.getOutputName(); }
    static bool workerFinished (Output& o)
    {
        const std::lock_guard hold (o.handOver);
        return o.workerFinished;
    }

    static juce::TextButton& next (Setup& w) { return w.nextButton; }
    static juce::TextButton& back (Setup& w) { return w.backButton; }
    static juce::TextButton& lock (Setup& w) { return w.lockLevelButton; }
    static juce::TextButton& playExample (Setup& w) { return w.playExampleButton; }
    static juce::TextButton& checkRoom (Setup& w) { return w.checkRoomButton; }
    static juce::TextButton& done (Setup& w) { return w.doneButton; }
    static juce::TextButton& start (Setup& w) { return w.startCalibrationButton; }
    static juce::Slider& slider (Setup& w) { return w.levelSlider; }

    static juce::SpinLock& lockOf (Setup::SampleToneSource& source) { return source.lock; }

    /** What the source holds: frames of its clip, whether it plays, whether it loops. */
    struct Clip
    {
        int frames;
        bool playing, looping;
    };
    static Clip clip (const Setup& w)
    {
        auto& source = w.output->sampleSource;
        const juce::SpinLock::ScopedLockType hold (source.lock);
        return { source.buffer.getNumSamples(), source.playing, source.looping };
    }

    /** Holds every worker before it opens the output until release(). */
    struct Gate
    {
        Gate() { Setup::openingGate = &event; }
        ~Gate()
        {
            release();
            Setup::openingGate = nullptr;
        }
        void release() { event.signal(); }
        juce::WaitableEvent event { true };
    };
};

namespace hearing_test
{
using SetupAccess = HearingAssessmentSetupTestAccess;
using Page = HearingAssessmentSetup::Page;

/** A headset-shaped host of any kind that records the wizard's pins and levels and reports a
    microphone level. */
struct RecordingHost : olvex::test::RecordingHeadset
{
    using RecordingHeadset::RecordingHeadset;
    void pinHeadphoneLevelForHearingTest (bool on) override { pins.push_back (on); }
    void setHearingTestHpLevelDb (float db) override { levels.push_back (db); }
    MeterRecord getMeterData() override
    {
        MeterRecord record;
        record.dynamicsDb[0] = micLevelDb;
        return record;
    }

    std::vector<bool> pins;
    std::vector<float> levels;
    float micLevelDb = -90.0f;
};

/** Runs the message loop until the wizard's worker has reported back. */
inline ::testing::AssertionResult workerReported (const HearingAssessmentSetup& wizard)
{
    if (olvex::test::runMessageLoopUntil ([&] { return ! SetupAccess::warmingUp (wizard); }, 10'000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the worker opening the output did not report back within 10 s";
}

/** Clicks a button as the framework does (a posted click) and runs the loop until it is handled;
    false when the button is hidden or disabled. */
inline bool click (juce::Button& button)
{
    if (! button.isVisible() || ! button.isEnabled())
        return false;
    struct Watch final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { clicked = true; }
        bool clicked = false;
    } watch;
    button.addListener (&watch);
    button.triggerClick();
    const bool handled = olvex::test::runMessageLoopUntil ([&] { return watch.clicked; }, 5000);
    button.removeListener (&watch);
    return handled;
}
} // namespace hearing_test
