/*
 * Declares a lighting page that acts as the listener of its own slider rows: a slider's change
 * comes to the page, which offers it to the rows together with the current device.
 */
#pragma once

#include "micpages/LightingOptionPage.h"

/** Two colours (rows 253, 254) moving at a speed and direction (row 256), at a ring brightness
    (row 255); LED mode 3. */
class GradientLightingOptionPage : public LightingOptionPage, public juce::Slider::Listener
{
public:
    explicit GradientLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~GradientLightingOptionPage() override;

    void refreshParameters() override;
    /* Sets the LED mode, then reloads the rows from the device. */
    void select() override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

private:
    /* Declared ahead of the rows, so it is destroyed after them; the speed row is given it in the
       constructor. */
    CenterSliderLookAndFeel centreLook;
    olvex::micpages::lighting::ColourRow primary { "Primary Colour", LightingTabParameters::PrimaryColour };
    olvex::micpages::lighting::ColourRow secondary { "Secondary Colour", LightingTabParameters::SecondaryColour };
    olvex::micpages::lighting::SliderRow speed { "Speed and Direction", olvex::micpages::lighting::SliderRow::Kind::speed };
    olvex::micpages::lighting::SliderRow brightness { "Ring Brightness", olvex::micpages::lighting::SliderRow::Kind::brightness };

    friend struct LightingOptionPageTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GradientLightingOptionPage)
};
