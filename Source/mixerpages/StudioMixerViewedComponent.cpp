/*
 * Supplies the shared drop zone with the test that tells Studio strips from other components.
 */
#include "StudioMixerViewedComponent.h"

#include "StudioMixerKnobUI.h"

StudioMixerViewedComponent::StudioMixerViewedComponent (Strips* strips, std::shared_ptr<AddMixerComponent> addButton, Listener* listener)
    : DeviceMixerViewedComponent (strips, std::move (addButton), listener, false)
{
}

// A null pointer gives false; a class derived from the Studio strip passes too.
bool StudioMixerViewedComponent::isStripOfThisPage (juce::Component* c) const
{
    return dynamic_cast<StudioMixerKnobUI*> (c) != nullptr;
}
