#pragma once
// The drop zone of the Headset's mixer page: it reorders the page's Headset knob strips.
#include "DeviceMixerViewedComponent.h"

class HeadsetMixerViewedComponent : public DeviceMixerViewedComponent
{
public:
    using Listener = DeviceMixerViewedComponent::Listener;

    HeadsetMixerViewedComponent (Strips* strips, std::shared_ptr<AddMixerComponent> addButton, Listener* listener);

    bool isStripOfThisPage (juce::Component* c) const override;
};
