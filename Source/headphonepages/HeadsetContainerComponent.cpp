/*
 * Binds one headset at a time into a slot that the audio process, the page and the profile store
 * all refer to. Showing a serial loads its profile, binds, routes the audio objects and starts the
 * tick. Over a sleep the serial is kept apart from the shown one, because the headset list may
 * empty in between; the resume then completes either at the wake or when a later list names that
 * serial.
 */
#include "headphonepages/HeadsetContainerComponent.h"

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
    // The process and the page take the slot itself, not the headset, so a later bind() reaches
    // them without their being rebuilt.
    process = std::make_shared<HeadsetAudioProcess> (device, audioDeviceNames);
    audioComponent = std::make_shared<HeadsetAudioComponent> (device, process.get(), 0, lookAndFeel, nameProvider.get());
    addChildComponent (*audioComponent);
}

HeadsetContainerComponent::~HeadsetContainerComponent()
{
    stopTimer();
    // The registry can keep the headset alive after this page, so the listener must come off here.
    if (device != nullptr)
        device->removeListener();
    removeAllChildren();
    setLookAndFeel (nullptr);
}

std::shared_ptr<HeadsetParameterInterface> HeadsetContainerComponent::lookUp (const juce::String& serial) const
{
    return registry != nullptr ? registry->getHeadsetParameterInterfaceForSN (serial) : nullptr;
}

// The old headset loses its listener before the slot is overwritten, as afterwards it can no
// longer be reached from here. A null headset just leaves the slot empty.
void HeadsetContainerComponent::bind (std::shared_ptr<HeadsetParameterInterface> headset)
{
    if (device != nullptr)
        device->removeListener();
    device = std::move (headset);
    if (device == nullptr)
        return;
    device->setMicTreeData (profiles.getModel());
    device->addListener (this);
}

bool HeadsetContainerComponent::makeHeadsetAudioComponentVisible (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    profiles.loadFor (serial);
    // The profile is loaded first because bind() hands the store's model to the headset.
    bind (lookUp (serial));
    if (device == nullptr)
        return false;

    // Shown with its headset between a sleep and the wake's resume: that is the resume.
    if (sleep != Sleep::awake)
    {
        sleep = Sleep::awake;
        serialOverSleep.clear();
    }
    process->setActiveDeviceSN (serial);
    audioComponent->setShownSerial (serial);
    audioComponent->setVisible (true);
    shownSerial = serial;

    profiles.resendIfPending (serial);

    // JUCE calls this from setVisible() only when the visibility changes; a page already on screen
    // needs the direct call to refresh for the new headset.
    audioComponent->visibilityChanged();
    startTimer (tickMs);
    return true;
}

void HeadsetContainerComponent::suspend()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    // A second sleep before the headset came back keeps the serial of the first.
    if (sleep == Sleep::awake)
        serialOverSleep = shownSerial;
    sleep = Sleep::asleep;
}

void HeadsetContainerComponent::resumeAfterAppResume()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A wake whose sleep did not reach this page keeps the headset bound, if any.
    if (sleep == Sleep::awake)
        serialOverSleep.clear();
    // Set before the attempt: if the headset is not listed yet, the state stays here and
    // setListOfConnectedHeadsets() tries again.
    sleep = Sleep::waitingForHeadset;
    resumeWithHeadsetBack();
}

void HeadsetContainerComponent::resumeWithHeadsetBack()
{
    // For example, A is shown at the sleep and an empty list then clears shownSerial, while
    // serialOverSleep still holds A. At the wake the look-up gives null and the page waits; once a
    // list with A arrives, A is bound and shown again.
    if (serialOverSleep.isNotEmpty())
    {
        // The sleep's teardown let the headset go; the rescan after the wake lists a new object
        // for the serial, some time after the resume step.
        auto headset = lookUp (serialOverSleep);
        if (headset == nullptr)
            return;
        // The same object still in the slot already has the listener and the model, so it is not
        // bound again.
        if (headset != device)
        {
            bind (std::move (headset));
            shownSerial = serialOverSleep;
            audioComponent->setShownSerial (shownSerial);
        }
    }
    sleep = Sleep::awake;
    serialOverSleep.clear();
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
    const auto listed = [&serials] (const juce::String& serial) { return std::find (serials.begin(), serials.end(), serial) != serials.end(); };
    // An emptied shownSerial also counts as not listed, so this branch can run on list after list;
    // each step in it can be repeated without effect.
    if (! listed (shownSerial))
    {
        unbind();
        shownSerial.clear();
        audioComponent->setShownSerial ({});
        stopTimer();
    }
    if (sleep == Sleep::waitingForHeadset && listed (serialOverSleep))
        resumeWithHeadsetBack();
}

void HeadsetContainerComponent::dongleUsageEventOccurred (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    // The model is handed over as it stands, without loading a profile for the serial, and
    // shownSerial does not change.
    bind (lookUp (serial));
    if (device == nullptr)
        return;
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
        profiles.markPending (serial);
    }
    else
    {
        profiles.getModel()->LoadFromTree (tree);
        // A fresh look-up that does not rebind: the slot's listener stays where it is.
        device = lookUp (shownSerial);
        if (device == nullptr)
        {
            profiles.markPending (serial);
        }
        else
        {
            device->setMicTreeData (profiles.getModel());
            profiles.push (serial, tree);
            audioComponent->visibilityChanged();
            profiles.clearPending (serial);
        }
    }
    // Done last for shown and hidden headsets alike: the move empties the pointer that the steps
    // above still need.
    profiles.remember (serial, std::move (tree));
}

void HeadsetContainerComponent::updateFromVolatile()
{
    JUCE_ASSERT_MESSAGE_THREAD
    profiles.sendPendingOnRequest (shownSerial);
    audioComponent->visibilityChanged();
}

// Only hiding is handled. Becoming visible starts no tick; that is left to
// makeHeadsetAudioComponentVisible() or a resume.
void HeadsetContainerComponent::visibilityChanged()
{
    if (isVisible())
        return;
    audioComponent->setVisible (false);
    stopTimer();
}

void HeadsetContainerComponent::resized() { audioComponent->setBounds (getLocalBounds()); }

void HeadsetContainerComponent::timerCallback() { audioComponent->timerCallback(); }
