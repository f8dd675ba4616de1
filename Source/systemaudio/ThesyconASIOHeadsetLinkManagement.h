#pragma once

#include "common/DriverProfileChanges.h"
#include "usb/ConnectedDeviceListeners.h"

#include <memory>
#include <vector>

class ThesyconDllAndDeviceHandleManagement;

/** Follows the connected headsets and dongles: a departure takes the mixer out of the device when it
    was the current mixer; answers the Core Audio UID of a headset's or dongle's serial. Message
    thread. */
class ThesyconASIOHeadsetLinkManagement : public IConnectedHeadsetListChangedListener,
                                          public IConnectedDongleListChangedListener,
                                          public IASIODeviceNameProvider
{
public:
    /** Made on the driver layer's shared device-handle record, as its other objects are; nothing
        here reads it. */
    explicit ThesyconASIOHeadsetLinkManagement (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> = {}) {}

    void setNewConnectedHeadsetList (std::vector<juce::String> serials) override;
    /** The linked headsets are not used: a dongle departs under its own serial. */
    void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override;
    /** The dongle form for a connected dongle's serial, else the headset form. */
    juce::String getASIODeviceNameForSN (const juce::String& serial) override;

private:
    std::vector<juce::String> headsets, dongles; // sorted
};
