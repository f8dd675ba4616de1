#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"

/** How the hardware selection bar tells the rest of the application which device the user
    picked. Message thread. */

/** Which device the user is looking at; sent for Mic and Mix selections. */
class IUIDeviceSelectionChangeListener
{
public:
    virtual ~IUIDeviceSelectionChangeListener() = default;
    virtual void UIDeviceSelectionChanged (const juce::String& serialNumber, HardwareType type) = 0;
};

/** Told the serial number and display name of a device of its family that the user selected
    (the device settings pages show that device). */
class IActiveMicUISerialNumberNameViewer
{
public:
    virtual ~IActiveMicUISerialNumberNameViewer() = default;
    virtual void setActiveMicUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) = 0;
};

class IActiveMixUISerialNumberNameViewer
{
public:
    virtual ~IActiveMixUISerialNumberNameViewer() = default;
    virtual void setActiveMixUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) = 0;
};

class IActiveMixScreenUISerialNumberNameViewer
{
public:
    virtual ~IActiveMixScreenUISerialNumberNameViewer() = default;
    virtual void setActiveMixScreenUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) = 0;
};

class IActiveMicStudioUISerialNumberNameViewer
{
public:
    virtual ~IActiveMicStudioUISerialNumberNameViewer() = default;
    virtual void setActiveMicStudioUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) = 0;
};

/** Also told about a dongle whose headset is not linked (the dongle's serial, an empty name). */
class IActiveHeadsetUISerialNumberNameViewer
{
public:
    virtual ~IActiveHeadsetUISerialNumberNameViewer() = default;
    virtual void setActiveHeadsetUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) = 0;
};
