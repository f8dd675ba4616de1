#pragma once
// The page host of the Mix's settings ("OLVEXMixsettings"): one page for every Mix, showing the
// Mix last chosen in the device bar, and renamed when the name handler reports a rename of that
// Mix. Message thread.
#include "MixSettingsComponent.h"
#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"
#include "shell/MIXComponentBase.h"

#include <memory>

class MixSettingsContainer : public MIXComponentBase, public IActiveMixUISerialNumberNameViewer, public IMixNameChangeActionListener
{
public:
    static constexpr const char* pageId = "OLVEXMixsettings";

    MixSettingsContainer (CustomLookAndFeel* lookAndFeel, std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles);
    ~MixSettingsContainer() override;

    void reset() override {}
    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access) override;
    void setActiveMixUINameAndSerialNumber (const juce::String& serialNumber, const juce::String& name) override;
    void MixNameChangedActionCallback (const juce::String& serialNumber, const juce::String& newName) override;

    void visibilityChanged() override;
    void resized() override;

    MixSettingsComponent& getSettingsPage() noexcept { return *settingsPage; }

private:
    std::shared_ptr<MixSettingsComponent> settingsPage;

    JUCE_DECLARE_NON_COPYABLE (MixSettingsContainer)
};
