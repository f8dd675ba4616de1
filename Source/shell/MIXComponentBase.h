#pragma once

#include <JuceHeader.h>

class IWinUsbDeviceInterfaceProvider;

/** The base of the Mix-family page containers (the Mix and Mix Screen settings pages, the mixer
    page, the display settings page). Its component name is the page id that page switching
    compares. Message thread. */
class MIXComponentBase : public juce::Component
{
public:
    explicit MIXComponentBase (const juce::String& pageId) : juce::Component (pageId) {}

    virtual void reset() = 0;
    virtual void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider*) {}
    virtual void setActiveDeviceSerialNumber (juce::String const&) {}
};
