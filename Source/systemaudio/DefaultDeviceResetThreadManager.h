#pragma once

// Keeps the system's default devices on the OLVEX devices while the mixing family is connected:
// one upkeep thread per family; a clock-source change stops them all and starts the new family's
// (with "resetDefaultDevicesAutomatically" on); the last device of a family leaving stops its
// thread. Stopping can take seconds, so it runs off the message thread, and a start waits for the
// stops before it.

#include "common/SerialWorker.h"
#include "shell/DefaultDeviceUpkeep.h"
#include "usb/ConnectedDeviceListeners.h"

#include <array>
#include <memory>

/** Makes a family's upkeep thread; null when the family has none. */
class IDefaultDeviceSettingThreadFactory
{
public:
    virtual ~IDefaultDeviceSettingThreadFactory() = default;
    virtual std::shared_ptr<IDefaultDeviceSettingThread> makeDefaultDeviceSettingThread (HardwareType) { return nullptr; }
};

class DefaultDeviceResetThreadManager : public IConnectedMicListChangeListener,
                                        public IConnectedMixScreenListChangedListener,
                                        public IConnectedMicStudioListChangeListener,
                                        public IConnectedHeadsetListChangedListener,
                                        public IConnectedDongleListChangedListener,
                                        public IDefaultDeviceResetThreadManager
{
public:
    /** Families in the order their threads stop. */
    static constexpr std::array<HardwareType, 5> families { HardwareType::Mic, HardwareType::Studio, HardwareType::MixScreen,
                                                            HardwareType::Headset, HardwareType::Dongle };
    static constexpr int stopTimeoutMs = 2000;

    explicit DefaultDeviceResetThreadManager (IDefaultDeviceSettingThreadFactory& factory);
    ~DefaultDeviceResetThreadManager() override;

    void setNewConnectedMicrophoneList (std::vector<juce::String> serials) override;
    void setNewConnectedMixScreen (const juce::String& serial) override;
    void setNewConnectedMicStudioList (std::vector<juce::String> serials) override;
    void setNewConnectedHeadsetList (std::vector<juce::String> serials) override;
    void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override;

    /** Message thread. */
    void mixerClockSourceChanged (HardwareType type) override;

    std::shared_ptr<IDefaultDeviceSettingThread> getDefaultDeviceSettingThread (HardwareType type) override;

private:
    void stop (std::vector<std::shared_ptr<IDefaultDeviceSettingThread>> threads);
    void stopsDone();
    void familyGone (HardwareType type);
    void start (HardwareType type);

    std::array<std::shared_ptr<IDefaultDeviceSettingThread>, 5> threads;
    int stopsInFlight = 0;
    HardwareType startWhenStopped = HardwareType::None;
    olvex::SerialWorker worker { "default-device reset" };
    std::shared_ptr<DefaultDeviceResetThreadManager*> self;

    JUCE_DECLARE_NON_COPYABLE (DefaultDeviceResetThreadManager)
};
