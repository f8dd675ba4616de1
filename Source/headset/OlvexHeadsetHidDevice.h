#pragma once

#include "devices/PriorityRecursiveMutex.h"
#include "headset/HeadsetDeviceCommon.h"
#include "headset/IWirelessFirmwareTarget.h"
#include "headset/HeadsetHidDevice.h"
#include "usb/RegistryFamilyContracts.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <vector>

namespace olvex::test
{
struct HeadsetAccess;
}

/** The wireless headset on its USB cable (UsbDeviceId 8): the same parameter interface as the
    dongle, spoken to the headset directly, with no radio link, retry queue or bulk transfers.

    The constructor opens the HID path and starts the thread "OlvexHeadsetHidDevice". Its first
    work, off the message thread, is the bring-up: the headset's information block, every
    parameter read one by one and a first status; the registry lists the headset once that is
    done (whenParametersRead). It then reads status every 35 ms (on olvex::Clock) and exchanges
    parameters every seventh pass; a failed status read hands the device back to its owner for a
    reconnect and ends the thread.

    Every exchange holds the device lock; the store's mutex is taken only after it. Pages call
    the interface on the message thread; device-side changes reach the model and the listener
    there. */
class OlvexHeadsetHidDevice : public HeadsetHidDevice,
                              public HeadsetDeviceCommon,
                              public IRegistryHeadsetDevice,
                              public IWirelessFirmwareTarget,
                              public juce::Thread,
                              private juce::Thread::Listener
{
public:
    OlvexHeadsetHidDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner);
    ~OlvexHeadsetHidDevice() override;

    // OlvexUsbDevice
    juce::String getDeviceSerialNumber() override { return getSerialNumber(); }

    // IWirelessFirmwareTarget: the transfer holds the device lock, so polling waits meanwhile.
    juce::String firmwareTargetSerial() override { return getSerialNumber(); }
    HidDevice& firmwareTransport() override { return *this; }
    PriorityRecursiveMutex& firmwareCommandLock() override { return deviceLock; }
    bool reopenHandlesAfterResume() override;

    // HeadsetParameterInterface
    void getAllParametersFromDevice() override {}
    void setAllParametersOnDeviceFromProfile() override {}
    void performCommand (HeadsetCommands command) override;
    juce::String getFirmwareString() override;
    // The listener operations of the interface, not those of juce::Thread.
    using HeadsetDeviceCommon::addListener;
    using HeadsetDeviceCommon::removeListener;

    // IRegistryHeadsetDevice
    HeadsetParameterInterface* headsetParameterInterface() override { return this; }
    void whenParametersRead (std::function<void()> ready) override;
    void whenInformationRead (std::function<void()> done) override;
    std::uint32_t getProfileVersionOnDevice() override { return profileVersion.load(); }

    /** Status and meters, and the change mask applied to the store; false unless a status reply
        came. Holds the device lock. */
    bool getStatus();

    /** The debug-audio read: at most 4096 bytes, fewer when a chunk went wrong. */
    void getDebugAudio();
    std::vector<std::uint8_t> lastDebugAudio();

    bool parametersRead() const { return initialReadComplete.load(); }

    /** Registers the headset with the device factory. Called once at start-up. */
    static void registerWithFactory();

    static constexpr int pollIntervalMs = 35;
    static constexpr int checkEveryPasses = 7;
    static constexpr int threadStopLimitMs = 6000;
    /** Silent reads in a row after which the bring-up stops asking (the rest stay 0). */
    static constexpr int silentReadsBeforeGivingUp = 2;

private:
    friend struct olvex::test::HeadsetAccess;

    void run() override;
    void exitSignalSent() override { wakeEvent.signal(); }

    unsigned readForHearingTest (unsigned address) override;
    void writeForHearingTest (unsigned address, unsigned value) override;

    void bringUp();
    unsigned readParameter (unsigned address, bool& answered);
    unsigned initialReader (unsigned address);
    void checkParameters();
    void requestReconnect();

    PriorityRecursiveMutex deviceLock;

    // Apart from the device lock: the message thread reads the text while the bring-up may wait
    // on a silent parameter read.
    juce::CriticalSection infoLock;
    juce::String firmwareText;
    int firmwareBuild = 0;
    std::atomic<bool> informationRead { false };
    std::function<void()> informationCallback; // message thread
    std::atomic<std::uint32_t> profileVersion { 0 };

    int checkCountdown = checkEveryPasses - 1;
    int silentReadsInARow = 0;

    std::atomic<bool> initialReadComplete { false };
    std::function<void()> readyCallback; // message thread

    std::vector<std::uint8_t> debugAudio; // under the device lock

    juce::WeakReference<IUsbDeviceReconnect> reconnectTarget; // made on the constructing thread
    juce::WaitableEvent wakeEvent;
    std::atomic<juce::int64> passesCompleted { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexHeadsetHidDevice)
};
