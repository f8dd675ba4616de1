#pragma once

#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <array>
#include <memory>

class CustomLookAndFeel;

/** A round radio choice with its text beside it. */
class AmpPowerRadioButton : public juce::ToggleButton
{
public:
    using juce::ToggleButton::ToggleButton;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Font font { 13.0f, juce::Font::bold };
};

/** How hard a Mic's or Studio's headphone amplifier drives the headphones: four radio choices
    written to headphone parameter 247 (through the Mic/Studio adapter). Message thread. */
class HeadsetHeadphoneEQAmpPowerPanel : public juce::Component
{
public:
    static constexpr int numChoices = 4;
    static constexpr int radioGroup = 19792;
    /** The value of parameter 247 each choice writes, in display order. */
    static constexpr std::array<unsigned, numChoices> valueOfChoice { 3, 0, 1, 2 };
    /** The choice a device value 0..3 shows (larger values show as 3). */
    static constexpr std::array<int, numChoices> choiceOfValue { 1, 2, 3, 0 };

    /** device is the editor's variable, read at every use (empty: no device). */
    HeadsetHeadphoneEQAmpPowerPanel (std::shared_ptr<HeadsetParameterInterface>& device, CustomLookAndFeel* lookAndFeel);
    ~HeadsetHeadphoneEQAmpPowerPanel() override;

    /** Selects the choice the device holds, writing nothing back. */
    void syncFromDevice();

    void paint (juce::Graphics&) override;
    void resized() override;

    AmpPowerRadioButton& getChoice (int index) { return *choices[(size_t) index]; }
    juce::Label& getCaption() { return *caption; }

private:
    void choiceClicked (int index);

    std::shared_ptr<HeadsetParameterInterface>& device;
    std::unique_ptr<juce::Label> caption;
    std::array<std::unique_ptr<AmpPowerRadioButton>, numChoices> choices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneEQAmpPowerPanel)
};
