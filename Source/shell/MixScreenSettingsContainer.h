#pragma once

#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"
#include "shell/MIXComponentBase.h"
#include "shell/MixScreenSettingsComponent.h"

#include <memory>

/** The page host of the Mix Screen's settings ("OLVEXMixScreensettings"): it builds the page
    with its device icon and fills itself with it, hands it the device the bar selected, and
    renames it when the name handler reports a rename of that device. */
class MixScreenSettingsContainer : public MIXComponentBase,
                                   public IActiveMixScreenUISerialNumberNameViewer,
                                   public IMixScreenNameChangeActionListener
{
public:
    static constexpr const char* pageId = "OLVEXMixScreensettings";

    MixScreenSettingsContainer (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles,
                                const juce::String& componentName = pageId);
    ~MixScreenSettingsContainer() override;

    void reset() override {}
    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access) override;
    /** (serial, name), whatever the operation's name says. */
    void setActiveMixScreenUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) override;
    void MixScreenNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override;

    void visibilityChanged() override;
    void resized() override;

    MixScreenSettingsComponent& getSettingsComponent() noexcept { return *settingsComponent; }

private:
    std::shared_ptr<MixScreenSettingsComponent> settingsComponent;

    JUCE_DECLARE_NON_COPYABLE (MixScreenSettingsContainer)
};
