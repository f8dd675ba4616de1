#pragma once

#include "common/ClockTimer.h"
#include "headphonepages/HeadsetAudioProcess.h"
#include "headphonepages/HeadsetProfileStore.h"
#include "headset/HeadsetParameterInterface.h"
#include "shell/HeadphonePageContainers.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <memory>

class CustomLookAndFeel;
class HeadsetAudioComponent;

/** The headset microphone's page ("headsetAudioComponent"): owns the bound headset's slot, the
    page, its spectrum source, the headset's model and the profile pusher. It binds the slot to
    the headset shown, ticks the page every 40 ms while it shows a headset, applies headset
    profiles (a profile for a headset not shown, or without its device, waits until that headset
    is shown), and follows the headsets' comings and goings and dongle usage. Message thread. */
class HeadsetContainerComponent : public HeadsetPageContainer, private olvex::ClockTimer, public HeadsetParameterInterface::Listener
{
public:
    static constexpr int tickMs = 40;

    HeadsetContainerComponent (CustomLookAndFeel* lookAndFeel, IWinUsbDeviceInterfaceProvider* registry,
                               std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> nameProvider,
                               IASIODeviceNameProvider* audioDeviceNames = nullptr);
    ~HeadsetContainerComponent() override;

    // HeadsetPageContainer
    bool makeHeadsetAudioComponentVisible (const juce::String& serial) override;
    void suspend() override;
    void resumeAfterAppResume() override;
    void stopTick() override { stopTimer(); }
    void setListOfConnectedHeadsets (const std::vector<juce::String>& serials) override;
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
    bool isTicking() const noexcept { return isTimerRunning(); }
    bool isPending (const juce::String& serial) const { return profiles.isPending (serial); }
    HeadsetAudioComponent& getAudioComponent() { return *audioComponent; }
    HeadsetAudioProcess& getAudioProcess() { return *process; }
    MicTreeData& getTreeData() { return *profiles.getModel(); }

private:
    void timerCallback() override;
    std::shared_ptr<HeadsetParameterInterface> lookUp (const juce::String& serial) const;
    void unbind();
    /** Binds the slot to the headset and listens to it. */
    void bind (std::shared_ptr<HeadsetParameterInterface> headset);
    /** Takes the registry's headset for the serial kept over the sleep, once it is listed, then
        routes and ticks as a resume does; nothing while the headset is not back. */
    void resumeWithHeadsetBack();

    /** Where the page stands in a sleep and wake. */
    enum class Sleep
    {
        awake,
        asleep,
        waitingForHeadset ///< woken, the headset it showed not found again yet
    };

    std::shared_ptr<HeadsetParameterInterface> device;
    std::shared_ptr<HeadsetAudioProcess> process;
    std::shared_ptr<HeadsetAudioComponent> audioComponent;
    HeadsetProfileStore profiles { device };
    juce::String shownSerial;
    Sleep sleep = Sleep::awake;
    juce::String serialOverSleep; ///< shown when the system went to sleep
    std::shared_ptr<IHeadsetSerialNumberAndOSDeviceNameProvider> nameProvider;
    IWinUsbDeviceInterfaceProvider* const registry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetContainerComponent)
};
