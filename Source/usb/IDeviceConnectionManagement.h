#pragma once

#include "usb/ConnectedDeviceListeners.h"
#include "usb/RegistryListeners.h"

#include <memory>

class IMicrophoneUSBAccess;
class IStudioDeviceLinkCoordination;
class MixParameterInterface;

class IConnectedDeviceCount
{
public:
    virtual ~IConnectedDeviceCount() = default;
    virtual int getConnectedDeviceCount() = 0;
};

/** Told by the boot-animation upload manager when an upload ends. */
class ISplashScreenUpdateCompletionListener
{
public:
    virtual ~ISplashScreenUpdateCompletionListener() = default;
    virtual void notifySplashUpdateComplete (HardwareType type) = 0;
    /** The upload failed: the device did not restart and is used with the animation it has. */
    virtual void splashUpdateFailed (const std::shared_ptr<MixParameterInterface>& device) {}
};

/** The device registry as the main component sees it. Message thread. */
class IDeviceConnectionManagement : public IDeviceEnumerationProgressListener,
                                    public IConnectedDeviceCount,
                                    public ISplashScreenUpdateCompletionListener
{
public:
    ~IDeviceConnectionManagement() override = default;

    virtual void addConnectedMicListChangeListener (IConnectedMicListChangeListener* listener) = 0;
    virtual void addConnectedMixListChangeListener (IConnectedMixListChangeListener* listener) = 0;
    virtual void addConnectedMixScreenListChangeListener (IConnectedMixScreenListChangedListener* listener) = 0;
    virtual void addConnectedMicStudioListChangeListener (IConnectedMicStudioListChangeListener* listener) = 0;
    virtual void addConnectedHeadsetListChangedListener (IConnectedHeadsetListChangedListener* listener) = 0;
    virtual void addConnectedDongleListChangedListener (IConnectedDongleListChangedListener* listener) = 0;

    virtual IMicrophoneUSBAccess* getMicUsbAccess() = 0;

    /** Accepted and discarded: the reconnection after a Mix flash needs no help. */
    virtual void setMixAndMixScreenPostFirmwareUpdateReconnectionBandaidFunction (std::function<void()> fn) = 0;

    virtual juce::String getConnectedDeviceSummary() { return {}; }
    virtual bool isFirmwareUpdateInProgress() = 0;

    /** System sleep: the devices go to their suspended state. Nothing until the registry's
        sleep and wake are built. */
    virtual void handleAppSuspend() {}
    /** At once on wake: the connected Mix Screen is probed again on its next pass. */
    virtual void clearListsAndBroadcastForDeviceReset() {}
    /** Some seconds after a wake: the devices are detected again. */
    virtual void handleAppResume() {}

    virtual IStudioDeviceLinkCoordination* getStudioDeviceLinkCoordinationForSN (const juce::String& serial) = 0;
    virtual void startLinkCoordinationOnThisDevice (const juce::String& serial) = 0;

    /** A listener that goes away before the registry removes itself first. */
    virtual void removeConnectedMicListChangeListener (IConnectedMicListChangeListener* listener) = 0;
    virtual void removeConnectedMixListChangeListener (IConnectedMixListChangeListener* listener) = 0;
    virtual void removeConnectedMixScreenListChangeListener (IConnectedMixScreenListChangedListener* listener) = 0;
    virtual void removeConnectedMicStudioListChangeListener (IConnectedMicStudioListChangeListener* listener) = 0;
    virtual void removeConnectedHeadsetListChangedListener (IConnectedHeadsetListChangedListener* listener) = 0;
    virtual void removeConnectedDongleListChangedListener (IConnectedDongleListChangedListener* listener) = 0;
};
