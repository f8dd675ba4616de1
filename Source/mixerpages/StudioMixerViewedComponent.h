#pragma once
// The drop zone of the Studio's mixer page: it reorders the page's Studio knob strips.
#include "DeviceMixerViewedComponent.h"

class StudioMixerViewedComponent : public DeviceMixerViewedComponent
{
public:
    using Listener = DeviceMixerViewedComponent::Listener;

    StudioMixerViewedComponent (Strips* strips, std::shared_ptr<AddMixerComponent> addButton, Listener* listener);

    bool isStripOfThisPage (juce::Component* c) const override;
};
