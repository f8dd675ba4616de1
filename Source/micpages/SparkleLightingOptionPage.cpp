/*
 * Shows and writes the sparkle settings. The chosen behaviour is kept as subVariant, which
 * writeMode turns into an LED mode and refreshParameters reads back from the device. Slider moves
 * are offered to the rows in turn.
 */
#include "micpages/SparkleLightingOptionPage.h"

using namespace olvex::micpages::lighting;

SparkleLightingOptionPage::SparkleLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot)
    : LightingOptionPage (deviceSlot)
{
    auto& look = sliderLookAndFeel();
    behaviour.addTo (*this, look, true);
    behaviour.list.onSelectionChanged = [this] {
        if (auto* d = device())
        {
            subVariant = behaviour.list.getSelectedIndex();
            writeMode (*d);
        }
    };
    colours.addTo (*this, look, *this, deviceSlot);
    speed.addTo (*this, look, centreLook, *this);
    brightness.addTo (*this, look, look, *this);
}

SparkleLightingOptionPage::~SparkleLightingOptionPage() = default;

void SparkleLightingOptionPage::writeMode (MicParameterInterface& device) const
{
    // Index 1 gives sparkleMeter; any other index, such as 0, gives sparkleRandom.
    writeLedMode (device, subVariant == 1 ? LedMode::sparkleMeter : LedMode::sparkleRandom);
}

void SparkleLightingOptionPage::select()
{
    if (auto* d = device())
    {
        // Written before the refresh, which derives subVariant from the device: refreshing first,
        // with the device in another page's mode, would reset a remembered 1 to 0.
        writeMode (*d);
        refreshParameters();
    }
}

void SparkleLightingOptionPage::refreshParameters()
{
    auto* d = device();
    if (d == nullptr)
        return;
    subVariant = (LedMode) d->getParameterU (P::LedMode) == LedMode::sparkleMeter ? 1 : 0;
    behaviour.list.setSelectedIndex (subVariant);
    colours.refreshFrom (*d);
    speed.refreshFrom (*d);
    brightness.refreshFrom (*d);
}

void SparkleLightingOptionPage::sliderValueChanged (juce::Slider* slider)
{
    // The chain stops at the first row that returns true; the rows after it are not asked.
    if (auto* d = device())
        colours.meter.sensitivity.writeIfMine (slider, *d) || speed.writeIfMine (slider, *d) || brightness.writeIfMine (slider, *d);
}

void SparkleLightingOptionPage::resized()
{
    auto area = contentArea();
    behaviour.layOut (area);
    gap (area);
    colours.layOut (area);
    gap (area);
    speed.layOut (area);
    gap (area);
    brightness.layOut (area);
}
