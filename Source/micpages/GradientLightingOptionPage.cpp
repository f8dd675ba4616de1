/*
 * Stacks two colour rows and two slider rows, and hands the current device to the rows whenever
 * they load or write. Without a device, selecting, refreshing and slider moves do nothing.
 */
#include "micpages/GradientLightingOptionPage.h"

using namespace olvex::micpages::lighting;

GradientLightingOptionPage::GradientLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot)
    : LightingOptionPage (deviceSlot)
{
    auto& look = sliderLookAndFeel();
    primary.addTo (*this, look, deviceSlot);
    secondary.addTo (*this, look, deviceSlot);
    speed.addTo (*this, look, centreLook, *this);
    brightness.addTo (*this, look, look, *this);
}

GradientLightingOptionPage::~GradientLightingOptionPage() = default;

void GradientLightingOptionPage::select()
{
    if (auto* d = device())
    {
        // The mode is written before the rows reload, so they show what the device holds after the
        // change.
        writeLedMode (*d, LedMode::gradient);
        refreshParameters();
    }
}

void GradientLightingOptionPage::refreshParameters()
{
    if (auto* d = device())
    {
        primary.refreshFrom (*d);
        secondary.refreshFrom (*d);
        speed.refreshFrom (*d);
        brightness.refreshFrom (*d);
    }
}

void GradientLightingOptionPage::sliderValueChanged (juce::Slider* slider)
{
    // The || stops at the first row that claims the slider: brightness is tried only when speed
    // returns false.
    if (auto* d = device())
        speed.writeIfMine (slider, *d) || brightness.writeIfMine (slider, *d);
}

void GradientLightingOptionPage::resized()
{
    auto area = contentArea();
    primary.layOut (area);
    gap (area);
    secondary.layOut (area);
    gap (area);
    speed.layOut (area);
    gap (area);
    brightness.layOut (area);
}
