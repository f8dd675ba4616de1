#include "headphonepages/HeadsetHeadphoneContainerComponent.h"

#include "headphonepages/HeadsetHeadphoneEQUI.h"
#include "headset/HeadsetTreeAndParameterManagement.h"
#include "parameters/MicTreeData.h"
#include "ui/CustomLookAndFeel.h"

HeadsetHeadphoneContainerComponent::HeadsetHeadphoneContainerComponent (CustomLookAndFeel* lookAndFeel, IWinUsbDeviceInterfaceProvider* provider)
    : registry (provider)
{
    setLookAndFeel (lookAndFeel);
    editor = std::make_shared<HeadsetHeadphoneEQUI> (device, lookAndFeel);
    addChildComponent (*editor);
    treeData = std::make_shared<MicTreeData> (HardwareType::Headset);
    treeManager = std::make_shared<HeadsetTreeAndParameterManagement> (device, treeData);
}

HeadsetHeadphoneContainerComponent::~HeadsetHeadphoneContainerComponent()
{
    letGo();
    removeAllChildren();
    editor.reset();
    setLookAndFeel (nullptr);
}

std::shared_ptr<HeadsetParameterInterface> HeadsetHeadphoneContainerComponent::lookUp (const juce::String& serial) const
{
    return registry != nullptr ? registry->getHeadsetParameterInterfaceForSN (serial) : nullptr;
}

void HeadsetHeadphoneContainerComponent::letGo()
{
    // The registry keeps the device: neither this page nor its editor may stay its listener.
    if (device == nullptr)
        return;
    device->removeListener();
    device->removeSubwooferChangeListener();
}

void HeadsetHeadphoneContainerComponent::pushProfile (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree)
{
    treeManager->setCurrentValueTree (serial, std::move (tree));
    if (device->isDongleDevice())
        device->setAllParametersOnDeviceFromProfile();
    else
        treeManager->updateFromProfileTree();
}

bool HeadsetHeadphoneContainerComponent::makeHeadsetComponentVisible (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto changed = serial != shownSerial;
    treeData->LoadFromTree (profileTrees[serial]);
    letGo();
    device = lookUp (serial);
    if (device == nullptr)
        return false;

    device->setMicTreeData (treeData);
    device->addListener (this);
    device->addSubwooferChangeListener (editor.get());
    editor->setVisible (true);
    shownSerial = serial;

    // Shown, a stored profile is sent again; it stays pending for the device's next request.
    if (const auto& tree = profileTrees[serial]; pendingSerials.count (serial) != 0 && tree != nullptr)
        pushProfile (serial, tree);

    if (changed)
        editor->profileChanged();
    editor->visibilityChanged();
    return true;
}

void HeadsetHeadphoneContainerComponent::updateProfileSelection (const juce::String& serial, const juce::String&, const juce::String&,
                                                                 std::shared_ptr<juce::ValueTree> tree, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (type != HardwareType::Headset)
        return;
    if (serial != shownSerial)
    {
        pendingSerials.insert (serial);
    }
    else
    {
        treeData->LoadFromTree (tree);
        treeManager->setCurrentValueTree (serial, tree);
        if (device != nullptr)
        {
            pushProfile (serial, tree);
            pendingSerials.erase (serial);
        }
        else
        {
            pendingSerials.insert (serial);
        }
        editor->profileChanged();
        editor->visibilityChanged();
    }
    profileTrees[serial] = std::move (tree);
}

void HeadsetHeadphoneContainerComponent::updateFromVolatile()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (pendingSerials.count (shownSerial) != 0 && device != nullptr)
    {
        if (auto tree = profileTrees[shownSerial]; tree != nullptr)
        {
            treeData->LoadFromTree (tree);
            pushProfile (shownSerial, tree);
        }
        pendingSerials.erase (shownSerial);
    }
    editor->visibilityChanged();
}

void HeadsetHeadphoneContainerComponent::dongleUsageEventOccurred (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    letGo();
    device = lookUp (serial);
    if (device == nullptr)
        return;
    device->setMicTreeData (treeData);
    device->addListener (this);
}

void HeadsetHeadphoneContainerComponent::visibilityChanged() { editor->setVisible (isVisible()); }

void HeadsetHeadphoneContainerComponent::resized() { editor->setBounds (getLocalBounds()); }
