#pragma once

#include "headphonepages/HeadsetProfileStore.h"
#include "headset/HeadsetParameterInterface.h"
#include "shell/HeadphonePageContainers.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <memory>

class CustomLookAndFeel;
class HeadsetHeadphoneEQUI;

/** The headset's headphone EQ page ("headsetHeadphones"): owns the bound headset's slot, the
    editor on it, the headset's model and the profile pusher. It binds the slot to the headset
    shown, reloads the editor when another headset is shown or a profile is applied, and keeps a
    headset profile pending until that headset is shown with its device (showing sends it again;
    the device's next request for its settings sends it once more and clears it). Message thread. */
class HeadsetHeadphoneContainerComponent : public HeadsetHeadphonePageContainer, public HeadsetParameterInterface::Listener
{
public:
    HeadsetHeadphoneContainerComponent (CustomLookAndFeel* lookAndFeel, IWinUsbDeviceInterfaceProvider* registry);
    ~HeadsetHeadphoneContainerComponent() override;

    // HeadsetHeadphonePageContainer
    bool makeHeadsetComponentVisible (const juce::String& serial) override;
    void dongleUsageEventOccurred (const juce::String& serial) override;

    // IProfileSelectionUpdateListener
    void updateProfileSelection (const juce::String& serial, const juce::String& profileName, const juce::String& displayName,
                                 std::shared_ptr<juce::ValueTree> tree, HardwareType type) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>) override {}

    // HeadsetParameterInterface::Listener
    void updateFromVolatile() override;

    void visibilityChanged() override;
    void resized() override;

    const juce::String& getShownSerial() const noexcept { return shownSerial; }
    HeadsetParameterInterface* getDevice() const noexcept { return device.get(); }
    bool isPending (const juce::String& serial) const { return profiles.isPending (serial); }
    HeadsetHeadphoneEQUI& getEditor() { return *editor; }
    MicTreeData& getTreeData() { return *profiles.getModel(); }

private:
    std::shared_ptr<HeadsetParameterInterface> lookUp (const juce::String& serial) const;
    /** Takes this page's listeners off the bound device (the slot keeps it). */
    void letGo();

    // The slot comes first: the editor and the pusher refer to it and go before it.
    std::shared_ptr<HeadsetParameterInterface> device;
    std::shared_ptr<HeadsetHeadphoneEQUI> editor;
    HeadsetProfileStore profiles { device };
    juce::String shownSerial;
    IWinUsbDeviceInterfaceProvider* const registry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneContainerComponent)
};
