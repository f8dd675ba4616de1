/*
 * Supplies the strip class test that the common drop zone leaves open, and asks that zone for the
 * right edge line.
 */
#include "HeadsetMixerViewedComponent.h"

#include "HeadsetMixerKnobUI.h"

HeadsetMixerViewedComponent::HeadsetMixerViewedComponent (Strips* strips, std::shared_ptr<AddMixerComponent> addButton, Listener* listener)
    : DeviceMixerViewedComponent (strips, std::move (addButton), listener, true)
{
}

bool HeadsetMixerViewedComponent::isStripOfThisPage (juce::Component* c) const
{
    return dynamic_cast<HeadsetMixerKnobUI*> (c) != nullptr;
}
