/*
 * Hosts the Studio settings component as a page and passes outside events on to it: listener
 * registrations go straight to the component, while device selection and renames go through the
 * base container's showDevice() and showRename().
 */
#pragma once

#include "micpages/DeviceSettingsPageKit.h"
#include "micpages/MicStudioSettingsComponent.h"
#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"

/** The page host of a Studio's settings ("StudioSettings"). */
class MicStudioSettingsContainer : public SettingsPageContainer<MicStudioSettingsComponent>,
                                   public IActiveMicStudioUISerialNumberNameViewer,
                                   public IMicStudioNameChangeActionListener
{
public:
    static constexpr const char* pageId = "StudioSettings";

    MicStudioSettingsContainer (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                IMicAndStudioMixerStateControl* mixerState, IStudioVirtualDevicesUpdater& virtualDevices);

    void setNameHandlers (const DeviceNameHandlers& handlers) override;
    /* The listener is kept by the component as a raw pointer, so the caller must keep it alive as
       long as the page can notify it. */
    void addDriverProfileChangeListener (IMicStudioDriverProfileChangeListener* listener) override
    {
        getSettingsComponent().addDriverProfileChangeListener (listener);
    }
    void setActiveMicStudioUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) override
    {
        showDevice (serialNumber, name);
    }
    /* Takes the serial number along with the name, so a rename stays tied to its device. */
    void MicStudioNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override
    {
        showRename (serialNumber, newName);
    }
};
