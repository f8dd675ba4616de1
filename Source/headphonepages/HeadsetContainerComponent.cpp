#include "headphonepages/HeadsetContainerComponent.h"

#include "headset/HeadsetTreeAndParameterManagement.h"
#include "micpages/HeadsetAudioComponent.h"
#include "parameters/MicTreeData.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>

HeadsetContainerComponent::HeadsetContainerComponent (CustomLookAndFeel* lookAndFeel, IWinUsbDeviceInterfaceProvider* provider,
                                                      std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> names,
                                                      IASIODeviceNameProvider* audioDeviceNames)
    : nameProvider (std::move (names)), registry (provider)
{
    setLookAndFeel (lookAndFeel);
    process = std::make_shared<HeadsetAudioProcess> (device, audioDeviceNames);
    audioComponent = std::make_shared<HeadsetAudioComponent> (device, process.get(), 0, lookAndFeel, nameProvider.get());
    addChildComponent (*audioComponent);
    treeData = std::make_shared<MicTreeData> (HardwareType::Headset);
    treeManager = std::make_shared<HeadsetTreeAndParameterManagement> (device, treeData);
}

HeadsetContainerComponent::~HeadsetContainerComponent()
{
    stopTimer();
    if (device != nullptr)
        device->removeListener();
    removeAllChildren();
    setLookAndFeel (nullptr);
}

std::shared_ptr<HeadsetParameterInterface> HeadsetContainerComponent::lookUp (const juce::String& serial) const
{
    return registry != nullptr ? registry->getHeadsetParameterInterfaceForSN (serial) : nullptr;
}

void HeadsetContainerComponent::pushProfile (const juce::String& serial, std::shared_ptr<juce::ValueTree> tree)
{
    treeManager->setCurrentValueTree (serial, std::move (tree));
    if (device->isDongleDevice())
        device->setAllParametersOnDeviceFromProfile();
    else
        treeManager->updateFromProfileTree();
}

bool HeadsetContainerComponent::makeHeadsetAudioComponentVisible (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    treeData->LoadFromTree (profileTrees[serial]);
    if (device != nullptr)
        device->removeListener();
    device = lookUp (serial);
    if (device == nullptr)
        return false;

    device->setMicTreeData (treeData);
    device->addListener (this);
    process->setActiveDeviceSN (serial);
    audioComponent->setShownSerial (serial);
    audioComponent->setVisible (true);
    shownSerial = serial;

    // Shown, a stored profile is sent again; it stays pending for the device's next reload.
    if (const auto& tree = profileTrees[serial]; pendingSerials.count (serial) != 0 && tree != nullptr)
        pushProfile (serial, tree);

    audioComponent->visibilityChanged();
    startTimer (tickMs);
    return true;
}

void HeadsetContainerComponent::resumeAfterAppResume()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device == nullptr)
        return;
    process->setActiveDeviceSN (shownSerial);
    audioComponent->visibilityChanged();
    startTimer (tickMs);
}

void HeadsetContainerComponent::unbind()
{
    if (device != nullptr)
        device->removeListener();
    device.reset();
}

void HeadsetContainerComponent::setListOfConnectedHeadsets (const std::vector<juce::String>& serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::find (serials.begin(), serials.end(), shownSerial) != serials.end())
        return;
    unbind();
    shownSerial.clear();
    audioComponent->setShownSerial ({});
    stopTimer();
}

void HeadsetContainerComponent::dongleUsageEventOccurred (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    if (device != nullptr)
        device->removeListener();
    device = lookUp (serial);
    if (device == nullptr)
        return;
    device->setMicTreeData (treeData);
    device->addListener (this);
    startTimer (tickMs);
}

void HeadsetContainerComponent::updateProfileSelection (const juce::String& serial, const juce::String&, const juce::String&,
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
        // A fresh look-up that does not rebind: the slot's listener stays where it is.
        if (auto found = lookUp (shownSerial); found == nullptr)
        {
            device = nullptr;
            pendingSerials.insert (serial);
        }
        else
        {
            device = std::move (found);
            device->setMicTreeData (treeData);
            pushProfile (serial, tree);
            audioComponent->visibilityChanged();
            pendingSerials.erase (serial);
        }
    }
    profileTrees[serial] = std::move (tree);
}

void HeadsetContainerComponent::updateFromVolatile()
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
    audioComponent->visibilityChanged();
}

void HeadsetContainerComponent::visibilityChanged()
{
    if (isVisible())
        return;
    audioComponent->setVisible (false);
    stopTimer();
}

void HeadsetContainerComponent::resized() { audioComponent->setBounds (getLocalBounds()); }

void HeadsetContainerComponent::timerCallback() { audioComponent->timerCallback(); }
