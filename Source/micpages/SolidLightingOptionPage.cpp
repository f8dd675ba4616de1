/*
 * Puts one colour and a ring brightness on a page and ties them to the device. Choosing the page
 * writes the solid mode and then loads both rows from the device; a move of the brightness slider
 * is written back. With no device, each of these does nothing.
 */
#include "micpages/SolidLightingOptionPage.h"

using namespace olvex::micpages::lighting;

SolidLightingOptionPage::SolidLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot)
    : LightingOptionPage (deviceSlot)
{
    auto& look = sliderLookAndFeel();
    colour.addTo (*this, look, deviceSlot);
    brightness.addTo (*this, look, look, *this);
}

SolidLightingOptionPage::~SolidLightingOptionPage() = default;

void SolidLightingOptionPage::select()
{
    if (auto* d = device())
    {
        writeLedMode (*d, LedMode::solid);
        refreshParameters();
    }
}

void SolidLightingOptionPage::refreshParameters()
{
    if (auto* d = device())
    {
        colour.refreshFrom (*d);
        brightness.refreshFrom (*d);
    }
}

void SolidLightingOptionPage::sliderValueChanged (juce::Slider* slider)
{
    if (auto* d = device())
        brightness.writeIfMine (slider, *d);
}

void SolidLightingOptionPage::resized()
{
    auto area = contentArea();
    colour.layOut (area, 300);
    gap (area);
    brightness.layOut (area, 300);
}
