/*
 * Ties a compressor panel to a device's parameters in both directions. Loading a set fills the
 * sliders without notification, while a change made on the panel comes back through the listener
 * call and is written by way of the DynamicsTabOf base. The same code serves the mic and the
 * headset interface; CompressorTab adds the mic's rows.
 */
#include "micpages/CompressorTab.h"

#include "micpages/MicProcessingParameters.h"

namespace olvex::micpages
{
template <typename Device, typename Id>
CompressorBinding<Device, Id>::CompressorBinding (std::shared_ptr<Device>& deviceSlot, CustomLookAndFeel* lookAndFeel,
                                                  typename DynamicsTabOf<Device, Id>::Rows rows)
    : DynamicsTabOf<Device, Id> (deviceSlot, panel, rows), panel (lookAndFeel)
{
    // The base is handed a reference to panel before panel is constructed, so the panel is first
    // used here in the body.
    this->setContent (panel);
    panel.addListener (this);
}

template <typename Device, typename Id>
CompressorBinding<Device, Id>::~CompressorBinding()
{
    panel.removeListener (this);
}

template <typename Device, typename Id>
void CompressorBinding<Device, Id>::reloadSet (Device& d, unsigned set)
{
    // Offsets 0 to 4 within a set are threshold, make-up, ratio, attack and release;
    // compressorParameterChanged must use the same ones.
    panel.thresholdSlider.setValue (d.getParameterF (this->inSet (set, 0)), juce::dontSendNotification);
    panel.makeupSlider.setValue (d.getParameterF (this->inSet (set, 1)), juce::dontSendNotification);
    const auto ratio = d.getParameterF (this->inSet (set, 2));
    panel.ratioSlider.setValue (ratio, juce::dontSendNotification);
    panel.attackSlider.setValue (d.getParameterF (this->inSet (set, 3)), juce::dontSendNotification);
    panel.releaseSlider.setValue (d.getParameterF (this->inSet (set, 4)), juce::dontSendNotification);
    // Inverse of CompressorUI::ratioForAmount: a ratio of 5.5 gives 50 %. A ratio above 10 comes
    // out over 100, and the slider stops at its end.
    panel.amountSlider.setValue ((ratio - 1.0f) * 100.0f / 9.0f, juce::dontSendNotification);
}

template <typename Device, typename Id>
void CompressorBinding<Device, Id>::compressorParameterChanged (CompressorUI::ParameterIds id)
{
    using P = CompressorUI::ParameterIds;
    switch (id)
    {
        case P::enable: this->writeEnable(); break;
        case P::mode: this->writeMode(); break;
        case P::threshold: this->writeInSet (0, panel.thresholdSlider.getValue()); break;
        case P::makeupGain: this->writeInSet (1, panel.makeupSlider.getValue()); break;
        case P::ratio: this->writeInSet (2, panel.ratioSlider.getValue()); break;
        case P::attack: this->writeInSet (3, panel.attackSlider.getValue()); break;
        case P::release: this->writeInSet (4, panel.releaseSlider.getValue()); break;
    }
}

// The member bodies above are not in the header, whose extern declarations rely on these two
// instantiations to link.
template class CompressorBinding<MicParameterInterface, MicAudioParameters>;
template class CompressorBinding<HeadsetParameterInterface, HeadsetAudioParameters>;
} // namespace olvex::micpages

using namespace olvex::micpages;

CompressorTab::CompressorTab (std::shared_ptr<MicParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : CompressorBinding (deviceSlot, lookAndFeel,
                         { rows::compressorMode, rows::compressorOn, rows::compressorSimpleSet, rows::compressorAdvancedSet })
{
}

CompressorTab::~CompressorTab() = default;
