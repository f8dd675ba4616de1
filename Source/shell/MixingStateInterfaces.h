#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "common/HardwareType.h"

#include <memory>

class IMixerControl;   // the software mixer, declared by the system audio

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

/** Which connected device clocks the software mixer, and that mixer. The mixer and driver
    management implements it; message thread. */
class IMixerClockSourceControl
{
public:
    struct ClockSourceDevice
    {
        HardwareType type = HardwareType::None;
        juce::String serialNumber;
    };

    virtual ~IMixerClockSourceControl() = default;

    /** The device whose mixer clocks the software mixer; type None when there is none. */
    virtual ClockSourceDevice getActiveMixerClockSourceDevice() = 0;
    virtual void setThisDeviceAsActiveMixerClockSource (HardwareType type, const juce::String& serialNumber) = 0;
    /** The active mixer, null when none. */
    virtual std::shared_ptr<IMixerControl> getActiveMixerControl() = 0;
    virtual bool isMixScreenPresent() = 0;

    /** setGlideVolumesOnChange of the active mixer, when there is one. The shell sits below the
        mixer's own interface, so it asks through here. */
    virtual void setGlideVolumesOnChange (bool glide) = 0;
};

/** Stops the mixer pages' own default-device checks; the main component implements it. */
class IAutoDeviceSetterInterrupt
{
public:
    virtual ~IAutoDeviceSetterInterrupt() = default;
    virtual void stopAutoDeviceTimer() = 0;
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

/** Told when the mixing controls for a Headset are to be hidden. */
class IHideHeadsetMixingListener
{
public:
    virtual ~IHideHeadsetMixingListener() = default;
    virtual void hideHeadsetMixing() { OLVEX_SEAM_DEFAULT(); }
};

/** Told about changes of a Studio's link channel mode made on its settings page (one channel
    pair to the second computer, or four). The main component and the Studio's mixer page listen. */
class IMicStudioDriverProfileChangeListener
{
public:
    virtual ~IMicStudioDriverProfileChangeListener() = default;
    virtual void studioLinkChannelCountChanged() { OLVEX_SEAM_DEFAULT(); }
    virtual void studioLinkChannelCountChangeIncoming() { OLVEX_SEAM_DEFAULT(); }
};
