#pragma once

#include "devices/PriorityRecursiveMutex.h"
#include "headset/HeadsetDeviceCommon.h"
#include "headset/IWirelessFirmwareTarget.h"
#include "headset/HeadsetDongleParmSetQueue.h"
#include "usb/HidDevice.h"
#include "usb/RegistryFamilyContracts.h"

#include <JuceHeader.h>

#include <atomic>

namespace olvex::test
{
struct DongleAccess;
}

/** State of the dongle's radio link to its headset. */
enum class DongleLinkState : std::int32_t
{
    Unlinked = 0,
    Linking = 1,  // the probe says linked; the headset's information is being read
    Linked = 2,
    LinkLost = 3  // for one probe pass
};

/** The headset's USB dongle (UsbDeviceId 9): the headset reached over the air.

    Its poll thread "OlvexDongleHidDevice" waits 50 ms a pass (on olvex::Clock). While the headset
    is linked every pass reads status and meters; every fifth pass probes the link and runs the
    link machine, and while linked writes the pages' pending values and reads back what the
    headset changed itself. When a link comes up the thread rebuilds the parameter store and reads
    every value in bulk (four per exchange); the values reach the model, and the link reaches the
    registry, on the message thread.

    Writes the dongle answers as unreachable wait in the retry queue; writes that stay busy or
    fail are reported and go out again on the next pass. Every exchange holds the device lock;
    the store's mutex is taken only after it. The pages' bulk write and the queue's resends run on
    the message thread under the same lock; the bulk read runs only on the poll thread. */
class OlvexDongleHidDevice : public HidDevice,
                             public HeadsetDeviceCommon,
                             public IRegistryDongleDevice,
                             public IWirelessFirmwareTarget,
                             public juce::AsyncUpdater,
                             public juce::Thread,
                             private juce::Thread::Listener
{
public:
    OlvexDongleHidDevice (juce::String path, juce::String serial, IUsbDeviceReconnect* owner);
    ~OlvexDongleHidDevice() override;

    // OlvexUsbDevice
    juce::String getDeviceSerialNumber() override { return getSerialNumber(); }

    // IWirelessFirmwareTarget: the transfer holds the device lock, so polling waits meanwhile.
    juce::String firmwareTargetSerial() override { return getSerialNumber(); }
    HidDevice& firmwareTransport() override { return *this; }
    PriorityRecursiveMutex& firmwareCommandLock() override { return deviceLock; }
    bool reopenHandlesAfterResume() override;

    // HeadsetParameterInterface
    /** On the poll thread (link-up, re-read) the bulk read runs at once and its values reach the
        model. From any other thread it is only asked for: the next pass reads while the headset
        is linked, and what differs reaches the model and the listener's updateFromVolatile on
        the message thread. */
    void getAllParametersFromDevice() override;
    void setAllParametersOnDeviceFromProfile() override;
    bool isDongleDevice() override { return true; }
    juce::String getHeadsetSNForDongleDevice() override { return getConnectedHeadsetSN(); }
    juce::String getDongleSNForDongleDevice() override { return getSerialNumber(); }
    void performCommand (HeadsetCommands command) override;
    juce::String getFirmwareString() override;
    // The listener operations of the interface, not those of juce::Thread.
    using HeadsetDeviceCommon::addListener;
    using HeadsetDeviceCommon::removeListener;

    // IRegistryDongleDevice
    HeadsetParameterInterface* headsetParameterInterface() override { return this; }
    int getHeadsetLinkState() override { return (int) linkState.load(); }
    juce::String getConnectedHeadsetSN() override;
    std::uint32_t getHeadsetFirmwareWord() override;
    std::uint32_t getHeadsetProfileVersion() override;
    bool areHeadsetParametersRead() override { return allParametersRead.load(); }
    bool lastProbeUsbFailed() override { return probeFailedOnUsb.load(); }
    void requestHeadsetInfoRecheck() override;
    void addDongleConnectionStateListener (IDongleConnectionStateListener* l) override;

    DongleLinkState getLinkState() const { return linkState.load(); }

    /** The linked headset's information as cached. */
    app_info_headset_dongle_t getCachedHeadsetInfo();

    // Exchanges; each holds the device lock.
    /** One get; busy is resent at once, unreachable after 10 ms, each at most three times. */
    bool usbGetParameter (unsigned address, unsigned& value);

    /** What a single set achieved. */
    enum class SetOutcome
    {
        sent,
        stillBusy,   // busy after the last resend: reported, not done
        unreachable, // reported and queued for resending
        failed       // the transfer failed
    };

    /** One set; busy is resent at most three times. Anything but a delivery is reported as a
        failed write; an unreachable headset's write is queued. */
    SetOutcome setParameterOnDevice (unsigned address, unsigned value);

    /** True only when the write was delivered. */
    bool usbSetParameter (unsigned address, unsigned value) { return setParameterOnDevice (address, value) == SetOutcome::sent; }

    /** The queued writes, in order (tests and diagnostics). */
    std::vector<std::pair<unsigned, unsigned>> queuedWrites();

    /** Registers the dongle with the device factory. Called once at start-up. */
    static void registerWithFactory();

    static constexpr int pollIntervalMs = 50;
    static constexpr int probeEveryPasses = 5;
    static constexpr int threadStopLimitMs = 2000;
    static constexpr int recheckBudget = 5;
    static constexpr int rereadEveryProbePasses = 9;
    static constexpr int infoFailuresPerLogLine = 20;

private:
    friend struct olvex::test::DongleAccess;

    void run() override;
    void exitSignalSent() override { wakeEvent.signal(); }
    void handleAsyncUpdate() override;

    unsigned readForHearingTest (unsigned address) override;
    void writeForHearingTest (unsigned address, unsigned value) override;

    void pollPass();
    void statusStep();
    bool probeLink (bool& linked);
    void runLinkMachine (bool linked);
    void linkUp();
    void recheck();
    void checkParameters();

    bool refreshCachedHeadsetInfo();
    app_info_headset_dongle_t readHeadsetInfo();
    void storeCachedInfo (const app_info_headset_dongle_t& info);

    /** The bulk read: false when it did not complete. changed gets the values that differed. */
    bool readAllParameters (std::vector<AddressValue>& changed);

    /** Sends the words and reads the reply, resending while busy (at most three times). */
    const std::uint8_t* exchangeResendingWhileBusy (std::initializer_list<std::uint32_t> words);

    SetOutcome sendSet (unsigned address, unsigned value);
    void reportFailedWrite (unsigned address, unsigned value, const char* why);
    void queueUnreachableWrite (unsigned address, unsigned value);
    void writeGivenUp (unsigned address, unsigned value, int resends);
    unsigned storeValueReader (unsigned address);

    /** Work posted to the message thread that needs the connection-state listener. */
    template <typename Fn>
    void postToConnectionListener (Fn fn);

    bool stopRequested() const;
    bool onPollThread() const { return juce::Thread::getCurrentThreadId() == getThreadId(); }

    PriorityRecursiveMutex deviceLock;

    juce::String firmwareText;
    int firmwareBuild = 0;

    std::atomic<DongleLinkState> linkState { DongleLinkState::Unlinked };
    bool bluetoothMode = false, reportedBluetoothMode = false;

    juce::SpinLock infoLock;
    app_info_headset_dongle_t cachedInfo;

    int probeCountdown = probeEveryPasses - 1;
    std::atomic<bool> recheckRequested { false };
    int recheckBudgetLeft = 0;
    int failedInfoReads = 0;
    std::atomic<bool> probeFailedOnUsb { false };
    std::atomic<bool> subwooferChanged { false };

    IDongleConnectionStateListener* connectionListener = nullptr;

    std::atomic<bool> allParametersRead { false };
    std::atomic<bool> bulkReadRequested { false };
    int rereadCountdown = 0;

    HeadsetDongleParmSetQueue retryQueue;
    juce::WaitableEvent wakeEvent;
    std::atomic<juce::int64> passesCompleted { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexDongleHidDevice)
};
