#pragma once

#include <JuceHeader.h>
#include "usb/UsbDeviceIdentity.h"

/** What the device registry calls on the main component and the hardware selection bar, and what
    the system-audio side calls on the registry. Message thread. */

/** Implemented by the main component. */
class IFirstHardwareCheckCompleteListener
{
public:
    virtual ~IFirstHardwareCheckCompleteListener() = default;
    /** The devices present at start have been filed (or there are none). */
    virtual void firstHardwareCheckComplete() = 0;
    /** The last device left; the next check is reported again. */
    virtual void resetFirstHardwareCheck() = 0;
};

/** Implemented by the main component. */
class IDeviceEnumerationChecker
{
public:
    virtual ~IDeviceEnumerationChecker() = default;
    /** Whether the virtual audio devices the mixing suite builds for the current mixing device
        of that family exist; the flag is the Studio's one-channel stereo mode. */
    virtual bool isVirtualDeviceEnumerationComplete (HardwareType type, bool oneChannelStereo) = 0;
};

/** Implemented by the hardware selection bar; never null. */
class IDongleWithoutHeadsetListener
{
public:
    virtual ~IDongleWithoutHeadsetListener() = default;
    virtual void dongleWithoutHeadsetConnected (const juce::String& dongleSerial) = 0;
    virtual void dongleWithoutHeadsetDisconnected (const juce::String& dongleSerial) = 0;
    virtual void thisDongleHasHeadsetConnectionNow (const juce::String& dongleSerial) = 0;
    virtual void headsetDisconnectedFromConnectedDongle (const juce::String& dongleSerial) = 0;
    virtual void setDongleBluetoothMode (const juce::String& dongleSerial, bool bluetooth) = 0;
};

/** Implemented by the registry; called by the system-audio side's enumeration watcher when a
    family's virtual audio endpoints appeared, or did not appear in time. */
class IDeviceEnumerationProgressListener
{
public:
    virtual ~IDeviceEnumerationProgressListener() = default;
    virtual void notifyDevicesEnumerated (HardwareType type) = 0;
    virtual void notifyEnumerationTimedOut (HardwareType type) = 0;
};
