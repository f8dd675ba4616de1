#pragma once

#include <JuceHeader.h>

#include <map>
#include <vector>

/** Listeners of the registry's connected-device lists. The registry calls them on the message
    thread, in registration order, always with the whole current list (never a difference), each
    listener with its own copy. A listener registers once (a second add changes nothing) and
    removes itself before it goes away, unless it outlives the registry. */

class IConnectedMicListChangeListener
{
public:
    virtual ~IConnectedMicListChangeListener() = default;
    /** The serials of the listed Mics, in serial order. */
    virtual void setNewConnectedMicrophoneList (std::vector<juce::String> serials) = 0;
};

class IConnectedMixListChangeListener
{
public:
    virtual ~IConnectedMixListChangeListener() = default;
    virtual void setNewConnectedMixList (std::vector<juce::String> serials) = 0;
};

class IConnectedMixScreenListChangedListener
{
public:
    virtual ~IConnectedMixScreenListChangedListener() = default;
    /** The serial of the one listed Mix Screen, empty when there is none. */
    virtual void setNewConnectedMixScreen (const juce::String& serial) = 0;
};

class IConnectedMicStudioListChangeListener
{
public:
    virtual ~IConnectedMicStudioListChangeListener() = default;
    virtual void setNewConnectedMicStudioList (std::vector<juce::String> serials) = 0;
};

class IConnectedHeadsetListChangedListener
{
public:
    virtual ~IConnectedHeadsetListChangedListener() = default;
    /** Headsets connected by cable; a headset reached through a dongle is in the dongle list. */
    virtual void setNewConnectedHeadsetList (std::vector<juce::String> serials) = 0;
};

class IConnectedDongleListChangedListener
{
public:
    virtual ~IConnectedDongleListChangedListener() = default;
    /** Dongle serial to the serial of the headset it is linked to now (empty when none). */
    virtual void setNewConnectedDongleList (std::map<juce::String, juce::String> links) = 0;
};

class IHeadsetDongleUseStatusListener
{
public:
    virtual ~IHeadsetDongleUseStatusListener() = default;
    virtual void dongleUsageEventOccurred (const juce::String& dongleSerial) = 0;
};
