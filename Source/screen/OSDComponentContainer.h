#pragma once

#include "mixerpages/MixDeviceUIInterfaces.h"
#include "shell/DeviceNameListeners.h"
#include "shell/DeviceSelectionInterfaces.h"
#include "shell/IProfileSelectionUpdateListener.h"
#include "shell/MainComponentParts.h"
#include "shell/MIXComponentBase.h"
#include "screen/LumavoUIComponent.h"
#include "screen/OSDComponent.h"

#include <map>
#include <memory>

/** The host of the display settings page ("mixerThemesLighting"). It owns the screen renderer of
    every connected Mix (made and dropped with the Mix list) and the Mix Screen's, hands them to
    the mixer pages, and points the page at the renderer of the device it shows. Message thread. */
class OSDComponentContainer : public MIXComponentBase,
                              public IMixNameChangeActionListener,
                              public IActiveMixUISerialNumberNameViewer,
                              public IProfileSelectionUpdateListener,
                              public IMixListChangedListener,
                              public IDeviceUIToAppMixerUIInterface,
                              public IMixScreenListChangedListener,
                              public IMixScreenNameChangeActionListener,
                              public IActiveMixScreenUISerialNumberNameViewer,
                              public IDisplaySettingsPage
{
public:
    static constexpr const char* pageId = "mixerThemesLighting";

    /** Makes the Mix Screen's renderer and the page on the shell's dimmer. */
    OSDComponentContainer (CustomLookAndFeel* lookAndFeel, std::shared_ptr<MixerScreenDimmer> dimmer, const juce::String& componentName = pageId);
    ~OSDComponentContainer() override;

    void reset() override {}
    void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* lookup) override;
    /** The page's listener becomes that Mix's renderer, else the Mix Screen's. */
    void setActiveDeviceSerialNumber (juce::String const& serial) override;

    void setNewMixSerialNumberToNameMap (const SerialNumberToNameMap& serialToName) override;
    void setNewMixScreenSerialNumberAndName (const juce::String&, const juce::String&) override {}
    void setActiveMixUINameAndSerialNumber (const juce::String& serial, const juce::String& name) override;
    void setActiveMixScreenUINameAndSerialNumber (const juce::String& serial, const juce::String& name) override;
    void MixNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void MixScreenNameChangedActionCallback (const juce::String& serial, const juce::String& newName) override;
    void updateProfileSelection (juce::String const& serial, juce::String const& profileName, juce::String const& displayName,
                                 std::shared_ptr<juce::ValueTree> profile, HardwareType type) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree> profile) override;

    IMixDeviceUIInterfaceProvider* getMixDeviceUIInterfaceProviderForSN (const juce::String& serial) override;
    IMixDeviceUIInterfaceProvider* getMixScreenDeviceUIInterface() override;

    /** The renderers may send from now on. */
    void startUpComplete() override;
    /** Every Mix's renderer, then the Mix Screen's: wakes its display and pushes again. */
    void restartRenderers() override;

    void resized() override;

    OSDComponent& getPage() noexcept { return *page; }
    const juce::String& getActiveSerial() const noexcept { return activeSerial; }
    LumavoUIComponent* getMixRenderer (const juce::String& serial) const;
    LumavoUIComponent* getMixScreenRenderer() const noexcept { return mixScreenRenderer.get(); }

private:
    void showDevice (const juce::String& serial, const juce::String& name, HardwareType type);

    juce::String activeSerial;
    juce::String activeDeviceName;
    juce::String lastProfileName;
    std::shared_ptr<OSDComponent> page;
    std::map<juce::String, std::shared_ptr<LumavoUIComponent>> mixRenderers;
    std::shared_ptr<LumavoUIComponent> mixScreenRenderer;
    IWinUsbDeviceInterfaceProvider* deviceLookup = nullptr;
    CustomLookAndFeel* const lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (OSDComponentContainer)
};
