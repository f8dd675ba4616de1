#pragma once
// The drop zone of the Mic's mixer page: it reorders the page's Mic knob strips.
#include "DeviceMixerViewedComponent.h"

class MicMixerViewedComponent : public DeviceMixerViewedComponent
{
public:
    using Listener = DeviceMixerViewedComponent::Listener;

    MicMixerViewedComponent (Strips* strips, std::shared_ptr<AddMixerComponent> addButton, Listener* listener);

    bool isStripOfThisPage (juce::Component* c) const override;
};
