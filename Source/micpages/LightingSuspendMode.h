#pragma once

#include "devices/MicParameterInterface.h"
#include "micpages/LightingRadioButtons.h"

#include <JuceHeader.h>
#include <memory>

/** "When USB Is Suspended": what the LED ring does while the computer has suspended the USB port
    (row 250) and the brightness it then uses (row 251); while the brightness is dragged the
    device previews it (row 252). Writes go through the page's device slot, read at each use. */
class LightingSuspendMode : public juce::Component, public juce::Slider::Listener
{
public:
    explicit LightingSuspendMode (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~LightingSuspendMode() override;

    LightingRadioButtons& getOptions() { return options; }
    juce::Slider& getBrightnessSlider() { return brightness; }

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

private:
    std::shared_ptr<MicParameterInterface>& slot;
    LightingRadioButtons options { { "Do Nothing", "Turn Off LED Ring", "Change the Brightness to:" } };
    juce::Slider brightness;
    juce::Rectangle<int> titleArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingSuspendMode)
};
