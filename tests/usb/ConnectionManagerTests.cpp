/*
 * Runs UsbDeviceConnectionManager against a simulated bus, with doubles registered in the factory
 * in place of the device families. A plug or unplug raises an event on the hot-plug thread; the
 * manager then works on the message thread, where it creates the double, runs its start-up
 * exchange and either hands the object to Owner or plans a rescan. Tests therefore alternate
 * between advancing the manual clock and running the message loop. Owner notes the calls as text,
 * so order can be compared as well as content. The wireless tests add firmware versions, which
 * decide whether a device is handed over, held for confirmation, declined or parked.
 */
#include "UsbTestHelpers.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"
#include "sim/usb/SimUsbBus.h"
#include "support/MessageLoop.h"
#include "usb/DeviceReportLines.h"
#include "usb/MacWinUsbDevice.h"
#include "usb/UsbDeviceConnectionManager.h"
#include "usb/RegistryFamilyContracts.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

#include <set>

using namespace olvex;
using sim::SimReply;
using sim::SimUsbDevice;

namespace
{
/** Stands in for a wired family: opens over the bulk transport and runs a start-up exchange
    (info request, reply header 0xA2000000), failing through connectionFailed and lastErrorText. */
struct WiredDouble : MacWinUsbDevice
{
    // The base constructor has already tried to open the device when this body runs. The outcome
    // is left in connectionFailed, since a constructor returns nothing.
    WiredDouble (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner)
        : MacWinUsbDevice (path, serial, id, owner)
    {
        if (connectionFailed)
        {
            lastErrorText = "open failed";
            return;
        }
        transferTimeoutMs = 100;
        juce::uint32 command = 0xA1000000, reply[16] = {};
        // The order of the conditions matters: nothing is read after a failed write, and the
        // header is checked only once the full 64 bytes (16 words) have arrived.
        if (! WinUsbDevice_Write (&command, 4, OLVEX_USB_CALLER) || WinUsbDevice_Read (reply, 64, OLVEX_USB_CALLER) != 64
            || reply[0] != 0xA2000000)
        {
            // The device did open here, but one that does not answer is reported in the same way
            // as one that could not be opened.
            connectionFailed = true;
            lastErrorText = "app info read failed: info read, err " + juce::String (winLastError);
        }
    }
    bool closed = false;
};

struct ClosingDouble : WiredDouble, IClosesConnectionOnRemoval
{
    using WiredDouble::WiredDouble;
    // Only records the call. The handle itself closes when the object is destroyed.
    void closeConnection() override { closed = true; }
};

/** Files devices like the registry does: holds each object while it is listed, lets go on removal. */
struct Owner : UsbDeviceOwner
{
    // This map holds the strong references, keyed by path.
    std::map<juce::String, std::shared_ptr<OlvexUsbDevice>> filed;
    // These histories are weak on purpose, so that looking back at a device does not keep its
    // handle open. ReconnectRequestOpensAFreshObject depends on that.
    std::vector<std::weak_ptr<OlvexUsbDevice>> added, removed;
    juce::StringArray events;
    bool onMessageThread = true;

    void addUsbDevice (std::shared_ptr<OlvexUsbDevice> d) override
    {
        note ("add " + d->getSerialNumber());
        added.push_back (d);
        filed[d->devicePath] = d;
    }
    void removeUsbDevice (std::shared_ptr<OlvexUsbDevice> d) override
    {
        note ("remove " + d->getSerialNumber());
        removed.push_back (d);
        filed.erase (d->devicePath);
    }
    // Gives null once the device has been destroyed, and throws when the index is past the end.
    std::shared_ptr<OlvexUsbDevice> at (size_t i) const { return added.at (i).lock(); }
    void firstHardwareCheckCompleted() override { note ("first check"); }
    // The empty overrides leave no trace in events, so the exact comparisons of that list do not
    // cover these calls.
    void firmwareUpdateStarted (const juce::String&, const juce::String&) override {}
    void firmwareUpdateCompleted (const juce::String&, const juce::String&) override {}
    void firmwareUpdateFailed (const juce::String&, const juce::String&) override {}
    void dongleFirmwareUpdateDelayedByActiveRecording (const juce::String&, const juce::String&) override {}
    void firmwareConfirmationNeeded() override { note ("confirmation needed"); }
    void pushFirmwareDeviceStatus (const juce::String& serial, const juce::String& family, FirmwareDeviceUiState state,
                                   const juce::String&) override
    {
        note ("status " + serial + " " + family + " " + juce::String ((int) state));
    }

    void note (const juce::String& e)
    {
        // Once false this stays false, so a single check at the end covers each event noted before
        // it.
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        events.add (e);
    }
};

class ConnectionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OlvexLog::start();
        CrashReporting::resetForTesting();
        // A replug prompt is shown once, so what earlier tests prompted for has to be forgotten
        // first.
        usb::resetReplugPromptsForTesting();
        // The presenter captures this fixture, which is why TearDown has to remove it again.
        usb::setReplugPromptPresenterForTesting ([this] (const juce::String& name) { prompts.add (name); });
        for (auto id : { UsbDeviceId::Mic, UsbDeviceId::MicCompliance, UsbDeviceId::Studio, UsbDeviceId::MixScreen,
                         UsbDeviceId::StudioCompanion, UsbDeviceId::MixHid })
            UsbDeviceFactory::registerConstructor (id, [] (UsbDeviceId id, const juce::String& path,
                                                           const juce::String& serial, IUsbDeviceReconnect* owner) {
                return std::make_shared<WiredDouble> (path, serial, id, owner);
            });
        // The Mix gets the double with closeConnection, so that the unplug test can see the
        // manager call it.
        UsbDeviceFactory::registerConstructor (UsbDeviceId::Mix, [] (UsbDeviceId id, const juce::String& path,
                                                                     const juce::String& serial, IUsbDeviceReconnect* owner) {
            return std::make_shared<ClosingDouble> (path, serial, id, owner);
        });
    }

    void TearDown() override
    {
        // The manager goes first, while the registrations, the presenter and the log it may still
        // use are in place.
        manager.reset();
        outputDeviceInfo = false;
        deviceInfoOutputItems.take();
        // An empty function removes a registration. The loop runs over the ids below NotAssigned,
        // so it also clears what a derived fixture has registered.
        for (int i = 0; i < (int) UsbDeviceId::NotAssigned; ++i)
            UsbDeviceFactory::registerConstructor ((UsbDeviceId) i, {});
        usb::setReplugPromptPresenterForTesting (nullptr);
        OlvexLog::shutdown();
    }

    /** A device that answers the start-up exchange (or, with answers false, stays silent). */
    std::shared_ptr<SimUsbDevice> plug (uint16_t product, std::string serial, bool answers = true, uint16_t release = 0x0200)
    {
        SimUsbDevice::Identity id;
        id.productId = product;
        id.bcdDevice = release;
        id.serial = std::move (serial);
        auto device = std::make_shared<SimUsbDevice> (id);
        // The responder is set before the device joins the bus, so no transfer can find the device
        // without one.
        setAnswers (*device, answers);
        bus.plug (device);
        return device;
    }

    static void setAnswers (SimUsbDevice& device, bool answers)
    {
        // The flag is captured by value because the responder outlives this call. Calling
        // setAnswers again replaces the responder, also on a device that is plugged in.
        device.setResponder ([answers] (const sim::Bytes& out) {
            // A device that does not answer fails its transfers at once: the start-up exchange runs
            // on the message thread, where a wait on the test clock could not be crossed.
            if (! answers)
                return std::vector<SimReply> { SimReply::fail (usb::usbErrorTimeout) };
            if (sim::wordAt (out, 0) == 0xA1000000)
                return std::vector<SimReply> { SimReply::bytes (sim::words ({ 0xA2000000 }, 64)) };
            return std::vector<SimReply> {};
        });
    }

    // Not part of SetUp, so that a test can plug devices or set readiness before the manager
    // exists.
    void start() { manager = std::make_unique<UsbDeviceConnectionManager> (&owner, nullptr, &readiness); }

    /** Lets the hot-plug thread deliver every event raised so far (it can be slow to get the CPU
        when suites run in parallel), then runs queued message-thread work (deliveries, the
        start-up exchanges). */
    void settle()
    {
        // The result is not checked: if the events take longer than 2 s, the test goes on and
        // fails at its own expectations.
        test::runMessageLoopUntil ([&] { return bus.eventsHandled() == bus.eventsRaised(); }, 2000);
        test::pumpMessageLoop (30);
    }

    /** Crosses the 3 s rescan on the clock and lets the arrival pass run. */
    void nextRetry()
    {
        clock.advance (UsbDeviceConnectionManager::retryRescanMs);
        settle();
    }

    static juce::String log() { return OlvexLog::logFileAt (0).loadFileAsString(); }

    sim::SimUsbBus bus;
    test::ManualClock clock;
    Owner owner;
    DeviceReadinessRegistry readiness;
    juce::StringArray prompts;
    // Declared last, so it is destroyed before the owner and the readiness registry whose
    // addresses start() gives it.
    std::unique_ptr<UsbDeviceConnectionManager> manager;
};
} // namespace

TEST_F (ConnectionManagerTest, DevicesPresentAtStartArriveBeforeTheFirstHardwareCheck)
{
    plug (0x0001, "0000000000001");
    plug (0x0003, "0000000000002");
    start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.events.contains ("first check"); }));
    // Comparing the whole list checks the order and also that nothing else was reported.
    EXPECT_EQ (owner.events, juce::StringArray ("add 0000000000001", "add 0000000000002", "first check"));
    EXPECT_TRUE (owner.onMessageThread);
}

TEST_F (ConnectionManagerTest, FirstHardwareCheckWithNothingAttached)
{
    start();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.events.contains ("first check"); }));
    EXPECT_EQ (owner.events.size(), 1);
}

TEST_F (ConnectionManagerTest, PlugAndUnplugHandOverAndTakeBackTheSameObject)
{
    // The manager starts on an empty bus, so the device below arrives as a hot-plug event and not
    // in the first scan.
    start();
    settle();
    auto mix = plug (0x0004, "0000000000003");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.added.size() == 1; }));
    // This strong reference keeps the object alive after the owner lets go of it. Without it the
    // weak entry in removed would give null below.
    auto device = owner.at (0);
    EXPECT_FALSE (device->connectionFailed);
    EXPECT_EQ (manager->getOpenDevices().count ("0000000000003"), 1u);

    bus.unplug (mix);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.removed.size() == 1; }));
    EXPECT_EQ (owner.removed[0].lock(), device);
    EXPECT_TRUE (device->removedByOwner.load());
    EXPECT_TRUE (dynamic_cast<ClosingDouble*> (device.get())->closed) << "the Mix closes its own connection";
    EXPECT_TRUE (manager->getOpenDevices().empty());
}

TEST_F (ConnectionManagerTest, FailedOpensAreRetriedEveryThreeSecondsUntilTheDeviceAnswers)
{
    start();
    settle();
    auto mic = plug (0x0001, "0000000000004", false);
    settle();
    EXPECT_TRUE (owner.added.empty());
    EXPECT_TRUE (manager->isRescanPending());

    // The first attempt was made on arrival. For failure = 2 there is still 1 attempt after 2999
    // ms and a second at 3000 ms; the loop ends with five failures, the number the log line names.
    for (int failure = 2; failure <= 5; ++failure)
    {
        clock.advance (UsbDeviceConnectionManager::retryRescanMs - 1);
        settle();
        EXPECT_EQ (mic->outAttempts(), failure - 1) << "no attempt before 3 s";
        clock.advance (1);
        settle();
        EXPECT_EQ (mic->outAttempts(), failure);
    }
    // The device stays plugged in and only begins to answer, so the sixth attempt succeeds without
    // a new arrival.
    setAnswers (*mic, true);
    nextRetry();
    ASSERT_EQ (owner.added.size(), 1u);
    EXPECT_FALSE (manager->isRescanPending());
    EXPECT_TRUE (log().contains ("device: OlvexMic_WinUsb sn=0000000000004 opened after 5 failed attempts"));
    EXPECT_TRUE (log().contains ("Device opened after unresponsive report: OlvexMic_WinUsb"));
}

TEST_F (ConnectionManagerTest, ExhaustedStudioAsksForAReplugOnce)
{
    start();
    settle();
    auto studio = plug (0x0003, "0000000000005", false);
    auto mix = plug (0x0004, "0000000000006", false);
    settle();
    // One attempt on arrival and five retries make six. The extra nextRetry below then shows that
    // no seventh follows.
    for (int i = 0; i < 5; ++i)
        nextRetry();
    EXPECT_EQ (studio->outAttempts(), 6);
    EXPECT_FALSE (manager->isRescanPending()) << "the sixth failure is not retried";
    nextRetry();
    EXPECT_EQ (studio->outAttempts(), 6);

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return prompts.size() == 1; }));
    EXPECT_EQ (prompts[0], "OLVEX Studio") << "only the Studio prompts, once";
    const auto text = log();
    EXPECT_TRUE (text.contains ("Device retries exhausted: OlvexMicStudio"));
    EXPECT_TRUE (text.contains ("Device retries exhausted: OlvexMix_WinUsb"));
    EXPECT_TRUE (text.contains ("OlvexMicStudio sn=0000000000005: could not connect - asking the user to unplug and replug"));

    // A fresh arrival starts counting again and reports the earlier give-up once it opens.
    bus.unplug (studio);
    // Lets the manager handle the removal before the device comes back, so that the return counts
    // as a new arrival.
    settle();
    setAnswers (*studio, true);
    bus.plug (studio);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.added.size() == 1; }));
    EXPECT_TRUE (log().contains ("Device opened after unresponsive report: OlvexMicStudio sn=0000000000005"));
}

TEST_F (ConnectionManagerTest, PostResetDevicesKeepBeingRetried)
{
    // Readiness is keyed by serial and is set before the device arrives.
    readiness["0000000000007"].state = ReadinessState::PostReset;
    start();
    settle();
    auto mic = plug (0x0001, "0000000000007", false);
    settle();
    // One attempt on arrival and seven retries make eight, two more than the six after which other
    // devices are given up.
    for (int i = 0; i < 7; ++i)
        nextRetry();
    EXPECT_EQ (mic->outAttempts(), 8);
    EXPECT_TRUE (manager->isRescanPending());
}

TEST_F (ConnectionManagerTest, SerialsAreCleanedAndDevicesBeingFlashedSkipped)
{
    outputDeviceInfo = true;
    start();
    settle();
    // Dropping the three letters leaves 0012345678. That serial is reported as bad in the device
    // information, yet the device is still handed over.
    plug (0x0001, "0012345678ABC");
    readiness["0000000000008"].state = ReadinessState::Updating;
    auto flashing = plug (0x0003, "0000000000008");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.added.size() == 1; }));
    // The first device has arrived by now. The loop runs once more so that a wrong hand-over of
    // the second one would show.
    settle();
    EXPECT_EQ (owner.added.size(), 1u) << owner.events.joinIntoString ("|");
    EXPECT_EQ (owner.at (0)->getSerialNumber(), "0012345678") << "letters dropped";
    EXPECT_EQ (flashing->outAttempts(), 0) << "a device being flashed is left alone";

    const auto lines = deviceInfoOutputItems.take();
    outputDeviceInfo = false;
    juce::StringArray text;
    for (auto& l : lines)
        text.add (l);
    EXPECT_TRUE (text.contains ("bad SN (0012345678) for: Device: mic winusb")) << text.joinIntoString ("|");
}

TEST_F (ConnectionManagerTest, ReconnectRequestOpensAFreshObject)
{
    start();
    settle();
    plug (0x0007, "0000000000009");
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.added.size() == 1; }));
    auto first = owner.at (0);
    const auto path = first->devicePath;

    // The removal takes place within this call, while the new object is created later, when the
    // message loop runs.
    manager->usbDeviceReconnect (path);
    EXPECT_TRUE (first->removedByOwner.load());
    // The old object must be gone before the loop runs again: as long as its handle holds the
    // interface, a new object could not claim it.
    first.reset();
    EXPECT_TRUE (owner.added[0].expired()) << "dropped by both holders, its handle is closed";
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.added.size() == 2; }));
    EXPECT_FALSE (owner.at (1)->connectionFailed);
    EXPECT_EQ (owner.removed.size(), 1u);

    // While scanning is suspended the request still removes the device, so both counts reach 2 and
    // no third object appears.
    manager->getScanner().scanningSuspended = true;
    manager->usbDeviceReconnect (path);
    settle();
    EXPECT_EQ (owner.added.size(), 2u) << "no rescan while suspended";
    EXPECT_EQ (owner.removed.size(), 2u);
}

TEST_F (ConnectionManagerTest, FlashModeMixGoesStraightToTheOwner)
{
    start();
    settle();
    SimUsbDevice::Identity id;
    id.productId = 0x0004;
    // Release 0x0100 in place of 0x0200 makes the same product id arrive as MixHid.
    id.bcdDevice = 0x0100;
    id.serial = "0000000000010";
    auto flash = bus.plug (id);
    // Setting the responder after plugging works here because the start-up exchange runs on the
    // message thread, which is busy with this test until the loop runs.
    setAnswers (*flash, true);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return owner.added.size() == 1; }));
    EXPECT_EQ (owner.at (0)->usbDeviceId, UsbDeviceId::MixHid);
    EXPECT_TRUE (manager->getOpenDevices().empty());
    bus.unplug (flash);
    settle();
    // Removals are looked up among the open devices. This one was never listed there, so the owner
    // hears nothing of the unplug.
    EXPECT_TRUE (owner.removed.empty()) << "it is not among the open devices";
}

TEST_F (ConnectionManagerTest, MicInFlashModeWaitsForConfirmation)
{
    outputDeviceInfo = true;
    start();
    settle();
    // Release 0x0101 marks the Mic as being in flash mode. The manager then sets a flag and
    // creates no device object.
    auto mic = plug (0x0001, "0000000000011", true, 0x0101);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return manager->micFlashModePending; }));
    EXPECT_EQ (mic->openCount(), 1) << "only the scan opened it";
    EXPECT_TRUE (owner.added.empty());
    bus.unplug (mic);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! manager->micFlashModePending; }));

    // A legacy HID Mic is only reported: its flash is not part of this build.
    auto legacy = plug (0x0001, "0000000000012", true, 0x0100);
    const auto legacyLine = juce::String ("Mic HID connected: Device: ic hid");
    // A legacy Mic sets no flag and causes no call to the owner, so its information line is the
    // one sign to wait for.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        const auto lines = deviceInfoOutputItems.copy();
        return std::find (lines.begin(), lines.end(), legacyLine) != lines.end();
    }));
    EXPECT_EQ (legacy->openCount(), 1) << "only the scan opened it";
    EXPECT_TRUE (owner.added.empty());

    const auto lines = deviceInfoOutputItems.copy();
    EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("Mic WinUSB HID connected: Device: mic winusb")), 1);
    EXPECT_EQ (std::count (lines.begin(), lines.end(), legacyLine), 1);
}

TEST (DeviceFactory, RegisteredFamiliesOnly)
{
    // MicHid is refused even with a usable constructor function, and so is NotAssigned.
    EXPECT_FALSE (UsbDeviceFactory::registerConstructor (UsbDeviceId::MicHid, [] (auto...) { return std::shared_ptr<OlvexUsbDevice>(); }));
    EXPECT_FALSE (UsbDeviceFactory::registerConstructor (UsbDeviceId::NotAssigned, {}));
    // This test has no fixture and relies on the Mix registration having been cleared by TearDown.
    EXPECT_EQ (UsbDeviceFactory::create (UsbDeviceId::Mix, "p", "s", nullptr), nullptr) << "no family registered";

    // A non-null marker that is never dereferenced. Finding null in it later proves that the
    // constructor function ran and was given a null owner, although &dummy was passed in.
    IUsbDeviceReconnect* seen = reinterpret_cast<IUsbDeviceReconnect*> (1);
    UsbDeviceFactory::registerConstructor (UsbDeviceId::StudioCompanion,
                                           [&] (UsbDeviceId id, const juce::String& path, const juce::String& serial,
                                                IUsbDeviceReconnect* owner) {
                                               seen = owner;
                                               return std::make_shared<OlvexUsbDevice> (serial, id, path, owner);
                                           });
    struct Dummy : IUsbDeviceReconnect { void usbDeviceReconnect (juce::String) override {} } dummy;
    auto companion = UsbDeviceFactory::create (UsbDeviceId::StudioCompanion, "p", "s", &dummy);
    ASSERT_NE (companion, nullptr);
    EXPECT_EQ (seen, nullptr) << "the companion never gets an owner";
    EXPECT_EQ (UsbDeviceFactory::create ((UsbDeviceId) 12, "p", "s", nullptr), nullptr);
    // The registered function refers to the local variable seen, so it has to be removed before
    // this test ends.
    UsbDeviceFactory::registerConstructor (UsbDeviceId::StudioCompanion, {});
}

//==============================================================================
TEST (WirelessFirmwareVersion, ParsesTheDevicesText)
{
    struct Case { const char* text; WirelessFirmwareVersion expected; };
    // Missing or unreadable parts count as 0 and trailing letters are ignored: "12.3 BUILD 77x"
    // gives patch 0 and build 77. In "1.x.4" the x gives 0, and the build is read from the start
    // of the same token, hence 1.
    const Case cases[] = {
        { "1.1.1 BUILD 0", { 1, 1, 1, 0 } },
        { "v1.1.0 BUILD 2", { 1, 1, 0, 2 } },
        { "12.3 BUILD 77x", { 12, 3, 0, 77 } },
        { "1.x.4", { 1, 0, 4, 1 } },           // one token: it is the build token too
        { "", { 0, 0, 0, 0 } },
        { "  2.0.1  BUILD  9 ", { 2, 0, 1, 9 } },
    };
    for (const auto& c : cases)
    {
        const auto v = WirelessFirmwareVersion::parse (c.text);
        EXPECT_TRUE (v == c.expected) << c.text << ": " << v.major << "." << v.minor << "." << v.patch << " " << v.build;
    }
}

namespace
{
/** A headset or dongle that reports the firmware text scripted for its serial. */
struct WirelessDouble : OlvexUsbDevice, IRegistryHeadsetDevice, IRegistryDongleDevice
{
    WirelessDouble (juce::String path, juce::String serial, UsbDeviceId id, IUsbDeviceReconnect* owner)
        : OlvexUsbDevice (serial, id, path, owner)
    {
        // No USB transfer takes place in this double. Whether it opens depends only on the serial
        // being in failingOpens.
        if (failingOpens.count (serial) != 0)
        {
            connectionFailed = true;
            lastErrorText = "CreateFile error 2";
        }
    }
    // A serial with no scripted text gets an empty string, which the map adds on first use.
    juce::String getFirmwareString() override { return texts[getSerialNumber()]; }
    HeadsetParameterInterface* headsetParameterInterface() override { return nullptr; }
    int getHeadsetLinkState() override { return 0; }
    juce::String getConnectedHeadsetSN() override { return {}; }
    // Calls back at once, so an arrival never has to wait for parameters here.
    void whenParametersRead (std::function<void()> ready) override { ready(); }
    std::uint32_t getProfileVersionOnDevice() override { return 0; }
    std::uint32_t getHeadsetFirmwareWord() override { return 0; }
    std::uint32_t getHeadsetProfileVersion() override { return 0; }
    bool areHeadsetParametersRead() override { return false; }
    bool lastProbeUsbFailed() override { return false; }
    void requestHeadsetInfoRecheck() override {}
    void addDongleConnectionStateListener (IDongleConnectionStateListener*) override {}

    // Static because the factory creates the objects during arrival, before a test could reach
    // them. Both have to be filled in before the device is plugged, and SetUp empties them for
    // each test.
    static inline std::map<juce::String, juce::String> texts;
    static inline std::set<juce::String> failingOpens;
};

class WirelessArrivalTest : public ConnectionManagerTest
{
protected:
    void SetUp() override
    {
        ConnectionManagerTest::SetUp();
        WirelessDouble::texts.clear();
        WirelessDouble::failingOpens.clear();
        for (auto id : { UsbDeviceId::Headset, UsbDeviceId::Dongle })
            UsbDeviceFactory::registerConstructor (id, [] (UsbDeviceId id, const juce::String& path, const juce::String& serial,
                                                           IUsbDeviceReconnect* owner) {
                return std::make_shared<WirelessDouble> (path, serial, id, owner);
            });
        start();
        settle();
        // Drops the first hardware check, so that the comparisons begin with an empty list.
        owner.events.clear();
    }

    std::shared_ptr<SimUsbDevice> plugWireless (UsbDeviceId id, const juce::String& serial, const juce::String& text)
    {
        WirelessDouble::texts[serial] = text;
        SimUsbDevice::Identity identity;
        // An id other than Headset is plugged as a dongle.
        identity.productId = id == UsbDeviceId::Headset ? 0x0010 : 0x8010;
        identity.serial = serial.toStdString();
        identity.hid = true;
        identity.bcdDevice = 0x0100; // the HID personality
        auto device = std::make_shared<SimUsbDevice> (identity);
        bus.plug (device);
        // The arrival has been handled by the time this returns, so callers can check its results
        // directly.
        settle();
        return device;
    }

    // An id other than Headset looks in the dongle's table. A serial without an entry gives
    // firmwareStatus (0).
    firmwareStatus statusOf (UsbDeviceId id, const juce::String& serial)
    {
        auto& m = id == UsbDeviceId::Headset ? manager->getHeadsetFirmwareUpdateManager() : manager->getDongleFirmwareUpdateManager();
        const auto it = m.findSerial (serial);
        return it != m.statusTable.end() ? it->second : firmwareStatus (0);
    }
};
} // namespace

TEST_F (WirelessArrivalTest, FirmwareTextDecidesBetweenHandOverAndConfirmation)
{
    struct Case
    {
        UsbDeviceId id;
        const char* serial;
        const char* text;
        firmwareStatus status;
        const char* events;
    };
    const auto H = UsbDeviceId::Headset, D = UsbDeviceId::Dongle;
    // The last two rows must stay last: devices waiting for confirmation count as firmware work,
    // and an up-to-date headset arriving during such work is parked instead of added. The rows
    // also show that a higher version than the accepted one is not up to date: headset 801 passes
    // with 1.1.1 build 0, while 804 with build 1 has to wait. An up-to-date headset sends a status
    // before it is added, a dongle does not.
    const Case cases[] = {
        { H, "801", "1.1.1 BUILD 0", firmwareStatus::upToDate, "status 801 Headset 3|add 801" },
        { H, "802", "0.0.0 BUILD 0", firmwareStatus::undetermined, "add 802" },
        { H, "803", "", firmwareStatus::undetermined, "add 803" },
        { D, "901", "v1.1.0 BUILD 2", firmwareStatus::upToDate, "add 901" },
        // A failed query is no old version: nothing is offered on it.
        { D, "903", "0.0.0 BUILD 0", firmwareStatus::undetermined, "add 903" },
        { H, "804", "1.1.1 BUILD 1", firmwareStatus::awaitingConfirmation, "confirmation needed" },
        { D, "902", "1.1.1 BUILD 0", firmwareStatus::awaitingConfirmation, "confirmation needed" },
    };
    for (const auto& c : cases)
    {
        owner.events.clear();
        plugWireless (c.id, c.serial, c.text);
        EXPECT_EQ (statusOf (c.id, c.serial), c.status) << c.serial;
        EXPECT_EQ (owner.events.joinIntoString ("|"), c.events) << c.serial;
        // The batch finds a device waiting for its update in the table, not in the open ones.
        EXPECT_EQ (manager->getOpenDevices().count (c.serial) != 0, c.status != firmwareStatus::awaitingConfirmation) << c.serial;
    }
    EXPECT_TRUE (manager->isFirmwareUpdateInProgress()) << "devices waiting for confirmation are firmware work";
    EXPECT_TRUE (log().contains ("OlvexDongle_Hid sn=903: firmware version could not be read"));
}

TEST_F (WirelessArrivalTest, ADeclineLastsUntilTheDeviceIsUnplugged)
{
    // The decline is entered before the device arrives, as if the user had refused the update
    // earlier.
    manager->getHeadsetFirmwareUpdateManager().declinedSerials.insert ("804");
    auto headset = plugWireless (UsbDeviceId::Headset, "804", "1.2.0 BUILD 0");
    EXPECT_EQ (statusOf (UsbDeviceId::Headset, "804"), firmwareStatus::declined);
    EXPECT_TRUE (owner.events.isEmpty()) << "neither handed over nor offered";
    EXPECT_FALSE (manager->isFirmwareUpdateInProgress());

    // Unplugging removes both the table entry and the decline, so the same serial with the same
    // version is offered again below.
    bus.unplug (headset);
    settle();
    EXPECT_EQ (statusOf (UsbDeviceId::Headset, "804"), firmwareStatus (0));
    EXPECT_TRUE (manager->getHeadsetFirmwareUpdateManager().declinedSerials.empty());

    plugWireless (UsbDeviceId::Headset, "804", "1.2.0 BUILD 0");
    EXPECT_EQ (statusOf (UsbDeviceId::Headset, "804"), firmwareStatus::awaitingConfirmation);
    EXPECT_EQ (owner.events, juce::StringArray ("confirmation needed"));
}

TEST_F (WirelessArrivalTest, DuringFirmwareWorkAnUpToDateHeadsetIsParkedAndAFailedOpenReported)
{
    // No device with this serial is plugged in; its readiness state alone counts as firmware work.
    readiness["M1"].state = ReadinessState::Updating;
    plugWireless (UsbDeviceId::Headset, "801", "1.1.1 BUILD 0");
    EXPECT_EQ (owner.events, juce::StringArray ("status 801 Headset 3"));
    // A parked headset has its status shown, but it is neither handed to the owner nor listed
    // among the open devices.
    EXPECT_EQ (manager->getParkedHidDevices().count ("801"), 1u);
    EXPECT_EQ (manager->getOpenDevices().count ("801"), 0u);

    owner.events.clear();
    WirelessDouble::failingOpens.insert ("909");
    // 1.1.0 build 2 is the version a dongle is accepted with, so it is the failed open and not the
    // version that keeps this one back. It leaves a log line but no event and no table entry.
    plugWireless (UsbDeviceId::Dongle, "909", "1.1.0 BUILD 2");
    EXPECT_TRUE (owner.events.isEmpty());
    EXPECT_EQ (statusOf (UsbDeviceId::Dongle, "909"), firmwareStatus (0));
    EXPECT_TRUE (log().contains ("OlvexDongle_Hid sn=909 failed to initialise (CreateFile error 2)"));
}
