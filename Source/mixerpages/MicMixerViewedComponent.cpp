/*
 * Limits the generic drop zone to Mic strips by a run-time type test, which also turns down a null
 * component.
 */
#include "MicMixerViewedComponent.h"

#include "MicMixerKnobUI.h"

MicMixerViewedComponent::MicMixerViewedComponent (Strips* strips, std::shared_ptr<AddMixerComponent> addButton, Listener* listener)
    : DeviceMixerViewedComponent (strips, std::move (addButton), listener, true)
{
}

bool MicMixerViewedComponent::isStripOfThisPage (juce::Component* c) const
{
    return dynamic_cast<MicMixerKnobUI*> (c) != nullptr;
}
