#pragma once

#include <JuceHeader.h>

class AudioProcess;
class CustomLookAndFeel;

/** The microphone test's strip on the Mic audio page: record and play buttons and the time
    counter of the active serial's take (counting down while recording, up while playing). It
    works on whatever recorder the AudioProcess has active; the device's test-playback row is 1
    exactly while a take plays. Message thread. */
class TransportPanel : public juce::Component
{
public:
    TransportPanel (AudioProcess& audioProcess, CustomLookAndFeel* lookAndFeel);
    ~TransportPanel() override;

    /** Buttons and counter from the active recorder (the page's tick, and after each click). */
    void update();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The counter's text for a recorder at `position` samples of `sampleRate`. */
    static juce::String counterText (int position, double sampleRate, bool playing);

    juce::DrawableButton& getRecordButton() { return recordButton; }
    juce::DrawableButton& getPlayButton() { return playButton; }
    juce::Label& getCounter() { return counter; }

private:
    void recordClicked();
    void playClicked();
    void writePlayback (unsigned value);

    AudioProcess& process;
    juce::DrawableButton recordButton { "record", juce::DrawableButton::ImageOnButtonBackgroundOriginalSize };
    juce::DrawableButton playButton { "play", juce::DrawableButton::ImageOnButtonBackgroundOriginalSize };
    juce::Label counter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportPanel)
};
