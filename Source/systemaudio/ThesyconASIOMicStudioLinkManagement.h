#pragma once

#include "common/DriverProfileChanges.h"
#include "shell/DeviceNameHandlers.h"
#include "usb/ConnectedDeviceListeners.h"

#include <memory>
#include <vector>

class ThesyconDllAndDeviceHandleManagement;

/** The Studios' counterpart of ThesyconASIOMicLinkManagement: besides its wrapper, every Studio
    shows its USB1 studio-link set, both under the Studio's name. Message thread. */
class ThesyconASIOMicStudioLinkManagement : public IConnectedMicStudioListChangeListener,
                                            public IASIODeviceNameProvider,
                                            public IMicStudioNameChangeActionListener
{
public:
    /** Made on the driver layer's shared device-handle record, as its other objects are; nothing
        here reads it. */
    explicit ThesyconASIOMicStudioLinkManagement (std::shared_ptr<ThesyconDllAndDeviceHandleManagement> = {}) {}

    void setNewConnectedMicStudioList (std::vector<juce::String> serials) override;
    juce::String getASIODeviceNameForSN (const juce::String& serial) override;
    void MicStudioNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;

    void attachNameHandler (std::shared_ptr<IMicStudioNameHandler> handler);

private:
    std::vector<juce::String> connected; // sorted
    std::shared_ptr<IMicStudioNameHandler> nameHandler;
};
