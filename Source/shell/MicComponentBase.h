#pragma once

#include <JuceHeader.h>

/** The base of the Mic, Studio and Headset page containers (their settings and mixer pages).
    Its component name is the page id that page switching compares, as for MIXComponentBase.
    Message thread. */
class MicComponentBase : public juce::Component
{
public:
    explicit MicComponentBase (const juce::String& pageId) : juce::Component (pageId) {}

    virtual void reset() {}
    virtual void setConnected (bool connected) { juce::ignoreUnused (connected); }
    virtual void setActiveDeviceSerialNumber (juce::String const& serialNumber) { juce::ignoreUnused (serialNumber); }
    virtual void updateFromDataModel() {}
};
