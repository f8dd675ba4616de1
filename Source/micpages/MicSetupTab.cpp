/*
 * Ties the setup panel to the device in both directions. A control the user moves writes its row
 * at once, while a reload sets the controls silently, so values just read are not sent back.
 */
#include "micpages/MicSetupTab.h"

#include "micpages/MicProcessingParameters.h"
#include "usb/DeviceReportLines.h"

using namespace olvex::micpages;

MicSetupTab::MicSetupTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel,
                          MicSetupProduct product)
    : MicProcessingTab (deviceSlot), panel (lookAndFeel, product)
{
    setContent (panel);

    // The callbacks may capture this because the panel is a member of the tab. Each asks for the
    // device when it runs, so a swapped device gets the next change.
    panel.onMicGainChanged = [this] {
        if (auto* d = device())
            d->setParameterU (rows::micGain, (unsigned) panel.getMicGain());
    };
    panel.onPhantomPowerChanged = [this] {
        // Without a button the value written is 0.
        if (auto* d = device())
            d->setParameterU (rows::phantomPower, panel.phantomPowerButton != nullptr && panel.phantomPowerButton->on ? 1u : 0u);
    };
    panel.onMicMonitorChanged = [this] {
        if (auto* d = device())
            d->setParameterF (rows::monitorLevel, (float) panel.micMonitorSlider.getValue());
    };
}

MicSetupTab::~MicSetupTab() = default;

void MicSetupTab::reloadFrom (MicParameterInterface& d)
{
    panel.micGainSlider.setValue (d.getParameterU (rows::micGain), juce::dontSendNotification);

    const bool phantom = d.getParameterU (rows::phantomPower) != 0;
    olvex::usb::addUsbInfoLine (juce::String ("Phantom power device state: ") + (phantom ? "1" : "0"));
    // The state is logged even when the panel has no button to show it.
    if (panel.phantomPowerButton != nullptr)
    {
        panel.phantomPowerButton->on = phantom;
        panel.phantomPowerButton->repaint();
    }

    panel.micMonitorSlider.setValue (d.getParameterF (rows::monitorLevel), juce::dontSendNotification);
}
