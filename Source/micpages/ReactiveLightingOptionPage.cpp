/*
 * Shows and edits the level-meter lighting of the device. subVariant links the list to the LED
 * mode: a selection sets it and writes the mode, while a refresh derives it from the mode the
 * device reports.
 */
#include "micpages/ReactiveLightingOptionPage.h"

using namespace olvex::micpages::lighting;

ReactiveLightingOptionPage::ReactiveLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot,
                                                        HardwareType type)
    : LightingOptionPage (deviceSlot), hardwareType (type)
{
    auto& look = sliderLookAndFeel();
    // The last argument is true only for the Mic; resized relies on the list's visibility to leave
    // out the gap.
    behaviour.addTo (*this, look, hardwareType == HardwareType::Mic);
    behaviour.list.onSelectionChanged = [this] {
        subVariant = behaviour.list.getSelectedIndex(); // kept even without a device
        if (auto* d = device())
            writeMode (*d);
    };
    colours.addTo (*this, look, *this, deviceSlot);
    brightness.addTo (*this, look, look, *this);
}

ReactiveLightingOptionPage::~ReactiveLightingOptionPage() = default;

void ReactiveLightingOptionPage::writeMode (MicParameterInterface& device) const
{
    writeLedMode (device, subVariant == 1   ? LedMode::barMeterUp
                          : subVariant == 2 ? LedMode::barMeterDown
                                            : LedMode::wholeRingMeter);
}

void ReactiveLightingOptionPage::select()
{
    // The write must come first: refreshParameters replaces subVariant with what the device
    // reports, and a mode from another page would reset the choice to 0.
    if (auto* d = device())
        writeMode (*d);
    refreshParameters();
}

void ReactiveLightingOptionPage::refreshParameters()
{
    auto* d = device();
    if (d == nullptr)
        return;
    const auto mode = (LedMode) d->getParameterU (P::LedMode);
    // Any mode other than the two bar meters counts as the whole ring.
    subVariant = mode == LedMode::barMeterUp ? 1 : mode == LedMode::barMeterDown ? 2
                                                                                 : 0;
    behaviour.list.setSelectedIndex (subVariant);
    colours.refreshFrom (*d);
    brightness.refreshFrom (*d);
}

void ReactiveLightingOptionPage::sliderValueChanged (juce::Slider* slider)
{
    // The first row that claims the slider ends the search.
    if (auto* d = device())
        colours.meter.sensitivity.writeIfMine (slider, *d) || brightness.writeIfMine (slider, *d);
}

void ReactiveLightingOptionPage::resized()
{
    auto area = contentArea();
    behaviour.layOut (area);
    if (behaviour.list.isVisible())
        gap (area);
    colours.layOut (area);
    gap (area);
    brightness.layOut (area);
}
