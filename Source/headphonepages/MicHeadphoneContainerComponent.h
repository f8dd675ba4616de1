#pragma once

#include "headphonepages/MicHeadphoneEQParameterAdapter.h"
#include "shell/HeadphonePageContainers.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <map>
#include <memory>

class CustomLookAndFeel;
class HeadsetHeadphoneEQUI;
class MicTreeData;

/** The headphone EQ page of a Mic ("micHeadphones") or a Studio ("studioHeadphones"): the editor
    works on an adapter that this page binds to the device shown. The page shows without its
    device too (the adapter then keeps the values locally). Profiles of the page's device kind
    reload the editor when they are for the device shown; the device pages push them. Message
    thread. */
class MicHeadphoneContainerComponent : public MicHeadphonePageContainer, public HeadsetParameterInterface::Listener
{
public:
    /** host: Mic or Studio. */
    MicHeadphoneContainerComponent (CustomLookAndFeel* lookAndFeel, IWinUsbDeviceInterfaceProvider* registry, HeadphoneEQHost host);
    ~MicHeadphoneContainerComponent() override;

    /** "studioHeadphones" for a Studio host, "micHeadphones" for a Mic host. */
    const char* getPageId() const noexcept;
    HardwareType getProfileKind() const noexcept;

    // MicHeadphonePageContainer
    bool makeMicComponentVisible (const juce::String& pageId, const juce::String& serial) override;
    void setListOfConnectedMics (const std::vector<juce::String>& serials) override;

    // IProfileSelectionUpdateListener
    void updateProfileSelection (const juce::String& serial, const juce::String& profileName, const juce::String& displayName,
                                 std::shared_ptr<juce::ValueTree> tree, HardwareType type) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>) override {}

    // HeadsetParameterInterface::Listener: the adapter never calls it.
    void updateFromVolatile() override {}

    void visibilityChanged() override;
    void resized() override;

    const juce::String& getShownSerial() const noexcept { return shownSerial; }
    MicHeadphoneEQParameterAdapter& getAdapter() { return *adapter; }
    HeadsetHeadphoneEQUI& getEditor() { return *editor; }
    MicTreeData& getTreeData() { return *treeData; }

private:
    // The slot comes first: the editor refers to it and goes before it.
    std::shared_ptr<MicHeadphoneEQParameterAdapter> adapter;
    std::shared_ptr<HeadsetParameterInterface> adapterAsInterface;
    std::shared_ptr<MicTreeData> treeData;
    juce::String shownSerial;
    std::map<juce::String, std::shared_ptr<juce::ValueTree>> profileTrees;
    IWinUsbDeviceInterfaceProvider* const registry;
    const HeadphoneEQHost host;
    std::shared_ptr<HeadsetHeadphoneEQUI> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicHeadphoneContainerComponent)
};
