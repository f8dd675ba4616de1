#pragma once

#include <JuceHeader.h>

/** Plays one rendered presentation once. The message thread renders a presentation and hands it
    over; only the exchange happens under the lock, and the audio thread, which never waits for it,
    plays silence for a block in which it cannot take the lock. */
class TonePlaybackSource final : public juce::AudioSource
{
public:
    /** Three pips of frequencyHz for one ear (0 left, 1 right) at levelDb on the test-level scale
        (0: a peak of 0.2 of full scale before the low-frequency offsets), in a stereo buffer. */
    static juce::AudioBuffer<float> renderPresentation (int ear, int frequencyHz, int levelDb, double sampleRate);

    /** Pip, gap and ramp lengths in frames at a rate. */
    struct Lengths
    {
        int pip, gap, ramp;
    };
    static Lengths lengthsAt (double sampleRate);

    /** Message thread: the presentation replaces whatever plays, from its first frame. */
    void handOff (juce::AudioBuffer<float>&& presentation);

    /** Message thread: silence at once and drop the presentation. */
    void silence();

    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    double getSampleRate() const noexcept { return sampleRate; }

    void prepareToPlay (int, double) override {}
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    friend struct TonePlaybackSourceTestAccess;

    void exchange (juce::AudioBuffer<float>& next, bool play);

    juce::AudioBuffer<float> buffer;
    int position = 0;
    bool playing = false;
    juce::SpinLock lock;
    double sampleRate = 48000.0;
};
