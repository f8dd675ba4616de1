#pragma once

#include "usb/ConnectedDeviceListeners.h"

#include <mutex>

/** The one shared record of the connected Mix Screen's serial, which a Mix Screen mode change falls
    back on when it names no device. Listens to all five of the registry's lists; only the Mix
    Screen's matters on this platform. The registry writes on the message thread; the serial may be
    read from any thread. */
class ThesyconDllAndDeviceHandleManagement : public IConnectedMicListChangeListener,
                                             public IConnectedMixScreenListChangedListener,
                                             public IConnectedMicStudioListChangeListener,
                                             public IConnectedHeadsetListChangedListener,
                                             public IConnectedDongleListChangedListener
{
public:
    ~ThesyconDllAndDeviceHandleManagement() override = default;

    void setNewConnectedMicrophoneList (std::vector<juce::String>) override {}
    /** Prints the serial, warns when one was recorded already, and records it (also when empty). */
    void setNewConnectedMixScreen (const juce::String& serial) override;
    void setNewConnectedMicStudioList (std::vector<juce::String>) override {}
    void setNewConnectedHeadsetList (std::vector<juce::String>) override {}
    void setNewConnectedDongleList (std::map<juce::String, juce::String>) override {}

    juce::String getMixScreenSerialNumber() const;

private:
    mutable std::mutex lock; // a whole serial is read or replaced, never half of one
    juce::String mixScreenSerialNumber;
};
