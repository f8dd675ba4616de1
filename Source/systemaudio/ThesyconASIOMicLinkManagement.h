#pragma once

#include "common/DriverProfileChanges.h"
#include "shell/DeviceNameHandlers.h"
#include "usb/ConnectedDeviceListeners.h"

#include <memory>
#include <vector>

class ThesyconDllAndDeviceHandleManagement;

/** Keeps every connected Mic's microphone-wrapper devices in step with the registry's list and the
    user's Mic names: an arrival takes a wrapper slot and shows its wrapper, a rename re-sends it, a
    departure takes the mixer out of the Mic (when it mixed) before its wrapper goes and its slot is
    freed. Answers the Core Audio UID of a Mic's serial. Message thread. */
class ThesyconASIOMicLinkManagement : public IConnectedMicListChangeListener,
                                      public IMicNameChangeActionListener,
                                      public IASIODeviceNameProvider
{
public:
    /** Made on the driver layer's shared device-handle record, as its other objects are; nothing
        here reads it. */
    explicit ThesyconASIOMicLinkManagement (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> = {}) {}

    void setNewConnectedMicrophoneList (std::vector<juce::String> serials) override;
    juce::String getASIODeviceNameForSN (const juce::String& serial) override;
    void MicNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;

    /** Takes the user's Mic names from the handler and listens to its renames. */
    void attachNameHandler (std::shared_ptr<IMicNameHandler> handler);

private:
    std::vector<juce::String> connected; // sorted
    std::shared_ptr<IMicNameHandler> nameHandler;
};
