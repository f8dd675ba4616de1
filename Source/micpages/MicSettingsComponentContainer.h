/*
 * Hosts the Mic settings page and feeds it from outside: the selected device and finished renames
 * arrive here as callbacks and go on to the base container, while the name handler goes to the
 * page itself.
 */
#pragma once

#include "micpages/DeviceSettingsPageKit.h"
#include "micpages/MicSettingsComponent.h"
#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"

/** The page host of a Mic's settings ("mic settings"). */
class MicSettingsComponentContainer : public SettingsPageContainer<MicSettingsComponent>,
                                      public IActiveMicUISerialNumberNameViewer,
                                      public IMicNameChangeActionListener
{
public:
    static constexpr const char* pageId = "mic settings";

    MicSettingsComponentContainer (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles);

    void setNameHandlers (const DeviceNameHandlers& handlers) override;
    void setActiveMicUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) override
    {
        showDevice (serialNumber, name);
    }
    /* Closes the rename round trip: the page only sends the new name, and this callback is what
       shows it. */
    void MicNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override
    {
        showRename (serialNumber, newName);
    }
};
