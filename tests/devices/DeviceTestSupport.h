#pragma once

#include "devices/OlvexMicWinUsbDevice.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "diagnostics/LogLines.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "support/ManualClock.h"
#include "sim/mic/SimMic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace olvex::test
{
/** The Mic's own state, which tests check beside what its operations show. */
struct MicDeviceAccess
{
    static MicParameterData& table (OlvexMicWinUsbDevice& mic) { return mic.parameterData; }
    static bool initialReadComplete (const OlvexMicWinUsbDevice& mic) { return mic.initialReadComplete.load(); }
};

/** A simulated Mic plugged into its own simulated bus, and the device object opened on it.
    file() files it through its registry contract, as the registry does. Destroys the device
    before the bus. */
struct MicOnBus
{
    explicit MicOnBus (sim::SimMic::Options options = {});
    ~MicOnBus();

    /** Opens the device object (the handshake runs here). */
    OlvexMicWinUsbDevice& open (bool compliant = false);

    /** The registry contract's bring-up, with a ready callback that counts its calls. */
    void file();

    /** Files and waits (running the message loop) until the ready callback has run. */
    bool fileAndWaitUntilReady();

    sim::SimUsbBus bus;
    std::shared_ptr<sim::SimMic> mic;
    std::shared_ptr<OlvexMicWinUsbDevice> device;
    std::atomic<int> readyCalls { 0 };
    std::atomic<bool> readyOnMessageThread { false };
};

/** Options whose info block carries its own serial bytes beside the USB serial. */
sim::SimMic::Options withInfoSerial (sim::SimMic::Options base, const char* usbSerial, std::initializer_list<uint8_t> infoSerial);

/** A USB serial, the serial bytes of the info block, and the serial the device should end with. */
struct InfoSerialCase
{
    const char* usbSerial;
    std::initializer_list<uint8_t> infoSerial;
    const char* expected;
};

/** What a Mic's or a Studio's handshake leaves when it succeeds: the info block's firmware and
    serial, alternate setting 1 of interface 3, the transport's 1 s limit, and nothing written
    but the info request and the alternate-setting notice. */
template <typename Device>
void expectCompletedHandshake (Device& device, sim::SimMic& simulated, const char* firmware, int build, const char* serial)
{
    ASSERT_FALSE (device.connectionFailed) << device.lastErrorText;
    EXPECT_EQ (device.getFirmwareString(), firmware);
    EXPECT_EQ (device.getFirmwareBuild(), build);
    EXPECT_EQ (device.getSerialNumber(), serial);
    EXPECT_FALSE (device.isMicCompliant());
    EXPECT_EQ (simulated.alternateSetting (3), 1);
    EXPECT_EQ (device.transferTimeoutMs, 1000u);
    const auto written = simulated.written();
    ASSERT_EQ (written.size(), 2u);
    EXPECT_EQ (sim::wordAt (written[0], 0), 0xA0000000u);
    EXPECT_EQ (sim::wordAt (written[1], 0), 0xA1000000u);
}

/** The device and USB report lists collect for the guard's life and are emptied after. */
struct ReportsOn
{
    ReportsOn();
    ~ReportsOn();
};

/** The main component's side of the registry, as far as the wired devices need it: every
    enumeration is complete, the Mic and Studio lists and the firmware confirmations are kept. */
struct RegistryShell : IRegistryFirmwareCollaborator,
                       IFirstHardwareCheckCompleteListener,
                       IDeviceEnumerationChecker,
                       IDongleWithoutHeadsetListener,
                       IConnectedMicListChangeListener,
                       IConnectedMicStudioListChangeListener
{
    void firstHardwareCheckComplete() override {}
    void resetFirstHardwareCheck() override {}
    bool isVirtualDeviceEnumerationComplete (HardwareType, bool) override { return true; }
    void dongleWithoutHeadsetConnected (const juce::String&) override {}
    void dongleWithoutHeadsetDisconnected (const juce::String&) override {}
    void thisDongleHasHeadsetConnectionNow (const juce::String&) override {}
    void headsetDisconnectedFromConnectedDongle (const juce::String&) override {}
    void setDongleBluetoothMode (const juce::String&, bool) override {}
    void setNewConnectedMicrophoneList (std::vector<juce::String> serials) override { micLists.push_back (serials); }
    void setNewConnectedMicStudioList (std::vector<juce::String> serials) override { studioLists.push_back (serials); }
    void firmwareConfirmationNeeded() override { ++confirmationsNeeded; }

    std::vector<std::vector<juce::String>> micLists, studioLists;
    int confirmationsNeeded = 0;
};

/** The device registry on a simulated bus and a manual clock, with the main component's shell
    and encoder router, listening to the Mic and Studio lists; the log is open meanwhile. The
    fixtures register the factory constructors of the families they plug. */
struct RegistryOnBus
{
    RegistryOnBus();
    ~RegistryOnBus();

    sim::SimUsbBus bus;
    ManualClock clock;
    RegistryShell shell;
    StudioOutgoingEncoderActionManager actions;
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> registry;
};

/** Counts updateFromVolatile calls and where they ran. */
struct VolatileListener : MicParameterInterface::Listener
{
    void updateFromVolatile() override
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls;
    }
    std::atomic<int> calls { 0 };
    std::atomic<bool> onMessageThread { false };
};

/** Records the outgoing actions a device sends. */
struct OutgoingRecorder : IStudioOutgoingActions
{
    bool encoderTurnOccurred (float const&) override { return false; }
    void studioHPVolumeChangeFromOutsideApp (float const& level) override { hpLevels.push_back (level); }
    void studioEncoderQuickPressOccurred (bool const&) override {}
    void studioEncoderLongPressOccurred() override {}
    void updateListeningDeviceSlider (float const& level) override { sliderLevels.push_back (level); }
    std::vector<float> hpLevels, sliderLevels;
};
} // namespace olvex::test
