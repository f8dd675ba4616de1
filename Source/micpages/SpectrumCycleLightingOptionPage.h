#pragma once

#include "micpages/LightingOptionPage.h"

/** A colour spectrum at a speed and direction and a ring brightness. The variant picks the LED
    mode: 0 (the Mic) writes 1, 3 (the Studio) writes 13, any other writes none. */
class SpectrumCycleLightingOptionPage : public LightingOptionPage, public juce::Slider::Listener
{
public:
    SpectrumCycleLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot, int variant);
    ~SpectrumCycleLightingOptionPage() override;

    void refreshParameters() override;
    void select() override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

private:
    CenterSliderLookAndFeel centreLook;
    olvex::micpages::lighting::SliderRow speed { "Speed and Direction", olvex::micpages::lighting::SliderRow::Kind::speed };
    olvex::micpages::lighting::SliderRow brightness { "Ring Brightness", olvex::micpages::lighting::SliderRow::Kind::brightness };
    const int variant;

    friend struct LightingOptionPageTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumCycleLightingOptionPage)
};
