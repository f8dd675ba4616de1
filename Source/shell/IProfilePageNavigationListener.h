#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"

/** The application's main component: opens the page of a device when the user clicks one of
    its profiles. Message thread. */
class IProfilePageNavigationListener
{
public:
    virtual ~IProfilePageNavigationListener() = default;
    virtual void requestPageNavigationForProfileClick (const juce::String& serial, HardwareType type) = 0;
};
