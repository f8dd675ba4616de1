#pragma once

#include "common/ClockTimer.h"
#include "hearing/HeadphoneOutput.h"
#include "hearing/HeadphoneVolume.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

/** The setup wizard before a hearing test: one page at a time in its own modal window (welcome,
    fit, a quiet room with a live room check, the listening level of a Mic or Studio with a music
    sample, example tones, and the start of the calibration, which hands its open output over to
    the test and opens the test dialog).

    It opens an output of its own on a worker thread as soon as it is shown and holds that output's
    system volume while it is open. Its timer, delays and millisecond counter run on olvex::Clock.
    Message thread, except the worker (which opens the output and decodes the music for its rate)
    and the output's IO thread. */
class HearingAssessmentSetup : public juce::Component, private olvex::ClockTimer
{
public:
    enum class Page
    {
        welcome,
        fit,
        quietSpace,
        setLevel,
        howItWorks,
        ready,
        roomCheck
    };

    /** Plays one clip (the music, looping, or the example tones, once) at the output's rate. The
        message thread hands a clip over and swaps it in under the lock; the audio thread only tries the
        lock and plays silence for a block in which it cannot take it. */
    class SampleToneSource final : public juce::AudioSource
    {
    public:
        void prepareToPlay (int, double) override {}
        void releaseResources() override {}
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

        /** Message thread: the clip replaces whatever plays, from its first frame; the previous
            clip is freed here, outside the lock. */
        void play (juce::AudioBuffer<float>&& clip, bool loop);
        /** Message thread: silence from the next block; the clip stays. */
        void stop();

    private:
        friend struct HearingAssessmentSetupTestAccess;

        juce::AudioBuffer<float> buffer;
        int position = 0;
        bool playing = false;
        bool looping = false;
        juce::SpinLock lock;
    };

    explicit HearingAssessmentSetup (std::shared_ptr<HeadsetParameterInterface> host);
    ~HearingAssessmentSetup() override;

    /** Builds a wizard for the host (which may be null) and opens it in a modal window; returns at
        once with the wizard, which the window owns. */
    static HearingAssessmentSetup* showSetupAsync (std::shared_ptr<HeadsetParameterInterface> host);

    void goToPage (Page page);
    void updateLevelStepUI();
    Page getCurrentPage() const noexcept { return currentPage; }

    /** Starts opening the output in the background, unless it is open or a worker is busy. */
    void prewarmAudioDevice();

    /** The first output name holding "Headphones" and the host's word ("OLVEX Mic", "OLVEX Studio";
        "OLVEX Headset" when the word is empty), both without regard to case; empty when none does. */
    static juce::String findTargetSampleOutputName (const juce::StringArray& names, const juce::String& hostOutputName);

    /** The example: three pips of 1000 Hz in the left ear, a pause, three in the right. */
    static juce::AudioBuffer<float> generateSampleTone (double sampleRate);

    /** The music sample: decoded, its first second skipped, at an RMS of 0.14, resampled to the
        rate. Two channels of no frames when it cannot be decoded. */
    static juce::AudioBuffer<float> buildMusicClip (double sampleRate);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    friend struct HearingAssessmentSetupTestAccess;

    /** What the worker opening the output shares with the wizard. A worker still running when the
        wizard goes finishes on it and closes what it opened. */
    struct SampleOutput
    {
        // In this order: the device, closed when its manager goes, stops the player and the player
        // lets go of the source, so the manager dies first and the source last.
        SampleToneSource sampleSource;
        olvex::hearing::SourcePlayer samplePlayer;
        std::unique_ptr<olvex::hearing::OutputDeviceManager> sampleDeviceManager = std::make_unique<olvex::hearing::OutputDeviceManager>();
        std::atomic<bool> sampleDeviceOpen { false };
        std::atomic<bool> warmingUp { false };

        // Written by the worker, used by the message thread only once no worker runs.
        olvex::hearing::OutputVolumeHold volumePin;
        juce::String hostOutputName; // set before each worker starts

        std::mutex handOver; // the worker's end against the wizard's leaving; guards the music too
        bool abandoned = false;
        // The music at the rate it was built for: the worker decodes it once it has opened the
        // output, so the message thread only copies it when the music starts.
        std::shared_ptr<const juce::AudioBuffer<float>> music;
        double musicRate = 0.0;
        bool workerFinished = true;
        juce::WaitableEvent workerDone { true };
    };

    enum class Completion
    {
        warmUp,
        play
    };

    void timerCallback() override;
    void startPageTimer (int hz);

    bool isLevelHost() const;
    juce::String hostOutputName() const;
    juce::String testDeviceName() const;
    void pinLevel (bool on);
    void sendSliderLevel (bool throttled);
    juce::uint32 nowMs() const;

    void startWorker (Completion completion);
    static void openSampleAudioDevice (SampleOutput& output);
    /** The rate the clips are built for: the open output's, else 48 kHz. */
    static double sampleRateOf (const SampleOutput& output);
    /** Worker: decodes the music for the output's rate unless it is there already. */
    static void prepareMusic (SampleOutput& output);
    static void pinOutputVolume (SampleOutput& output);
    static void closeSampleOutput (SampleOutput& output);
    void workerCompleted (Completion completion);
    void finishWorker();

    void playLoadedSample();
    void stopPlayback();
    void onPlaySampleClicked();
    void onLockLevelClicked();
    void onStartCalibrationClicked();
    void onSliderValueChanged();
    void onSliderDragEnded();
    void next();
    void back();

    void layOutControls();
    void paintFrame (juce::Graphics& g, float s) const;
    const juce::Image* pictureOf (Page page) const;
    void layOutPictures (float s);
    void paintPicture (juce::Graphics& g, float s) const;
    void paintTitle (juce::Graphics& g, const juce::String& title, float s) const;
    void paintLevelGuide (juce::Graphics& g, float s) const;
    void paintReadyPanel (juce::Graphics& g, float s) const;
    void paintRoomCheck (juce::Graphics& g, float s) const;
    int highlightedDot (bool sixDots) const;

    std::shared_ptr<HeadsetParameterInterface> parameterInterface;
    Page currentPage = Page::welcome;

    juce::TextButton nextButton, backButton, startCalibrationButton, checkRoomButton, doneButton, playExampleButton, lockLevelButton;
    juce::Slider levelSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    juce::Image welcomeImage, fitImage, headsetDeskImage, howItWorksImage, headsetRenderImage;
    // The page's picture at its drawn size, and the ready page's panel with the render, made when
    // the layout changes so that the repaints of each tick only copy them.
    juce::Image scaledPicture, readyBackdrop;
    juce::Rectangle<int> pictureFrame;

    int levelStep = 0;
    float comfortLevel = 50.0f;
    float quietLevel = 10.0f;
    bool musicRequested = false;
    bool quietLocked = false;
    float levelArrowPhase = 0.0f;
    juce::uint32 levelHoldUntilMs = 0;
    juce::uint32 lastLevelSendMs = 0;
    float roomLevelDb = -80.0f;
    float roomFloorDb = -80.0f;
    float roomTopDb = -62.5f;
    float roomThresholdDb = -74.75f;
    float readyAnimationPhase = 0.0f;
    juce::Rectangle<int> readyPanelBounds;
    bool levelPinnedOnDevice = false;
    bool handedOff = false;

    std::shared_ptr<SampleOutput> output = std::make_shared<SampleOutput>();
    bool playExampleWhenReady = false;
    std::thread warmThread;
    std::unique_ptr<olvex::ScheduledCall> delayedStart, delayedLevel;

    /** Tests hold a worker here before it opens the output. */
    static inline std::atomic<juce::WaitableEvent*> openingGate { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HearingAssessmentSetup)
};
