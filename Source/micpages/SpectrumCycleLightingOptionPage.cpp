/*
 * Runs the spectrum page. Choosing it writes the LED mode that fits the variant given at
 * construction and then loads speed and brightness from the device; slider moves go the other way,
 * through the row that owns the slider.
 */
#include "micpages/SpectrumCycleLightingOptionPage.h"

#include "common/HardwareType.h"

using namespace olvex::micpages::lighting;

SpectrumCycleLightingOptionPage::SpectrumCycleLightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot,
                                                                  int v)
    : LightingOptionPage (deviceSlot), variant (v)
{
    auto& look = sliderLookAndFeel();
    speed.addTo (*this, look, centreLook, *this);
    brightness.addTo (*this, look, look, *this);
}

SpectrumCycleLightingOptionPage::~SpectrumCycleLightingOptionPage() = default;

void SpectrumCycleLightingOptionPage::select()
{
    auto* d = device();
    if (d == nullptr)
        return;
    if (variant == (int) HardwareType::Mic)
        writeLedMode (*d, LedMode::spectrumCycle);
    else if (variant == (int) HardwareType::Studio)
        writeLedMode (*d, LedMode::solidSpectrum);
    // Reached for a variant without a mode too, so its sliders still show the device's values.
    refreshParameters();
}

void SpectrumCycleLightingOptionPage::refreshParameters()
{
    if (auto* d = device())
    {
        speed.refreshFrom (*d);
        brightness.refreshFrom (*d);
    }
}

void SpectrumCycleLightingOptionPage::sliderValueChanged (juce::Slider* slider)
{
    // Brightness is asked only when speed returns false.
    if (auto* d = device())
        speed.writeIfMine (slider, *d) || brightness.writeIfMine (slider, *d);
}

void SpectrumCycleLightingOptionPage::resized()
{
    auto area = contentArea();
    speed.layOut (area);
    gap (area);
    brightness.layOut (area);
}
