#include "micpages/DynamicsTab.h"

#include "micpages/MicProcessingParameters.h"

namespace olvex::micpages
{
DynamicsTab::DynamicsTab (std::shared_ptr<MicParameterInterface>& deviceSlot, DynamicsPanel& p, Rows rows)
    : MicProcessingTab (deviceSlot), panel (p), layout (rows)
{
}

DynamicsTab::~DynamicsTab() = default;

void DynamicsTab::reloadFrom (MicParameterInterface& d)
{
    const bool advanced = d.getParameterU (layout.mode) != 0;
    panel.setMode (advanced, juce::dontSendNotification);
    panel.setEnabled (d.getParameterU (layout.on) != 0);
    reloadSet (d, advanced ? layout.advancedSet : layout.simpleSet);
    panel.repaint();
}

void DynamicsTab::writeEnable()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = device())
        d->setParameterU (layout.on, panel.enableButton.on ? 1u : 0u);
}

void DynamicsTab::writeMode()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = device())
    {
        d->setParameterU (layout.mode, panel.advancedMode ? 1u : 0u);
        reload();
    }
}

void DynamicsTab::writeInSet (unsigned offset, double value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = device();
    if (d == nullptr)
        return;
    const auto set = d->getParameterU (layout.mode) != 0 ? layout.advancedSet : layout.simpleSet;
    d->setParameterF (rows::inSet (set, offset), (float) value);
}
} // namespace olvex::micpages
