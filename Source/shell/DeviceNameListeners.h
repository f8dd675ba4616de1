#pragma once

#include <JuceHeader.h>

#include <map>

/** What the device-name handlers tell their listeners (the hardware selection bar, the pages and
    the profiles panel): the connected devices of a family with their display names, and renames.
    Message thread. A map runs from serial number to display name, in ascending serial order. */

using SerialNumberToNameMap = std::map<juce::String, juce::String>;

class IMicListChangedListener
{
public:
    virtual ~IMicListChangedListener() = default;
    virtual void setNewMicrophoneSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) = 0;
};

class IMicNameChangeActionListener
{
public:
    virtual ~IMicNameChangeActionListener() = default;
    virtual void MicNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) = 0;
};

class IMixListChangedListener
{
public:
    virtual ~IMixListChangedListener() = default;
    virtual void setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) = 0;
};

class IMixNameChangeActionListener
{
public:
    virtual ~IMixNameChangeActionListener() = default;
    virtual void MixNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) = 0;
};

/** Only one Mix Screen is handled at a time: its serial and name, both empty when none. */
class IMixScreenListChangedListener
{
public:
    virtual ~IMixScreenListChangedListener() = default;
    virtual void setNewMixScreenSerialNumberAndName (const juce::String& serialNumber, const juce::String& name) = 0;
};

class IMixScreenNameChangeActionListener
{
public:
    virtual ~IMixScreenNameChangeActionListener() = default;
    virtual void MixScreenNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) = 0;
};

/** Where the Mix Screen settings page sends a rename: the Mix Screen name handler, which stores
    the name, writes its names file and tells every IMixScreenNameChangeActionListener. */
class IMixScreenNameChangeAction
{
public:
    virtual ~IMixScreenNameChangeAction() = default;
    virtual void sendMixScreenNameChangeAction (juce::String& serialNumber, juce::String& newName) = 0;
};

class IMicStudioListChangedListener
{
public:
    virtual ~IMicStudioListChangedListener() = default;
    virtual void setNewMicStudioSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) = 0;
};

class IMicStudioNameChangeActionListener
{
public:
    virtual ~IMicStudioNameChangeActionListener() = default;
    virtual void MicStudioNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) = 0;
};

class IHeadsetListChangedListener
{
public:
    virtual ~IHeadsetListChangedListener() = default;
    virtual void setNewHeadsetSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) = 0;
};

class IHeadsetNameChangeActionListener
{
public:
    virtual ~IHeadsetNameChangeActionListener() = default;
    virtual void HeadsetNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) = 0;
};

/** Where a rename is sent: the family's name handler stores the name for the serial, writes its
    names file and tells the family's rename listeners. Message thread. */
class IMicNameChangeActionBroadcaster
{
public:
    virtual ~IMicNameChangeActionBroadcaster() = default;
    virtual void sendMicNameChangeAction (const juce::String& serialNumber, const juce::String& newName) = 0;
};

class IMicStudioNameChangeActionBroadcaster
{
public:
    virtual ~IMicStudioNameChangeActionBroadcaster() = default;
    virtual void sendMicStudioNameChangeAction (const juce::String& serialNumber, const juce::String& newName) = 0;
};

class IMixNameChangeActionBroadcaster
{
public:
    virtual ~IMixNameChangeActionBroadcaster() = default;
    virtual void sendMixNameChangeAction (const juce::String& serialNumber, const juce::String& newName) = 0;
};

class IMixScreenNameChangeActionBroadcaster
{
public:
    virtual ~IMixScreenNameChangeActionBroadcaster() = default;
    virtual void sendMixScreenNameChangeAction (const juce::String& serialNumber, const juce::String& newName) = 0;
};

class IHeadsetNameChangeActionBroadcaster
{
public:
    virtual ~IHeadsetNameChangeActionBroadcaster() = default;
    virtual void sendHeadsetNameChangeAction (const juce::String& serialNumber, const juce::String& newName) = 0;
};
