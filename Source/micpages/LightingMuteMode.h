#pragma once

#include "devices/MicParameterInterface.h"
#include "micpages/LightingColourPicker.h"
#include "micpages/LightingRadioButtons.h"

#include <JuceHeader.h>
#include <memory>

/** "When Muted": what the LED ring does while the microphone is muted (the mute action, row 248)
    and its solid colour (row 249). Every choice is written at once through the page's device
    slot, read at each use; an empty slot writes nothing. */
class LightingMuteMode : public juce::Component
{
public:
    explicit LightingMuteMode (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~LightingMuteMode() override;

    LightingRadioButtons& getOptions() { return options; }
    LightingColourPicker& getColourPicker() { return picker; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::shared_ptr<MicParameterInterface>& slot;
    LightingRadioButtons options { { "Do Nothing", "Turn LED Ring to a Solid Colour", "Turn Off LED Ring" } };
    LightingColourPicker picker;
    juce::Rectangle<int> titleArea, colourLabelArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingMuteMode)
};
