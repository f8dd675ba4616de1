/*
 * Declares a lighting page that listens to its own brightness slider. The colour row is handed the
 * device slot instead of a listener, so sliderValueChanged deals with brightness alone.
 */
#pragma once

#include "micpages/LightingOptionPage.h"

/** One colour (row 253) at a ring brightness (row 255); LED mode 0. */
class SolidLightingOptionPage : public LightingOptionPage, public juce::Slider::Listener
{
public:
    explicit SolidLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~SolidLightingOptionPage() override;

    void refreshParameters() override;
    void select() override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

private:
    olvex::micpages::lighting::ColourRow colour { "Colour", LightingTabParameters::PrimaryColour };
    olvex::micpages::lighting::SliderRow brightness { "Ring Brightness", olvex::micpages::lighting::SliderRow::Kind::brightness };

    friend struct LightingOptionPageTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolidLightingOptionPage)
};
