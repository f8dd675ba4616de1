#pragma once

#include "devices/PriorityRecursiveMutex.h"
#include "devices/StudioCompanionInterface.h"
#include "devices/StudioCompanionUsbCallbacks.h"
#include "devices/StudioUsbProtocol.h"
#include "ui/TabIconComponent.h"
#include "usb/MacWinUsbDevice.h"

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace olvex::test
{
struct CompanionDeviceAccess;
}

/** The Studio's second USB function as the second computer sees it (UsbDeviceId 10). It has no
    parameters and no pages: every 500 ms it tells the primary computer which applications play
    here and on which link channel, and applies the routing the primary computer sends back,
    both through the Studio's relay.

    Its thread "OlvexStudioCompanionUsbDevice" does all USB traffic: each loop it polls the relay
    for the primary's list, then asks the message thread (AsyncUpdater) to apply that list and to
    encode this computer's list, which the thread sends at once. Every transfer has a 150 ms
    limit, so the message thread never waits for USB. */
class OlvexStudioCompanionUsbDevice : public MacWinUsbDevice,
                                      private juce::Thread,
                                      public juce::AsyncUpdater,
                                      public StudioCompanionInterface
{
public:
    /** Opens the companion, reads its information block and starts its thread. */
    OlvexStudioCompanionUsbDevice (juce::String path, juce::String serial, std::shared_ptr<IStudioCompanionAudio> audio = {});
    ~OlvexStudioCompanionUsbDevice() override;

    /** Queues the payload (at most 508 bytes; longer ones are refused) for the thread; a newer
        payload replaces one not yet sent. */
    void sendPassthrough (unsigned char* data, unsigned length) override;

    juce::String getFirmwareString() const { return firmwareText; }
    int getFirmwareBuild() const { return firmwareBuild; }
    /** The serial of the information block: empty when not read, "undefined" when not ASCII. */
    juce::String getAppInfoSerial() const { return appInfoSerial; }

    StudioCompanionUsbCallbacks& getCallbacks() { return *callbacks; }
    TabIconComponent& getTabIcon() { return tabIcon; }

    /** Registers the companion with the device factory, with the system-audio layer it uses. */
    static void registerWithFactory (std::shared_ptr<IStudioCompanionAudio> audio = {});

    static constexpr int threadStopLimitMs = 1000;

private:
    friend struct olvex::test::CompanionDeviceAccess;

    void run() override;
    void handleAsyncUpdate() override;

    void readAppInfo();
    void pollPrimary();
    void sendQueued();

    PriorityRecursiveMutex deviceLock; // every transfer and the transfer buffer
    juce::uint32 transferBuffer[olvex::mic::transferBufferWords] {};

    juce::String firmwareText, appInfoSerial;
    int firmwareBuild = 0;

    TabIconComponent tabIcon;
    std::unique_ptr<StudioCompanionUsbCallbacks> callbacks;

    std::mutex exchangeLock;
    std::optional<std::vector<unsigned char>> fromPrimary; // received, not yet applied
    std::optional<std::vector<unsigned char>> toPrimary;   // encoded, not yet sent
    juce::WaitableEvent wakeUp;
    std::atomic<int> loopsRun { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvexStudioCompanionUsbDevice)
};
