/*
 * Ties one headphone EQ editor to whichever device the page shows. The editor talks to the adapter
 * alone; showing a serial loads that device's stored profile into one shared tree, hands the tree
 * to the device and points the adapter at it. Profile updates are kept per serial, so one that
 * arrives for a device not on screen is used when the page next opens on it. When the shown device
 * disappears, the adapter is unbound and the shown serial is cleared.
 */
#include "headphonepages/MicHeadphoneContainerComponent.h"

#include "headphonepages/HeadsetHeadphoneEQUI.h"
#include "parameters/MicTreeData.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>

MicHeadphoneContainerComponent::MicHeadphoneContainerComponent (CustomLookAndFeel* lookAndFeel, IWinUsbDeviceInterfaceProvider* provider,
                                                                HeadphoneEQHost h)
    : registry (provider), host (h)
{
    setLookAndFeel (lookAndFeel);
    adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (host);
    adapterAsInterface = adapter;
    editor = std::make_shared<HeadsetHeadphoneEQUI> (adapterAsInterface, lookAndFeel);
    addChildComponent (*editor);
    adapter->addListener (this);
    adapter->addSubwooferChangeListener (editor.get());
    treeData = std::make_shared<MicTreeData> (getProfileKind());
    adapter->setMicTreeData (treeData);
}

MicHeadphoneContainerComponent::~MicHeadphoneContainerComponent()
{
    // The adapter holds plain pointers to this page and to the editor, so both are cleared before
    // the editor is destroyed.
    adapter->removeListener();
    adapter->removeSubwooferChangeListener();
    removeAllChildren();
    editor.reset();
    setLookAndFeel (nullptr);
}

const char* MicHeadphoneContainerComponent::getPageId() const noexcept
{
    return host == HeadphoneEQHost::Studio ? "studioHeadphones" : "micHeadphones";
}

HardwareType MicHeadphoneContainerComponent::getProfileKind() const noexcept
{
    return host == HeadphoneEQHost::Studio ? HardwareType::Studio : HardwareType::Mic;
}

bool MicHeadphoneContainerComponent::makeMicComponentVisible (const juce::String& pageId, const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (pageId != getPageId())
        return false;
    // Compared before shownSerial is overwritten below. A device that was unplugged and returns
    // counts as changed too, because setListOfConnectedMics cleared the serial.
    const auto changed = serial != shownSerial;
    if (const auto it = profileTrees.find (serial); it != profileTrees.end() && it->second != nullptr)
        treeData->LoadFromTree (it->second);

    std::shared_ptr<MicParameterInterface> device;
    if (registry != nullptr)
        device = host == HeadphoneEQHost::Studio ? registry->getMicStudioParameterInterfaceForSN (serial)
                                                 : registry->getMicParameterInterfaceForSN (serial);
    if (device != nullptr)
        device->setMicTreeData (treeData);
    adapter->setMicInterface (std::move (device));

    editor->setVisible (true);
    shownSerial = serial;
    if (changed)
        editor->profileChanged();
    editor->visibilityChanged();
    return true;
}

void MicHeadphoneContainerComponent::setListOfConnectedMics (const std::vector<juce::String>& serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::find (serials.begin(), serials.end(), shownSerial) != serials.end())
        return;
    // Dropping the device sends later edits to the adapter's local tables instead of to a device
    // that is gone.
    adapter->setMicInterface (nullptr);
    shownSerial.clear();
}

void MicHeadphoneContainerComponent::updateProfileSelection (const juce::String& serial, const juce::String&, const juce::String&,
                                                             std::shared_ptr<juce::ValueTree> tree, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (type != getProfileKind())
        return;
    if (serial == shownSerial)
    {
        // Loading has to come before the move into profileTrees, which leaves the tree pointer
        // empty.
        treeData->LoadFromTree (tree);
        editor->profileChanged();
        editor->visibilityChanged();
    }
    profileTrees[serial] = std::move (tree);
}

void MicHeadphoneContainerComponent::visibilityChanged() { editor->setVisible (isVisible()); }

void MicHeadphoneContainerComponent::resized() { editor->setBounds (getLocalBounds()); }
