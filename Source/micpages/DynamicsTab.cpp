/*
 * Carries the mode switch, the on switch and the value controls of a dynamics panel to and from a
 * device's parameter rows. The mode row decides which of two sets of rows the value controls stand
 * for, so reloads and value writes look it up in the device first.
 */
#include "micpages/DynamicsTab.h"

namespace olvex::micpages
{
template <typename Device, typename Id>
DynamicsTabOf<Device, Id>::DynamicsTabOf (std::shared_ptr<Device>& deviceSlot, DynamicsPanel& p, Rows rows)
    : ProcessingTab<Device> (deviceSlot), panel (p), layout (rows)
{
}

template <typename Device, typename Id>
DynamicsTabOf<Device, Id>::~DynamicsTabOf() = default;

// The mode is read before the values because it selects the set they come from. It is set without
// notification, so showing the device's state does not write it back.
template <typename Device, typename Id>
void DynamicsTabOf<Device, Id>::reloadFrom (Device& d)
{
    const bool advanced = d.getParameterU (layout.mode) != 0;
    panel.setMode (advanced, juce::dontSendNotification);
    panel.setEnabled (d.getParameterU (layout.on) != 0);
    reloadSet (d, advanced ? layout.advancedSet : layout.simpleSet);
    panel.repaint();
}

template <typename Device, typename Id>
void DynamicsTabOf<Device, Id>::writeEnable()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = this->device())
        d->setParameterU (layout.on, panel.enableButton.on ? 1u : 0u);
}

template <typename Device, typename Id>
void DynamicsTabOf<Device, Id>::writeMode()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = this->device())
    {
        // The mode must be stored before the reload, which reads it back from the device to pick
        // the set; the other way round the panel would return to the old mode.
        d->setParameterU (layout.mode, panel.advancedMode ? 1u : 0u);
        this->reload();
    }
}

template <typename Device, typename Id>
void DynamicsTabOf<Device, Id>::writeInSet (unsigned offset, double value)
{
    // Qualified with this-> because the base class depends on a template parameter, so plain
    // lookup would not find device().
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = this->device();
    if (d == nullptr)
        return;
    // The set follows the device's mode, not the panel's button. With an advanced set starting at
    // row 40, offset 2 goes to row 42.
    const auto set = d->getParameterU (layout.mode) != 0 ? layout.advancedSet : layout.simpleSet;
    d->setParameterF (inSet (set, offset), (float) value);
}

// The member definitions live in this file and the header declares these instantiations extern, so
// a further device type needs a line in both places.
template class DynamicsTabOf<MicParameterInterface, MicAudioParameters>;
template class DynamicsTabOf<HeadsetParameterInterface, HeadsetAudioParameters>;
} // namespace olvex::micpages
