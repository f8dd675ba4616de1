#pragma once

#include "common/HardwareType.h"
#include "micpages/LightingOptionPage.h"

/** The ring as a level meter: on the Mic a behaviour of three meter variants (LED modes 5, 6, 7),
    two colours, the meter's sensitivity and source and the ring brightness. The Studio's page
    has no behaviour row; it writes the variant the device last reported. */
class ReactiveLightingOptionPage : public LightingOptionPage, public juce::Slider::Listener
{
public:
    ReactiveLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot, HardwareType hardwareType);
    ~ReactiveLightingOptionPage() override;

    void refreshParameters() override;
    void select() override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    int getSubVariant() const { return subVariant; }

private:
    void writeMode (MicParameterInterface& device) const;

    olvex::micpages::lighting::BehaviourRow behaviour { { "Whole Ring Meter", "Bar Meter Up", "Bar Meter Down" } };
    olvex::micpages::lighting::MeterColourRows colours;
    olvex::micpages::lighting::SliderRow brightness { "Ring Brightness", olvex::micpages::lighting::SliderRow::Kind::brightness };
    const HardwareType hardwareType;
    int subVariant = 0;

    friend struct LightingOptionPageTestAccess;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReactiveLightingOptionPage)
};
