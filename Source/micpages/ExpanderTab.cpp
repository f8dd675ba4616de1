/*
 * Ties the expander panel's controls to four consecutive rows in each mode's set: threshold,
 * ratio, attack and release. The base class picks the set; this class supplies the offsets within
 * it, and reloadSet and expanderParameterChanged must agree on them.
 */
#include "micpages/ExpanderTab.h"

#include "micpages/MicProcessingParameters.h"

namespace olvex::micpages
{
// The base is constructed before the member panel and so receives only a reference. Setting the
// content and listening wait for the body, where the panel exists.
template <typename Device, typename Id>
ExpanderBinding<Device, Id>::ExpanderBinding (std::shared_ptr<Device>& deviceSlot, CustomLookAndFeel* lookAndFeel,
                                              typename DynamicsTabOf<Device, Id>::Rows rows)
    : DynamicsTabOf<Device, Id> (deviceSlot, panel, rows), panel (lookAndFeel)
{
    this->setContent (panel);
    panel.addListener (this);
}

template <typename Device, typename Id>
ExpanderBinding<Device, Id>::~ExpanderBinding()
{
    panel.removeListener (this);
}

template <typename Device, typename Id>
void ExpanderBinding<Device, Id>::reloadSet (Device& d, unsigned set)
{
    // Read once for two sliders: the amount has no row of its own and is derived from the ratio.
    const auto ratio = d.getParameterF (this->inSet (set, 1));
    // No notification here or below, otherwise loading a value would send it back to the device.
    panel.thresholdSlider.setValue (d.getParameterF (this->inSet (set, 0)), juce::dontSendNotification);
    panel.ratioSlider.setValue (ratio, juce::dontSendNotification);
    panel.attackSlider.setValue (d.getParameterF (this->inSet (set, 2)), juce::dontSendNotification);
    panel.releaseSlider.setValue (d.getParameterF (this->inSet (set, 3)), juce::dontSendNotification);
    panel.amountSlider.setValue (ExpanderUI::ratioToAmount (ratio), juce::dontSendNotification);
}

// Called after a control has changed; the new value is fetched from the control, since the call
// carries only its identifier.
template <typename Device, typename Id>
void ExpanderBinding<Device, Id>::expanderParameterChanged (ExpanderUI::ParameterIds id)
{
    using P = ExpanderUI::ParameterIds;
    switch (id)
    {
        case P::enable: this->writeEnable(); break;
        case P::mode: this->writeMode(); break;
        case P::threshold: this->writeInSet (0, panel.thresholdSlider.getValue()); break;
        case P::ratio: this->writeInSet (1, panel.ratioSlider.getValue()); break;
        case P::attack: this->writeInSet (2, panel.attackSlider.getValue()); break;
        case P::release: this->writeInSet (3, panel.releaseSlider.getValue()); break;
    }
}

template class ExpanderBinding<MicParameterInterface, MicAudioParameters>;
template class ExpanderBinding<HeadsetParameterInterface, HeadsetAudioParameters>;
} // namespace olvex::micpages

using namespace olvex::micpages;

// The rows are given in the order of the struct's fields: mode, on, simple set, advanced set. Mode
// and on share a type, so swapping them would still compile.
ExpanderTab::ExpanderTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : ExpanderBinding (deviceSlot, lookAndFeel,
                       { rows::expanderMode, rows::expanderOn, rows::expanderSimpleSet, rows::expanderAdvancedSet })
{
}

ExpanderTab::~ExpanderTab() = default;
