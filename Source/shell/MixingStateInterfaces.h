#pragma once

#include <JuceHeader.h>

/** The mixing state that the shell and the device settings pages read and change. The mixer and
    driver management implements it; message thread. */
class IMicAndStudioMixerStateControl
{
public:
    virtual ~IMicAndStudioMixerStateControl() = default;

    /** Puts the best connected Mic, Studio, Headset or Dongle into mixer mode and records it as
        the mixer's clock source. */
    virtual void enableMixingForMicOrStudioOrDongleOrHeadset() = 0;
    /** Takes those devices out of mixer mode and clears the saved preference. */
    virtual void disableMixingForMicAndStudioAndHeadsetAndDongle() = 0;
    /** The stored flag: the user enabled mixing with a Mic, Studio, Headset or dongle. */
    virtual bool isMixingForMicOrStudioOrHeadsetEnabled() = 0;
    virtual bool isMicPresent() = 0;
    virtual bool isStudioPresent() = 0;
    virtual bool isHeadsetPresent() = 0;
    /** A device that can host the software mixer is connected (a Mix alone does not count). */
    virtual bool isMixingDevicePresent() = 0;
};

/** Told when the mixing controls for a Mic are to be hidden. */
class IHideMicMixingListener
{
public:
    virtual ~IHideMicMixingListener() = default;
    virtual void hideMicMixing() = 0;
};

/** Announces how many Mics are connected. */
class ConnectedMicCountBroadcaster
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void setMicCount (const int& count) = 0;
    };
};
