#pragma once

#include "common/ClockTimer.h"
#include "headphonepages/CenterDetentSlider.h"
#include "headset/HeadsetParameterInterface.h"
#include "micpages/SliderLookAndFeel.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The headphone EQ editor's left/right balance: a centre-detent slider from full left (-1) to
    full right (+1) written as balance x 100 to parameter 249, and its value as "L n", "C" or
    "R n". A drag writes at most one value per 60 ms and the final one on release; the wheel and
    a double click write at once. Message thread. */
class HeadsetHeadphoneEQBalancePanel : public juce::Component, private juce::Slider::Listener, private olvex::ClockTimer
{
public:
    static constexpr int dragWriteMs = 60;

    /** device is the editor's variable, read at every use (empty: no device). */
    HeadsetHeadphoneEQBalancePanel (std::shared_ptr<HeadsetParameterInterface>& device, CustomLookAndFeel* lookAndFeel);
    ~HeadsetHeadphoneEQBalancePanel() override;

    /** The value label for a balance of -1..+1. */
    void updateValueLabel (double balance);

    /** Where hearing personalisation suggests the balance, -1..+1 (0: no suggestion); the caller
        repaints. Drawn as a light tick across the slider's track. */
    void setSuggestionMarker (float balance) { suggestionMarker = balance; }
    float getSuggestionMarker() const { return suggestionMarker; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    bool drawBackground = true;

    CenterDetentSlider& getSlider() { return slider; }
    juce::Label& getValueLabel() { return *valueLabel; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void timerCallback() override;

    bool dragging = false;
    bool pending = false;
    float pendingValue = 0.0f;
    float suggestionMarker = 0.0f;
    std::shared_ptr<HeadsetParameterInterface>& device;
    std::unique_ptr<juce::Label> caption, valueLabel;
    CenterDetentSlider slider { "balanceSlider" };
    SliderLookAndFeel sliderLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneEQBalancePanel)
};
