#pragma once

#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The headphone EQ editor's output mode: an icon (two rings for stereo, one for mono) that
    flips the mode on a click and writes it to parameter 250 (1 mono, 0 stereo), with the mode's
    name as caption. It takes the device's mode only when made. Message thread. */
class HeadsetHeadphoneEQStereoMonoToggle : public juce::Component
{
public:
    /** The round pad with the mode's rings. */
    class IconButton : public juce::Button
    {
    public:
        explicit IconButton (const juce::String& name) : juce::Button (name) {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool mono = false;
    };

    /** device is the editor's variable, read at every use (empty: no device). */
    HeadsetHeadphoneEQStereoMonoToggle (std::shared_ptr<HeadsetParameterInterface>& device, CustomLookAndFeel* lookAndFeel);
    ~HeadsetHeadphoneEQStereoMonoToggle() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    IconButton& getIcon() { return icon; }
    juce::Label& getCaption() { return *caption; }

private:
    void iconClicked();
    void showMode();

    std::shared_ptr<HeadsetParameterInterface>& device;
    std::unique_ptr<juce::Label> caption;
    IconButton icon { "stereoMonoIcon" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneEQStereoMonoToggle)
};
