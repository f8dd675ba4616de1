/*
 * Keeps one current device in deviceSlot, which both pages hold by reference, and replaces it as
 * pages are shown, the computer sleeps and wakes, or profiles change. switchDevice() does the
 * exchange: it moves the listener and hands the new device the tree data. Sleep runs from awake
 * through asleep and waitingForDevice back to awake, with serialOverSleep naming the device to
 * take back. updateProfileSelection() pushes a profile to its device and remembers it per serial,
 * so that a later switch can load it.
 */
#include "micpages/MicDeviceContainer.h"

#include "common/SettingsFile.h"
#include "devices/MicTreeAndParameterManagement.h"
#include "micpages/AudioProcess.h"
#include "micpages/LightingTab.h"
#include "micpages/MicAudioComponent.h"
#include "parameters/MicTreeData.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>

using namespace olvex::micpages;

namespace
{
constexpr MicAudioParameters phantomPower { 7 };
constexpr int snapshotTiming = 25;

olvex::IDuplexAudioUnit& silentUnit()
{
    // One shared unit for containers that are given none. Being static, it outlives any container
    // that holds a reference to it.
    static olvex::IDuplexAudioUnit unit;
    return unit;
}
} // namespace

const MicDeviceKind MicContainerComponent::kind { HardwareType::Mic, &IWinUsbDeviceInterfaceProvider::getMicParameterInterfaceForSN,
                                                  "OLVEX Mic", MicSetupProduct::mic, "micDriverModeRestorePending_" };
const MicDeviceKind MicStudioContainerComponent::kind { HardwareType::Studio,
                                                        &IWinUsbDeviceInterfaceProvider::getMicStudioParameterInterfaceForSN,
                                                        "OLVEX Studio", MicSetupProduct::studio, "studioPhantomRestorePending_" };

MicContainerComponent::MicContainerComponent (const MicDeviceContainerServices& services) : MicDeviceContainer (kind, services) {}
MicStudioContainerComponent::MicStudioContainerComponent (const MicDeviceContainerServices& services) : MicDeviceContainer (kind, services) {}

MicDeviceContainer::MicDeviceContainer (const MicDeviceKind& k, const MicDeviceContainerServices& services)
    : kind (k), osNames (services.osNames), registry (services.registry)
{
    setLookAndFeel (services.lookAndFeel);
    auto& unit = services.duplexUnit != nullptr ? *services.duplexUnit : silentUnit();
    // Must come before the audio page, whose constructor dereferences the pointer it is given.
    audioProcess = std::make_shared<AudioProcess> (deviceSlot, osNames, services.audioDeviceNames, kind.osDeviceName, unit);
    audioPage = std::make_shared<MicAudioComponent> (deviceSlot, audioProcess.get(), snapshotTiming, services.lookAndFeel, kind.setupProduct);
    addChildComponent (*audioPage);
    lightingPage = std::make_shared<LightingTab> (deviceSlot, services.lookAndFeel, kind.hardwareType);
    addChildComponent (*lightingPage);
    treeData = std::make_shared<MicTreeData> (kind.hardwareType);
    treeManagement = std::make_shared<MicTreeAndParameterManagement> (deviceSlot, treeData);
}

MicDeviceContainer::~MicDeviceContainer()
{
    stopTimer();
    // The device is shared and may outlive this container, so it must not keep it as its listener.
    if (deviceSlot != nullptr)
        deviceSlot->removeListener();
    removeAllChildren();
    setLookAndFeel (nullptr);
}

std::shared_ptr<MicParameterInterface> MicDeviceContainer::lookUp (const juce::String& serial) const
{
    // lookup is a pointer to a member function, which lets one base class ask for either hardware
    // type. A missing registry gives null, just like an unknown device.
    return registry != nullptr ? (registry->*kind.lookup) (serial) : nullptr;
}

bool MicDeviceContainer::skipsTestRoute (MicParameterInterface& device) const
{
    return kind.hardwareType == HardwareType::Mic && device.isMicCompliant();
}

void MicDeviceContainer::switchDevice (const juce::String& serial)
{
    // Loaded before the lookup, so the new device receives tree data that already holds its own
    // remembered profile.
    if (const auto it = lastProfiles.find (serial); it != lastProfiles.end() && it->second != nullptr)
        treeData->LoadFromTree (it->second);
    // Must run while the slot still points to the old device; after the assignment below it could
    // no longer be reached from here.
    if (deviceSlot != nullptr)
        deviceSlot->removeListener();
    deviceSlot = lookUp (serial);
    if (deviceSlot != nullptr)
    {
        deviceSlot->setMicTreeData (treeData);
        deviceSlot->addListener (this);
    }
}

void MicDeviceContainer::showAudioPage (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switchDevice (serial);
    audioProcess->setActiveDeviceSN (serial, deviceSlot != nullptr && skipsTestRoute (*deviceSlot));
    audioPage->setActiveDeviceSerialNumber (serial);
    audioPage->setVisible (true);
    lightingPage->setVisible (false);
    shownSerial = serial;
    // When the page was already visible, setVisible() above notified nobody, so this call is what
    // makes it read the new device.
    audioPage->visibilityChanged();
    startTimer (tickMs);
    noteShownOverSleep (serial);
}

void MicDeviceContainer::showLightingPage (const juce::String& serial)
{
    JUCE_ASSERT_MESSAGE_THREAD
    shownSerial = serial;
    switchDevice (serial);
    audioPage->setActiveDeviceSerialNumber (serial);
    audioPage->setVisible (false);
    lightingPage->setVisible (true);
    lightingPage->visibilityChanged();
    // The tick feeds the audio page alone, so it stops while the lighting page is shown.
    stopTimer();
    noteShownOverSleep (serial);
}

void MicDeviceContainer::noteShownOverSleep (const juce::String& serial)
{
    if (sleep == Sleep::awake)
        return;
    // A page shown once the device is back stands for the resume; until then the wake takes
    // back the device of the page shown last.
    if (sleep == Sleep::waitingForDevice && deviceSlot != nullptr)
    {
        sleep = Sleep::awake;
        serialOverSleep.clear();
        return;
    }
    // If A was shown before the sleep and B is shown during it, the wake looks for B.
    serialOverSleep = serial;
}

void MicDeviceContainer::dropDevice()
{
    if (deviceSlot != nullptr)
        deviceSlot->removeListener();
    // The timer may still run after this; the audio page's tick returns at once on an empty slot.
    deviceSlot.reset();
    shownSerial.clear();
    audioPage->setActiveDeviceSerialNumber ({});
}

void MicDeviceContainer::suspend()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    // A second sleep before the device came back keeps the serial of the first.
    if (sleep == Sleep::awake)
        serialOverSleep = shownSerial;
    sleep = Sleep::asleep;
}

void MicDeviceContainer::resume()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (sleep == Sleep::awake)
        serialOverSleep = shownSerial; // a wake whose sleep did not reach this container
    // Set before the attempt, so that a device not yet back leaves the container waiting and
    // devicesListed() can try again.
    sleep = Sleep::waitingForDevice;
    resumeWithDeviceBack();
}

void MicDeviceContainer::devicesListed (const std::vector<juce::String>& serials)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (sleep == Sleep::waitingForDevice && std::find (serials.begin(), serials.end(), serialOverSleep) != serials.end())
        resumeWithDeviceBack();
}

void MicDeviceContainer::resumeWithDeviceBack()
{
    bool switched = false;
    // An empty serial means no device was shown before the sleep; the container then goes straight
    // back to awake.
    if (serialOverSleep.isNotEmpty())
    {
        // The sleep's teardown dropped the device; the rescan after the wake lists a new object
        // for the serial, some time after the resume step.
        const auto device = lookUp (serialOverSleep);
        // Returns with sleep still at waitingForDevice and the serial kept, which the next attempt
        // relies on.
        if (device == nullptr)
            return;
        // If the lookup gives the object already in the slot, there is nothing to exchange and the
        // listener stays in place.
        if (device != deviceSlot)
        {
            const auto serial = serialOverSleep;
            switchDevice (serial);
            shownSerial = serial;
            audioPage->setActiveDeviceSerialNumber (serial);
            // Whichever page is shown reads the new object once.
            audioPage->visibilityChanged();
            lightingPage->visibilityChanged();
            switched = true;
        }
    }
    sleep = Sleep::awake;
    serialOverSleep.clear();
    if (deviceSlot == nullptr)
        return;
    audioProcess->setActiveDeviceSN (shownSerial, skipsTestRoute (*deviceSlot));
    // A Studio page reads its device again even when the object is the same; after a switch that
    // has already happened above.
    if (kind.hardwareType == HardwareType::Studio && ! switched)
        audioPage->visibilityChanged();
    // suspend() stopped the ticks, and this starts them again.
    startTimer (tickMs);
}

void MicDeviceContainer::visibilityChanged()
{
    // Becoming visible does nothing here: showAudioPage() or showLightingPage() picks the page and
    // starts or stops the tick.
    if (isVisible())
        return;
    audioPage->setVisible (false);
    lightingPage->setVisible (false);
    stopTimer();
}

void MicDeviceContainer::resized()
{
    audioPage->setBounds (getLocalBounds());
    lightingPage->setBounds (getLocalBounds());
}

void MicDeviceContainer::timerCallback()
{
    audioPage->timerCallback();
}

void MicDeviceContainer::updateFromVolatile()
{
    audioPage->visibilityChanged();
}

void MicDeviceContainer::updateProfileSelection (const juce::String& serial, const juce::String&, const juce::String&,
                                                 std::shared_ptr<juce::ValueTree> tree, HardwareType type)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (type != kind.hardwareType)
        return;

    // The profile is for a device that is not shown. It gets a model and a pusher of its own,
    // because treeData and treeManagement serve the device in the slot. With no tree or no such
    // device nothing is pushed.
    if (serial != shownSerial)
    {
        if (tree != nullptr)
            if (auto device = lookUp (serial))
            {
                auto model = std::make_shared<MicTreeData> (kind.hardwareType);
                model->LoadFromTree (tree);
                device->setMicTreeData (model);
                MicTreeAndParameterManagement pusher (device, model);
                pusher.setCurrentValueTree (serial, tree);
                pusher.updateFromProfileTree();
            }
    }
    else
    {
        // The model is loaded first, since both the device and the push below work with treeData.
        treeData->LoadFromTree (tree);
        if (deviceSlot != nullptr)
            deviceSlot->setMicTreeData (treeData);
        treeManagement->setCurrentValueTree (serial, tree);
        treeManagement->updateFromProfileTree();
        // After the push the pages read the device again; a hidden page returns without doing
        // anything.
        audioPage->visibilityChanged();
        lightingPage->visibilityChanged();
    }
    // Stored even when nothing could be pushed, so switchDevice() loads it when that serial is
    // shown. A null tree is stored too, and switchDevice() skips it.
    lastProfiles[serial] = tree;
    applyPendingRestore (serial);
}

void MicDeviceContainer::applyPendingRestore (const juce::String& serial)
{
    // One key per device: on a Mic, serial "A1" gives "micDriverModeRestorePending_A1".
    const auto key = kind.restoreKeyPrefix + serial;
    if (! SettingsFile::getBool (key, false))
        return;
    // The key stays set while the device is away, so the restore happens once it is back.
    auto device = lookUp (serial);
    if (device == nullptr)
        return;
    // Cleared before the device is written, so one pending mark leads to one restore at most.
    SettingsFile::set (key, false);
    if (kind.hardwareType == HardwareType::Mic)
    {
        // A Mic that is not in compliant mode gets no write, though its key is already cleared.
        if (device->isMicCompliant())
            device->restoreUsbModeAfterPendingWrites (2);
    }
    else if (device->getParameterU (phantomPower) == 0)
    {
        // Written only when the device reports 0, so phantom power that is already on is left
        // alone.
        device->setParameterU (phantomPower, 1);
    }
}
