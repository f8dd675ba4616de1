/*
 * Keeps a headphone editor working on whichever headset is in the slot, and carries that headset's
 * profiles to it. Two listeners hang on the bound headset, the page for setting requests and the
 * editor for subwoofer changes, and letGo() takes both off before the slot changes. Profiles for
 * another serial are only marked pending and remembered; one for the shown serial goes into the
 * model, to the device and then to the editor.
 */
#include "headphonepages/HeadsetHeadphoneContainerComponent.h"

#include "headphonepages/HeadsetHeadphoneEQUI.h"
#include "parameters/MicTreeData.h"
#include "ui/CustomLookAndFeel.h"

HeadsetHeadphoneContainerComponent::HeadsetHeadphoneContainerComponent (CustomLookAndFeel* lookAndFeel, IWinUsbDeviceInterfaceProvider* provider)
    : registry (provider)
{
    setLookAndFeel (lookAndFeel);
    editor = std::make_shared<HeadsetHeadphoneEQUI> (device, lookAndFeel);
    addChildComponent (*editor);
}

HeadsetHeadphoneContainerComponent::~HeadsetHeadphoneContainerComponent()
{
    // Must come before the editor is released, since the headset would otherwise still hold it as
    // its subwoofer listener.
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

bool HeadsetHeadphoneContainerComponent::makeHeadsetComponentVisible (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto changed = serial != shownSerial;
    profiles.loadFor (serial);
    letGo();
    device = lookUp (serial);
    if (device == nullptr)
        return false;

    device->setMicTreeData (profiles.getModel());
    device->addListener (this);
    device->addSubwooferChangeListener (editor.get());
    editor->setVisible (true);
    shownSerial = serial;

    // Waits until the slot is filled, as the store sends through that slot.
    profiles.resendIfPending (serial);

    if (changed)
        editor->profileChanged();
    // Called even when the same headset is shown again, where setVisible() may change nothing and
    // so would not trigger it.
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
        profiles.markPending (serial);
    }
    else
    {
        profiles.getModel()->LoadFromTree (tree);
        // Made current also without a device; sent when there is one.
        profiles.push (serial, tree);
        // The push has already run in both cases; the mark records whether a device was there to
        // receive it.
        if (device != nullptr)
            profiles.clearPending (serial);
        else
            profiles.markPending (serial);
        editor->profileChanged();
        editor->visibilityChanged();
    }
    // Last, because the move leaves tree empty and the shown branch still reads it.
    profiles.remember (serial, std::move (tree));
}

void HeadsetHeadphoneContainerComponent::updateFromVolatile()
{
    JUCE_ASSERT_MESSAGE_THREAD
    profiles.sendPendingOnRequest (shownSerial);
    editor->visibilityChanged();
}

void HeadsetHeadphoneContainerComponent::dongleUsageEventOccurred (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    letGo();
    device = lookUp (serial);
    if (device == nullptr)
        return;
    device->setMicTreeData (profiles.getModel());
    device->addListener (this);
}

// The editor follows the page both ways, while the binding and its listeners stay as they are.
void HeadsetHeadphoneContainerComponent::visibilityChanged() { editor->setVisible (isVisible()); }

void HeadsetHeadphoneContainerComponent::resized() { editor->setBounds (getLocalBounds()); }
