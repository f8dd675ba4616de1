#pragma once

#include "common/ClockTimer.h"
#include "common/DriverProfileChanges.h"
#include "common/HardwareType.h"
#include "common/IDuplexAudioUnit.h"
#include "common/IMicSerialNumberAndOSDeviceNameProvider.h"
#include "devices/MicParameterInterface.h"
#include "micpages/MicSetupUI.h"
#include "shell/MicDevicePageContainer.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <map>
#include <memory>

class AudioProcess;
class CustomLookAndFeel;
class LightingTab;
class MicAudioComponent;
class MicTreeAndParameterManagement;
class MicTreeData;

namespace olvex::micpages
{
/** What tells the Mic's container from the Studio's. */
struct MicDeviceKind
{
    HardwareType hardwareType;
    std::shared_ptr<MicParameterInterface> (IWinUsbDeviceInterfaceProvider::*lookup) (const juce::String&);
    const char* osDeviceName;
    MicSetupProduct setupProduct;
    /** The setting, + serial, that a profile push acts on. */
    const char* restoreKeyPrefix;
};

/** The collaborators a container is built with. */
struct MicDeviceContainerServices
{
    CustomLookAndFeel* lookAndFeel = nullptr;
    IWinUsbDeviceInterfaceProvider* registry = nullptr;
    std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> osNames;
    IASIODeviceNameProvider* audioDeviceNames = nullptr;
    IDuplexAudioUnit* duplexUnit = nullptr; // null: a unit that never runs
};

/** The device page of a Mic or a Studio: the audio page, the lighting page, the spectrum and
    test-recording engine and the model of the shown device, all on one device slot that it
    fills from the registry by serial when a page is shown. It ticks the audio page every 40 ms
    while that page is shown, reloads it when the device reports changes of its own, and pushes
    profiles applied to its device kind into the devices. Message thread. */
class MicDeviceContainer : public MicDevicePageContainer, private olvex::ClockTimer, public MicParameterInterface::Listener
{
public:
    static constexpr int tickMs = 40;

    ~MicDeviceContainer() override;

    void showAudioPage (const juce::String& serial) override;
    void showLightingPage (const juce::String& serial) override;
    juce::String getShownSerial() const override { return shownSerial; }
    bool hasDevice() const override { return deviceSlot != nullptr; }
    void dropDevice() override;
    void stopTick() override { stopTimer(); }
    void suspend() override;
    void resume() override;
    void devicesListed (const std::vector<juce::String>& serials) override;

    bool isTicking() const noexcept { return isTimerRunning(); }

    void visibilityChanged() override;
    void resized() override;

    void updateFromVolatile() override;

    void updateProfileSelection (const juce::String& serial, const juce::String& profileName, const juce::String& displayName,
                                 std::shared_ptr<juce::ValueTree> tree, HardwareType type) override;
    void updateMixerProfileSelection (std::shared_ptr<juce::ValueTree>) override {}

    MicAudioComponent& getAudioPage() { return *audioPage; }
    LightingTab& getLightingPage() { return *lightingPage; }
    AudioProcess& getAudioProcess() { return *audioProcess; }
    const MicDeviceKind& getKind() const noexcept { return kind; }

protected:
    MicDeviceContainer (const MicDeviceKind& kind, const MicDeviceContainerServices& services);

private:
    friend struct MicDeviceContainerTestAccess;

    void timerCallback() override;
    /** Steps shared by both pages: the stored profile, the listener moved to the new device. */
    void switchDevice (const juce::String& serial);
    std::shared_ptr<MicParameterInterface> lookUp (const juce::String& serial) const;
    /** The skip flag of the test route: a Mic's compliance, never for a Studio. */
    bool skipsTestRoute (MicParameterInterface& device) const;
    void applyPendingRestore (const juce::String& serial);
    /** Takes the registry's device for the serial kept over the sleep, once it is listed, then
        routes and ticks as a resume does; nothing while the device is not back. */
    void resumeWithDeviceBack();
    /** A page shown between the sleep and the device's return. */
    void noteShownOverSleep (const juce::String& serial);

    /** Where the container stands in a sleep and wake. */
    enum class Sleep
    {
        awake,
        asleep,
        waitingForDevice ///< woken, the device it showed not found again yet
    };

    const MicDeviceKind kind;
    std::shared_ptr<MicParameterInterface> deviceSlot;
    std::shared_ptr<AudioProcess> audioProcess;
    std::shared_ptr<MicAudioComponent> audioPage;
    std::shared_ptr<LightingTab> lightingPage;
    std::shared_ptr<MicTreeAndParameterManagement> treeManagement;
    std::shared_ptr<MicTreeData> treeData;
    juce::String shownSerial;
    Sleep sleep = Sleep::awake;
    juce::String serialOverSleep; ///< shown when the system went to sleep
    std::map<juce::String, std::shared_ptr<juce::ValueTree>> lastProfiles;
    std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> osNames;
    IWinUsbDeviceInterfaceProvider* const registry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicDeviceContainer)
};
} // namespace olvex::micpages

/** The Mic's device page ("micAudioComponent" and "lighting"). */
class MicContainerComponent final : public olvex::micpages::MicDeviceContainer
{
public:
    static const olvex::micpages::MicDeviceKind kind;
    explicit MicContainerComponent (const olvex::micpages::MicDeviceContainerServices& services);
};

/** The Studio's device page ("StudioAudioComponent" and "StudioLighting"). */
class MicStudioContainerComponent final : public olvex::micpages::MicDeviceContainer
{
public:
    static const olvex::micpages::MicDeviceKind kind;
    explicit MicStudioContainerComponent (const olvex::micpages::MicDeviceContainerServices& services);
};
