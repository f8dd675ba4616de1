#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>

/** The microphone test's recorder and player for one device: records input channel 0 into memory
    for up to 10 s and plays the take back in a loop on outputs 0 and 1. The audio thread and the
    message thread share the position, the length and the two flags, each an atomic that the audio
    thread reads afresh every block; the buffer is made (and zeroed) with the object, so the audio
    thread only copies samples. */
class AudioCallback : public juce::AudioIODeviceCallback
{
public:
    /** Seconds a take holds. */
    static constexpr int maxSeconds = 10;
    /** The rate the route is asked for; the device's own rate counts when it differs. */
    static constexpr double defaultSampleRate = 96000.0;

    /** A callback for a device running at `sampleRate` (samples a second). */
    explicit AudioCallback (double sampleRate = defaultSampleRate);
    ~AudioCallback() override;

    void audioDeviceAboutToStart (juce::AudioIODevice*) override;
    void audioDeviceStopped() override {}
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;

    /** The duplex unit's callback: `userData` is the AudioCallback; two inputs, one output. */
    static void macIOCallbackShim (void* userData, const float* const* inputs, float* output, int numSamples);

    // The transport's clicks (message thread).
    /** Record: stops playing (rewinding), then ends the take being recorded or starts one behind
        the last (the position is not rewound). */
    void recordClicked();
    /** Play: ends a take being recorded, then stops or starts playback from the start. */
    void playClicked();

    bool isRecording() const noexcept { return recording.load(); }
    bool isPlaying() const noexcept { return playing.load(); }
    int getPosition() const noexcept { return position.load(); }
    int getRecordedLength() const noexcept { return recordedLength.load(); }
    double getSampleRate() const noexcept { return sampleRate; }
    /** Samples the buffer holds: maxSeconds at the rate. */
    int getCapacity() const noexcept { return capacity; }

private:
    const double sampleRate;
    const int capacity;
    std::unique_ptr<float[]> buffer;
    std::atomic<int> position { 0 }, recordedLength { 0 };
    std::atomic<bool> recording { false }, playing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioCallback)
};
