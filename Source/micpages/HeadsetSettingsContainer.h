#pragma once

#include "micpages/DeviceSettingsPageKit.h"
#include "micpages/HeadsetSettingsComponent.h"
#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"

/** The page host of a headset's settings ("headset settings"); the bar also shows a dongle
    without its headset here, under the dongle's serial. */
class HeadsetSettingsContainer : public SettingsPageContainer<HeadsetSettingsComponent>,
                                 public IActiveHeadsetUISerialNumberNameViewer,
                                 public IHeadsetNameChangeActionListener
{
public:
    static constexpr const char* pageId = "headset settings";

    HeadsetSettingsContainer (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles);

    void setNameHandlers (const DeviceNameHandlers& handlers) override;
    void setActiveHeadsetUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) override
    {
        showDevice (serialNumber, name);
    }
    void HeadsetNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override
    {
        showRename (serialNumber, newName);
    }
};
