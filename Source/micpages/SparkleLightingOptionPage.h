/*
 * Declares the sparkle page, which joins its rows to the device and is itself the listener for
 * their sliders.
 */
#pragma once

#include "micpages/LightingOptionPage.h"

/** Sparkles: random or following the meter (LED modes 10, 11), two colours, the meter's
    sensitivity and source, a speed and direction and the ring brightness. */
class SparkleLightingOptionPage : public LightingOptionPage, public juce::Slider::Listener
{
public:
    explicit SparkleLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~SparkleLightingOptionPage() override;

    void refreshParameters() override;
    void select() override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    int getSubVariant() const { return subVariant; }

private:
    /* Sends the mode for the current subVariant, so a caller that picks a new behaviour stores it
       there first. */
    void writeMode (MicParameterInterface& device) const;

    /* Declared ahead of the speed row that is handed it, so it is destroyed after that row. */
    CenterSliderLookAndFeel centreLook;
    olvex::micpages::lighting::BehaviourRow behaviour { { "Sparkle Random", "Sparkle Meter" } };
    olvex::micpages::lighting::MeterColourRows colours;
    olvex::micpages::lighting::SliderRow speed { "Speed and Direction", olvex::micpages::lighting::SliderRow::Kind::speed };
    olvex::micpages::lighting::SliderRow brightness { "Ring Brightness", olvex::micpages::lighting::SliderRow::Kind::brightness };
    /* Position in the behaviour list: 0 random, 1 meter. */
    int subVariant = 0;

    friend struct LightingOptionPageTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SparkleLightingOptionPage)
};
