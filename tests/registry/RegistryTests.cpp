/*
 * Checks what the device registry announces, stores and writes while devices arrive, leave, are
 * held back or go through sleep. Recorder stands in for several collaborators at once and turns
 * their callbacks into text events, so a test can compare exact sequences through take(). Mics and
 * Mixes normally run their real drivers on simulated hardware, while Studios, headsets and dongles
 * are doubles, the last two handed straight to addUsbDevice(). Builds, splash versions and Studio
 * rows sit in globals that have to be filled before the device is plugged.
 */
#include "common/SettingsFile.h"
#include "devices/OlvexMicWinUsbDevice.h"
#include "devices/OlvexMixWinUsbDevice.h"
#include "headset/HeadsetParameterInterface.h"
#include "diagnostics/OlvexLog.h"
#include "registry/CurrentMixingDevice.h"
#include "registry/MicWinUsbAccess.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "sim/mic/SimMic.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"
#include "usb/MacWinUsbDevice.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
/** A headset parameter interface that holds values by id and a meter record. */
struct HeadsetValues : HeadsetParameterInterface
{
    float getParameterF (HeadsetAudioParameters) override { return 0.0f; }
    // An id that was never set reads 0, and the count() test keeps the read from adding an entry.
    unsigned getParameterU (HeadsetAudioParameters id) override { return values.count (id) ? values[id] : 0u; }
    int getParameterI (HeadsetAudioParameters id) override { return (int) getParameterU (id); }
    void setParameterF (HeadsetAudioParameters, float) override {}
    void setParameterU (HeadsetAudioParameters id, unsigned v) override { values[id] = v; }
    void setParameterI (HeadsetAudioParameters id, int v) override { values[id] = (unsigned) v; }
    void getAllParametersFromDevice() override {}
    void setAllParametersOnDeviceFromProfile() override {}
    void performCommand (HeadsetCommands) override {}
    void setMicTreeData (std::shared_ptr<MicTreeData>) override {}
    juce::String getFirmwareString() override { return firmware; }
    void addListener (Listener*) override {}
    void removeListener() override {}
    void addSubwooferChangeListener (SubWooferChangeListener*) override {}
    void removeSubwooferChangeListener() override {}
    MeterRecord getMeterData() override { return meters; }

    std::map<HeadsetAudioParameters, unsigned> values;
    MeterRecord meters;
    juce::String firmware;
};

/** Firmware builds the doubles and the simulated Mix family report, by serial (the family's
    expected build otherwise), and the boot-animation versions of the simulated Mix family. */
std::map<juce::String, int> reportedBuilds;
std::map<juce::String, uint16_t> splashVersions;

bool isMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

// Goes from the parameter interface to the device object behind it. A null pointer, or an
// interface that is not a USB device, gives an empty string.
juce::String serialOf (const std::shared_ptr<MixParameterInterface>& mix)
{
    auto* device = dynamic_cast<OlvexUsbDevice*> (mix.get());
    return device != nullptr ? device->getSerialNumber() : juce::String();
}

/** Stands in for the Studio family: rows of its table, writes counted by row. */
struct StudioDouble : MacWinUsbDevice, IRegistryStudioDevice
{
    StudioDouble (juce::String path, juce::String serial, IUsbDeviceReconnect* owner)
        : MacWinUsbDevice (path, serial, UsbDeviceId::Studio, owner)
    {
        // Read once, when the device object is made. A test has to fill reportedBuilds before it
        // plugs the device, and later changes have no effect on this object.
        build = reportedBuilds.count (serial) ? reportedBuilds[serial] : WinUsbMultiDeviceConnectionManagement::expectedStudioBuild;
    }
    int getFirmwareBuild() override { return build; }
    bool firmwareUpdateRequestedByDevice() override { return false; }
    // Copies the shared deviceRows, replacing whatever the object held, as if the hardware had
    // been read. Rows set in deviceRows after this point are not seen.
    void bringUpForFiling() override { rows = deviceRows; ++bringUps; }
    // Reading a missing row returns 0 and also creates it, so getRowValueForAddress() will know
    // that row's address from then on.
    unsigned getRowValue (unsigned row) override { return rows[row]; }
    // The ordinary write path: it takes effect at once and is kept in writes, apart from the
    // direct writes of sendRowValue().
    void storeAndSendRow (unsigned row, unsigned value) override { rows[row] = value; writes.push_back ({ row, value }); }
    IStudioOutgoingActions* getOutgoingActions() override { return outgoing; }
    void setOutgoingActions (IStudioOutgoingActions* target) override { outgoing = target; }
    // With no interface here, looking up a Studio's parameter interface by serial gives null even
    // when the Studio is listed. Tests reach the object through the connection manager instead.
    MicParameterInterface* studioParameterInterface() override { return nullptr; }
    IStudioDeviceLinkCoordination* linkCoordination() override { return nullptr; }
    void startLinkCoordinationThread() override {}
    bool getRowValueForAddress (unsigned address, unsigned& value) override
    {
        // Row n carries address 0x100 * n.
        if (address % 0x100 != 0 || rows.count (address / 0x100) == 0)
            return false;
        // Address 0x300 leads to row 3. Address 0x1234 leaves a remainder of 0x34 and is refused
        // above, with value untouched.
        value = rows[address / 0x100];
        return true;
    }
    void sendRowValue (unsigned row, unsigned value) override
    {
        // The attempt is recorded even when the device does not take it, which lets a test tell a
        // retried write from one that was wrongly taken as done.
        direct.push_back ({ row, value });
        if (deviceTakesWrites)
            rows[row] = value;
    }
    int getProfileVersionOnDevice() override { return profileVersion; }
    // The interval doubles as the running state: stopTicking() sets it to 0. The starting value 35
    // differs from what a resume sets, so a restart can be told from a tick that never stopped.
    void startTicking (int ms) override { tickMs = ms; }
    void stopTicking() override { tickMs = 0; }
    bool finishQueuedCommands (int) override { return true; }

    // Shared by all Studio doubles and kept between tests, hence cleared in SetUp.
    static inline std::map<unsigned, unsigned> deviceRows;
    std::vector<std::pair<unsigned, unsigned>> direct; // rows written past the pending writes
    bool deviceTakesWrites = true;
    int profileVersion = 0, tickMs = 35;
    int build = 0, bringUps = 0;
    std::map<unsigned, unsigned> rows;
    std::vector<std::pair<unsigned, unsigned>> writes;
    IStudioOutgoingActions* outgoing = nullptr;
};

/** A Mic whose poll thread never stops in time, so its filing bring-up always fails. */
struct StuckMicDouble : MacWinUsbDevice, IRegistryMicDevice
{
    StuckMicDouble (juce::String path, juce::String serial, IUsbDeviceReconnect* owner)
        : MacWinUsbDevice (path, serial, UsbDeviceId::Mic, owner) {}
    // The expected build keeps this Mic off the firmware path, so the failed bring-up is the only
    // thing that can keep it out of the list.
    int getFirmwareBuild() override { return WinUsbMultiDeviceConnectionManagement::expectedMicBuild; }
    bool firmwareUpdateRequestedByDevice() override { return false; }
    bool isMicCompliant() override { return false; }
    bool bringUpForFiling (std::function<void()>, int) override { return false; }
    app_info_olvex_mic getAppInfo() override { return {}; }
    IStudioOutgoingActions* getOutgoingActions() override { return nullptr; }
    void setOutgoingActions (IStudioOutgoingActions*) override {}
    MicParameterInterface* micParameterInterface() override { return nullptr; }
    bool suspendForSleep (int) override { return false; }
    void resumeAfterSleep() override {}
};

struct HeadsetDouble : OlvexUsbDevice, IRegistryHeadsetDevice, HeadsetValues
{
    HeadsetDouble (juce::String path, juce::String serial, IUsbDeviceReconnect* owner)
        : OlvexUsbDevice (serial, UsbDeviceId::Headset, path, owner) { firmware = "1.1.1 BUILD 0"; }
    HeadsetParameterInterface* headsetParameterInterface() override { return this; }
    // Calls back before returning, so a headset given to addUsbDevice() is filed within that call
    // and tests can check the outcome without pumping messages.
    void whenParametersRead (std::function<void()> ready) override { ready(); }
    std::uint32_t getProfileVersionOnDevice() override { return profileVersion; }
    juce::String getFirmwareString() override { return firmware; }
    std::uint32_t profileVersion = 0;
};

/** Everything the registry tells the main component, the bar, the pages, the firmware work and
    the system-audio layer. */
struct Recorder : IRegistryFirmwareCollaborator,
                  IRegistrySystemAudioCollaborator,
                  IFirstHardwareCheckCompleteListener,
                  IDeviceEnumerationChecker,
                  IDongleWithoutHeadsetListener,
                  IConnectedMicListChangeListener,
                  IConnectedMixListChangeListener,
                  IConnectedMixScreenListChangedListener,
                  IConnectedMicStudioListChangeListener,
                  IConnectedHeadsetListChangedListener
{
    void firstHardwareCheckComplete() override { note ("check"); }
    void resetFirstHardwareCheck() override { note ("reset"); }
    // Tests set this to false to act as if the system's virtual devices did not exist yet.
    bool isVirtualDeviceEnumerationComplete (HardwareType, bool) override { return enumerated; }
    void dongleWithoutHeadsetConnected (const juce::String& s) override { note ("placeholder " + s); }
    void dongleWithoutHeadsetDisconnected (const juce::String& s) override { note ("no placeholder " + s); }
    void thisDongleHasHeadsetConnectionNow (const juce::String& s) override { note ("dongle has headset " + s); }
    void headsetDisconnectedFromConnectedDongle (const juce::String& s) override { note ("dongle lost headset " + s); }
    void setDongleBluetoothMode (const juce::String& s, bool on) override { note ("bluetooth " + s + (on ? " on" : " off")); }
    void setNewConnectedMicrophoneList (std::vector<juce::String> l) override { list ("mics", l); }
    void setNewConnectedMixList (std::vector<juce::String> l) override { list ("mixes", l); }
    void setNewConnectedMixScreen (const juce::String& s) override { note ("screen [" + s + "]"); }
    void setNewConnectedMicStudioList (std::vector<juce::String> l) override { list ("studios", l); }
    void setNewConnectedHeadsetList (std::vector<juce::String> l) override { list ("headsets", l); }

    void firmwareConfirmationNeeded() override { note ("confirmation needed"); }
    // The state is written as its number. In the expected sequences below, 3 is the finished state
    // and 5 the failed one; the last argument is left out of the event.
    void pushFirmwareDeviceStatus (const juce::String& s, const juce::String& f, FirmwareDeviceUiState state, const juce::String&) override
    {
        note ("status " + s + " " + f + " " + juce::String ((int) state));
    }
    void advanceFirmwareFlashQueue() override { note ("advance queue"); }
    void handleFailedFlashReEnumeration (const juce::String& s, std::shared_ptr<OlvexUsbDevice>, const juce::String& f, int b, int e) override
    {
        note ("failed flash " + s + " " + f + " " + juce::String (b) + "/" + juce::String (e));
    }
    void updateFlashModeFirmware (std::shared_ptr<IDeviceFirmwareUpdate> d) override
    {
        // The cast is to a reference, so an object that is not a USB device would throw instead of
        // being recorded without a serial.
        flashed.add (dynamic_cast<OlvexUsbDevice&> (*d).getSerialNumber());
    }
    void deviceDeparted (const juce::String& s, HardwareType t) override { note ("departed " + s + " " + juce::String ((int) t)); }
    void setVirtualDeviceMode (VirtualDeviceMode mode) override { modes.push_back ((int) mode); }

    // Writes a list as one event, such as "mixes [11,12]", or "mixes []" when it is empty, so that
    // order and content are compared together.
    void list (const juce::String& what, const std::vector<juce::String>& l)
    {
        juce::StringArray a;
        for (auto& s : l)
            a.add (s);
        note (what + " [" + a.joinIntoString (",") + "]");
    }
    void note (const juce::String& e)
    {
        // Stays true once any event came from another thread. take() does not clear it, so one
        // check at the end covers all earlier events.
        offMessageThread |= ! isMessageThread();
        events.add (e);
    }
    juce::StringArray take()
    {
        // Hands out the events and empties the record. After this, waitFor() can only be satisfied
        // by something that happens later.
        auto e = events;
        events.clear();
        return e;
    }

    juce::StringArray events;
    bool offMessageThread = false;
    bool enumerated = true;
    juce::StringArray flashed;  // serials handed to the flash-mode firmware manager
    std::vector<int> modes;     // virtual device modes set
};

constexpr UsbDeviceId doubledIds[] = { UsbDeviceId::Studio, UsbDeviceId::Mix, UsbDeviceId::MixScreen, UsbDeviceId::Headset };

class RegistryTest : public ::testing::Test
{
protected:
    // Prepares process-wide state that would otherwise carry over from another test: the log, the
    // scripted builds and rows, the current mixing device and the factory's constructors.
    void SetUp() override
    {
        OlvexLog::start();
        reportedBuilds.clear();
        StudioDouble::deviceRows.clear();
        gCurrentMixerHardwareType = HardwareType::None;
        gCurrentMixerDeviceSN = {};
        splashVersions.clear();
        // The Mic and Mix families use their real drivers, which talk to simulated hardware. Only
        // the Studio and headset constructors below create doubles.
        OlvexMicWinUsbDevice::registerWithFactory();
        OlvexMixWinUsbDevice::registerWithFactory();
        UsbDeviceFactory::registerConstructor (UsbDeviceId::Studio, [] (UsbDeviceId, const juce::String& p, const juce::String& s, IUsbDeviceReconnect* o) {
            return std::make_shared<StudioDouble> (p, s, o);
        });
        UsbDeviceFactory::registerConstructor (UsbDeviceId::Headset, [] (UsbDeviceId, const juce::String& p, const juce::String& s, IUsbDeviceReconnect* o) {
            return std::make_shared<HeadsetDouble> (p, s, o);
        });
    }

    void TearDown() override
    {
        // The registry goes first, while the log and the registered constructors are still there
        // for it to use as it shuts down.
        registry.reset();
        // An empty constructor withdraws the registration, so no later test can create a device
        // through one left behind here.
        for (auto id : doubledIds)
            UsbDeviceFactory::registerConstructor (id, {});
        for (auto id : { UsbDeviceId::MicCompliance, UsbDeviceId::Mic, UsbDeviceId::MixHid, UsbDeviceId::MixScreenHid })
            UsbDeviceFactory::registerConstructor (id, {});
        gCurrentMixerHardwareType = HardwareType::None;
        gCurrentMixerDeviceSN = {};
        OlvexLog::shutdown();
    }

    void start()
    {
        // The recorder fills five of the seven places. The two null ones are not needed by most
        // tests; one of them is the Studio's outgoing target, which the Studio filing test passes
        // itself.
        registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&recorder, &recorder, nullptr, nullptr, &recorder,
                                                                            &recorder, &recorder);
        registry->addConnectedMicListChangeListener (&recorder);
        registry->addConnectedMixListChangeListener (&recorder);
        registry->addConnectedMixScreenListChangeListener (&recorder);
        registry->addConnectedMicStudioListChangeListener (&recorder);
        registry->addConnectedHeadsetListChangedListener (&recorder);
        // The first hardware check is reported during this wait, so most tests call take()
        // afterwards to begin with an empty record.
        test::pumpMessageLoop (30);
    }

    /** A simulated Mix or Mix Screen for their product ids, a scriptable device otherwise. */
    std::shared_ptr<sim::SimUsbDevice> plug (uint16_t productId, const std::string& serial)
    {
        // Product ids other than the two Mix ones give a plain scriptable device. Which object the
        // registry then builds for it is decided by the factory.
        if (productId != sim::SimMix::mixProductId && productId != sim::SimMix::mixScreenProductId)
            return bus.plug (sim::SimUsbDevice::Identity { .productId = productId, .serial = serial });
        sim::SimMix::Options o;
        o.serial = serial;
        o.screen = productId == sim::SimMix::mixScreenProductId;
        const auto build = reportedBuilds.count (serial) ? reportedBuilds[serial] : WinUsbMultiDeviceConnectionManagement::expectedMixBuild;
        // The expected Mix build 84 is 0x54 and gives 0x12050054, or 1.2.5 BUILD 84. A scripted 83
        // gives 0x12050053 and counts as outdated.
        o.firmwareVersion = 0x12050000u | (uint32_t) build;
        // Without an entry the simulated Mix keeps its own default version. The count() test also
        // avoids adding a 0 for that serial to the map.
        if (splashVersions.count (serial) != 0)
            o.splashVersion = splashVersions[serial];
        auto mix = std::make_shared<sim::SimMix> (o);
        bus.plug (mix);
        return mix;
    }

    bool waitFor (const juce::String& event)
    {
        // The event is left in the record, and one that was already there satisfies the wait at
        // once.
        return test::runMessageLoopUntil ([&] { return recorder.events.contains (event); });
    }

    // Destroyed in reverse order, so the registry goes before the recorder it calls, the clock it
    // waits on and the bus it reads.
    sim::SimUsbBus bus;
    test::ManualClock clock;
    Recorder recorder;
    std::unique_ptr<WinUsbMultiDeviceConnectionManagement> registry;
};

constexpr uint16_t mixPid = sim::SimMix::mixProductId, screenPid = sim::SimMix::mixScreenProductId, studioPid = 0x0003;
} // namespace

// A check without devices is announced but does not count as done. The first real device therefore
// causes a second announcement, after which further arrivals cause none.
TEST_F (RegistryTest, FirstHardwareCheckIsReportedWithNoDeviceAndAgainForTheFirstDevice)
{
    start();
    EXPECT_EQ (recorder.take(), juce::StringArray ("check"));
    EXPECT_FALSE (registry->isFirstHardwareCheckDone());

    auto mix = plug (mixPid, "11");
    ASSERT_TRUE (waitFor ("mixes [11]"));
    // The order matters: the status is reported before the list, and the check comes last, when
    // the device can already be found in its list.
    EXPECT_EQ (recorder.take(), juce::StringArray ("advance queue", "status 11 Mix 3", "mixes [11]", "check"));
    EXPECT_TRUE (registry->isFirstHardwareCheckDone());
    EXPECT_FALSE (recorder.offMessageThread);

    plug (mixPid, "12");
    ASSERT_TRUE (waitFor ("mixes [11,12]"));
    EXPECT_FALSE (recorder.events.contains ("check")) << "reported once while devices stay";

    // One Mix is still connected, so no reset may follow. A reset belongs to the departure of the
    // last device, as the Mic test below shows.
    bus.unplug (mix);
    ASSERT_TRUE (waitFor ("mixes [12]"));
    EXPECT_FALSE (recorder.events.contains ("reset"));
}

TEST_F (RegistryTest, AListenerIsCalledOnceAndNoMoreAfterItRemovedItself)
{
    start();
    Recorder page;
    registry->addConnectedMixListChangeListener (&page);
    // Adding the same listener twice must not double its notifications.
    registry->addConnectedMixListChangeListener (&page);
    plug (mixPid, "11");
    ASSERT_TRUE (waitFor ("mixes [11]"));
    EXPECT_EQ (page.take(), juce::StringArray ("mixes [11]"));

    // The page is a local object, so it has to be off the registry's list before the test ends and
    // the fixture destroys the registry.
    registry->removeConnectedMixListChangeListener (&page);
    plug (mixPid, "12");
    ASSERT_TRUE (waitFor ("mixes [11,12]"));
    EXPECT_TRUE (page.events.isEmpty());
}

TEST_F (RegistryTest, MicIsListedOnlyAfterItsInitialReadAndLeavesByPath)
{
    start();
    recorder.take();
    sim::SimMic::Options options;
    options.serial = "0000000012345";
    auto simMic = std::make_shared<sim::SimMic> (options);
    // Written before plugging, so the driver picks the value up in its initial read, and a listed
    // Mic can answer with 7 straight away.
    simMic->setDeviceValue (0x409, 7);
    bus.plug (simMic);
    ASSERT_TRUE (waitFor ("mics [0000000012345]"));
    EXPECT_EQ (recorder.take(), juce::StringArray ("status 0000000012345 Mic 3", "mics [0000000012345]", "check"));
    EXPECT_FALSE (recorder.offMessageThread);
    EXPECT_EQ (registry->getConnectedDeviceCount(), 1);

    auto parameters = registry->getMicParameterInterfaceForSN ("0000000012345");
    // The shared pointer is kept past the unplug to show that a caller's copy stays usable after
    // the registry has dropped the device.
    ASSERT_NE (parameters, nullptr);
    EXPECT_EQ (parameters->getFirmwareString(), "1.1.2 BUILD 199");
    EXPECT_EQ (registry->getMicParameterInterfaceForSN ("0000000012346"), nullptr);

    app_info_olvex_mic info;
    EXPECT_TRUE (registry->getMicUsbAccess()->getAppInfoForMicrophone ("0000000012345", info));
    // The build sits in the low 16 bits of the version word.
    EXPECT_EQ (info.version & 0xffff, 199u);

    auto* access = registry->getMicUsbAccess();
    EXPECT_EQ (access->getIntParameterOnDevice ("0000000012345", 0x409), 7u);
    EXPECT_EQ (access->getIntParameterOnDevice ("0000000012345", 0xFFFFF0), 32600u) << "unknown address";
    const auto row0 = parameters->getParameterU (MicAudioParameters (0));
    // One more than the present value of row 0, so a write that wrongly fell through to row 0
    // would be noticed.
    access->setIntParameterOnDevice ("0000000012345", 0xFFFFF0, row0 + 1);
    EXPECT_EQ (parameters->getParameterU (MicAudioParameters (0)), row0) << "an unknown address writes nothing";
    access->setIntParameterOnDevice ("0000000012345", 0x409, 11);
    // Address 0x409 and parameter 17 are the same value reached in two ways, so a write by address
    // has to show up in the parameter interface.
    EXPECT_EQ (parameters->getParameterU (MicAudioParameters (17)), 11u);

    bus.unplug (simMic);
    ASSERT_TRUE (waitFor ("mics []"));
    // The Mic was the only device, so its departure empties the list and also resets the hardware
    // check.
    EXPECT_EQ (recorder.take(), juce::StringArray ("mics []", "reset"));
    EXPECT_EQ (registry->getMicParameterInterfaceForSN ("0000000012345"), nullptr);
    EXPECT_EQ (parameters->getFirmwareString(), "1.1.2 BUILD 199") << "a held result outlives the departure";
    EXPECT_FALSE (registry->getMicUsbAccess()->getAppInfoForMicrophone ("0000000012345", info));
}

TEST_F (RegistryTest, MicWhosePollThreadWillNotStopIsReportedFailedAndHoldsNothingBack)
{
    // Replaces the real Mic driver registered in SetUp and has to happen before the Mic is
    // plugged. TearDown clears this id along with the others.
    UsbDeviceFactory::registerConstructor (UsbDeviceId::Mic, [] (UsbDeviceId, const juce::String& p, const juce::String& s, IUsbDeviceReconnect* o) {
        return std::make_shared<StuckMicDouble> (p, s, o);
    });
    start();
    recorder.take();
    bus.plug (sim::SimUsbDevice::Identity { .productId = sim::SimMic::micProductId, .serial = "0000000000051" });
    ASSERT_TRUE (waitFor ("check")) << "the first hardware check is not held by it";
    const auto events = recorder.take();
    // A failed bring-up is reported as state 5 and is the first event. Without that report the Mic
    // would simply be missing, with no reason given.
    EXPECT_EQ (events[0], "status 0000000000051 Mic 5");
    EXPECT_FALSE (events.contains ("status 0000000000051 Mic 3")) << "never reported complete";
    EXPECT_FALSE (events.contains ("mics [0000000000051]"));
    EXPECT_EQ (registry->getMicParameterInterfaceForSN ("0000000000051"), nullptr);
    EXPECT_EQ (registry->getConnectedDeviceCount(), 0);
}

TEST_F (RegistryTest, MicWithAnotherBuildWaitsForConfirmationAndKeepsTheCheckBack)
{
    start();
    recorder.take();
    sim::SimMic::Options options;
    options.serial = "198";
    // Build 198 in the low bits against the expected 199. The version part is the same, so the
    // build alone decides.
    options.firmwareVersion = 0x11020000u | 198;
    bus.plug (std::make_shared<sim::SimMic> (options));
    ASSERT_TRUE (waitFor ("confirmation needed"));
    // Leaves time for a late event, such as an early "check", to appear before the exact
    // comparison.
    test::pumpMessageLoop (50);
    EXPECT_EQ (recorder.take(), juce::StringArray ("confirmation needed"));
    const auto* record = registry->getReadinessRegistry().find ("198");
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->state, ReadinessState::AwaitingConfirm);
    EXPECT_EQ (record->hardwareType, HardwareType::Mic);
    // The record keeps hold of the device while the user decides, although the registry neither
    // lists nor counts it.
    EXPECT_NE (record->device, nullptr);
    EXPECT_TRUE (registry->isFirmwareUpdateInProgress());
    EXPECT_EQ (registry->getConnectedDeviceCount(), 0);
}

TEST_F (RegistryTest, ListsAreInSerialOrderAndEveryListenerGetsItsOwnCopy)
{
    start();
    Recorder second;
    registry->addConnectedMixListChangeListener (&second);
    recorder.take();
    // Plugged out of order on purpose. The wait for "mixes [1,2,3]" can only end if the registry
    // sorts by serial.
    for (auto serial : { "2", "1", "3" })
        plug (mixPid, serial);
    ASSERT_TRUE (waitFor ("mixes [1,2,3]"));
    EXPECT_TRUE (second.events.contains ("mixes [1,2,3]"));
    EXPECT_EQ (registry->getConnectedDeviceCount(), 3);
}

TEST_F (RegistryTest, MixFilingByBuildBootAnimationAndGate)
{
    struct Splash : ISplashScreenUpdateManager
    {
        // The version comes from the device itself, while the upload is merely noted. That
        // separates the registry's choice to upload from the upload work.
        unsigned getSplashVersion (std::shared_ptr<MixParameterInterface> d, HardwareType) override { return d->getSplashAnimationVersion(); }
        void updateSplashScreen (std::shared_ptr<MixParameterInterface> d, HardwareType) override { uploads.add (serialOf (d)); }
        juce::StringArray uploads;
    };
    start();
    auto splashOwned = std::make_unique<Splash>();
    // Taken before the pointer is moved into the registry, which owns the object from then on.
    auto& splash = *splashOwned;
    // Versions 2 and 25945 are sent to the uploader; version 3 is current and goes on to filing.
    splashVersions = { { "42", 2 }, { "45", 25945 }, { "43", 3 }, { "40", 3 } };
    registry->setSplashScreenUpdateManager (std::move (splashOwned));
    reportedBuilds["83"] = 83;
    recorder.take();

    plug (mixPid, "83");
    ASSERT_TRUE (waitFor ("confirmation needed"));
    EXPECT_TRUE (registry->getReadinessRegistry().isInState ("83", ReadinessState::AwaitingConfirm));

    // While a confirmation is open the gate is closed: an up-to-date Mix is deferred, not listed.
    recorder.take();
    plug (mixPid, "40");
    ASSERT_TRUE (waitFor ("status 40 Mix 3"));
    // The status says finished although no list is sent: the device itself is ready, and only the
    // gate holds it.
    EXPECT_EQ (recorder.take(), juce::StringArray ("advance queue", "status 40 Mix 3"));
    EXPECT_FALSE (registry->isSettleDrainRunning()) << "the settled bring-up waits for the gate";
    EXPECT_TRUE (registry->getReadinessRegistry().isInState ("40", ReadinessState::ReadyDeferred));
    EXPECT_EQ (registry->getReadinessRegistry().find ("40")->hardwareType, HardwareType::Mix);
    // Taking out 83's record opens the gate again. The record of 40 goes too, so that it cannot be
    // filed later and show up in the Mix list below.
    registry->getReadinessRegistry().remove ("83");
    registry->getReadinessRegistry().remove ("40");

    for (auto serial : { "42", "45" })
        plug (mixPid, serial);
    // Waits for both uploads first. A list of just "mixes [43]" afterwards shows that the two
    // Mixes being uploaded were kept out.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return splash.uploads.size() == 2; }));
    plug (mixPid, "43");
    ASSERT_TRUE (waitFor ("mixes [43]"));
    EXPECT_EQ (splash.uploads, juce::StringArray ("42", "45"));
    auto mix = registry->getMixParameterInterfaceForSN ("43");
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (serialOf (mix), "43");
    EXPECT_EQ (mix->getFirmwareString(), "1.2.5 BUILD 84");
    EXPECT_EQ (registry->getMixParameterInterfaceForSN ("42"), nullptr);
}

TEST_F (RegistryTest, DeviceBackFromFlashWithTheWrongBuildGoesToTheFlashQueue)
{
    start();
    // Planted before the device arrives, so the registry takes it for one returning from a flash.
    // Without the record, the same wrong build would ask for a confirmation.
    registry->getReadinessRegistry()["51"].state = ReadinessState::PostReset;
    reportedBuilds["51"] = 124;
    recorder.take();
    plug (studioPid, "51");
    ASSERT_TRUE (waitFor ("failed flash 51 Studio 124/125"));
}

TEST_F (RegistryTest, MixAndMixScreenAreOpenedFiledPolledAndClosedWhenTheyLeave)
{
    start();
    recorder.take();
    // plug() returns a SimMix for both of these product ids, which is what makes the static cast
    // valid.
    auto mix = std::static_pointer_cast<sim::SimMix> (plug (mixPid, "0000000000071"));
    auto screen = std::static_pointer_cast<sim::SimMix> (plug (screenPid, "0000000000072"));
    ASSERT_TRUE (waitFor ("mixes [0000000000071]"));
    ASSERT_TRUE (waitFor ("screen [0000000000072]"));

    auto parameters = registry->getMixScreenParameterInterface();
    // A raw pointer into the object that the parameters variable keeps alive, so it can still be
    // asked about its thread after the screen has left.
    auto* device = dynamic_cast<OlvexMixWinUsbDevice*> (parameters.get());
    ASSERT_NE (device, nullptr);
    EXPECT_NE (registry->getMixParameterInterfaceForSN ("0000000000071"), nullptr);

    // Filed: its thread polls on the clock and has woken the display.
    const std::pair<uint32_t, uint32_t> wake { 0x100, 0 };
    ASSERT_TRUE (test::runMessageLoopUntil ([&] {
        // Each turn moves the clock by one poll interval, so repeated turns are what bring both
        // devices to their second poll.
        clock.advance (OlvexMixWinUsbDevice::pollIntervalMs);
        const auto writes = screen->parameterWrites();
        return screen->polls() >= 2 && mix->polls() >= 2 && std::find (writes.begin(), writes.end(), wake) != writes.end();
    }));

    bus.unplug (screen);
    ASSERT_TRUE (waitFor ("screen []"));
    // The thread has to stop when the device leaves, even though this test still holds the object.
    // Waiting for the last reference would leave it polling a device that is gone.
    EXPECT_FALSE (device->isThreadRunning());
    EXPECT_EQ (screen->openHandles(), 0);
    EXPECT_TRUE (mix->isAttached());
}

TEST_F (RegistryTest, AMixAskingForAFlashGoesThroughTheFirmwareGate)
{
    start();
    recorder.take();
    sim::SimMix::Options o;
    o.serial = "0000000000073";
    // The build is the expected one, so the device's own request is the only reason for the
    // firmware offer.
    o.updateRequired = true;
    auto mix = std::make_shared<sim::SimMix> (o);
    bus.plug (mix);
    ASSERT_TRUE (waitFor ("confirmation needed"));
    EXPECT_TRUE (registry->getReadinessRegistry().isInState ("0000000000073", ReadinessState::AwaitingConfirm));
    EXPECT_EQ (mix->upload (sim::SimMix::Scheme::firmware).chunks, 0) << "never flashed from the constructor";
    EXPECT_EQ (registry->getMixParameterInterfaceForSN ("0000000000073"), nullptr);
}

TEST_F (RegistryTest, SecondMixScreenStaysListedWhenTheFirstLeaves)
{
    start();
    recorder.take();
    auto a = plug (screenPid, "61");
    ASSERT_TRUE (waitFor ("screen [61]"));
    plug (screenPid, "62");
    // The announcement names a single screen, so the second arrival takes the place of the first
    // in the notice while both stay connected.
    ASSERT_TRUE (waitFor ("screen [62]"));
    recorder.take();

    bus.unplug (a);
    ASSERT_TRUE (waitFor ("departed 61 2"));
    test::pumpMessageLoop (30);
    // A "screen []" here would tell the pages that no screen is left, although 62 is still
    // connected.
    EXPECT_EQ (recorder.take(), juce::StringArray ("departed 61 2"));
    auto screen = registry->getMixScreenParameterInterface();
    ASSERT_NE (screen, nullptr);
    EXPECT_EQ (serialOf (screen), "62");
}

TEST_F (RegistryTest, StudioFilingWritesItsRowsAndTakesTheOutgoingTarget)
{
    // Does nothing when called; the test only compares its address with what the Studio was given.
    struct NoActions : IStudioOutgoingActions
    {
        bool encoderTurnOccurred (float const&) override { return false; }
        void studioHPVolumeChangeFromOutsideApp (float const&) override {}
        void studioEncoderQuickPressOccurred (bool const&) override {}
        void studioEncoderLongPressOccurred() override {}
        void updateListeningDeviceSlider (float const&) override {}
    } actions;
    // Rows as the Studio reports them at bring-up. Rows 8 and 13 differ from what filing wants,
    // and row 12 already matches the stored mode.
    StudioDouble::deviceRows = { { 8, 1 }, { 12, 1 }, { 13, 0 } };
    {
        // The inner scope ends before the registry is created, which closes the properties and
        // writes them to disk for the registry to read.
        juce::ApplicationProperties app;
        app.setStorageParameters (staticGetStorageOptions());
        app.getUserSettings()->setValue ("micOrStudioMixingEnabledByUser", true);
        app.getUserSettings()->setValue ("lastActiveHWTypeForMixing", "studio");
    }
    // Built here instead of through start(), because the outgoing target has to be passed to the
    // constructor.
    registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (&recorder, &recorder, nullptr, &actions, &recorder);
    registry->addConnectedMicStudioListChangeListener (&recorder);
    test::pumpMessageLoop (30);
    plug (studioPid, "71");
    ASSERT_TRUE (waitFor ("studios [71]"));

    auto held = registry->getMicStudioParameterInterfaceForSN ("71");
    EXPECT_EQ (held, nullptr) << "the double has no parameter interface";

    // Find the object through the connection manager's map.
    auto device = std::dynamic_pointer_cast<StudioDouble> (registry->getConnectionManager().getOpenDevices().at ("71"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->bringUps, 1);
    using Write = std::pair<unsigned, unsigned>;
    // Row 8 goes from 1 to 0 and row 13 from 0 to 1. Row 12 is compared first and not written, so
    // the exact list also proves that there was no needless write.
    EXPECT_EQ (device->writes, (std::vector<Write> { { 8, 0 }, { 13, 1 } })) << "row 12 already held the stored mode";
    EXPECT_EQ (device->outgoing, &actions);

    // A fresh object reads the file again, so this checks what was stored and not a cached value.
    juce::ApplicationProperties app;
    app.setStorageParameters (staticGetStorageOptions());
    EXPECT_TRUE (app.getUserSettings()->getBoolValue ("secondPCisfourChannel", false));
}

TEST_F (RegistryTest, EnumerationHoldKeepsTheMixingHeadsetsNoticeUntilItsDevicesExist)
{
    start();
    // Names headset 81 as the device in use for mixing. Only that device's notice is held; Mix 91
    // is still announced with enumeration unfinished.
    gCurrentMixerHardwareType = HardwareType::Headset;
    gCurrentMixerDeviceSN = "81";
    recorder.enumerated = false;
    plug (mixPid, "91");
    ASSERT_TRUE (waitFor ("mixes [91]"));
    recorder.take();

    // Headsets do not arrive through the connection manager yet: file the double directly.
    registry->addUsbDevice (std::make_shared<HeadsetDouble> ("", "81", nullptr));
    EXPECT_TRUE (registry->isSettlePassPending());
    EXPECT_FALSE (recorder.events.contains ("headsets [81]"));
    EXPECT_NE (registry->getHeadsetParameterInterfaceForSN ("81"), nullptr) << "listed though not announced";

    registry->notifyDevicesEnumerated (HardwareType::Mic);
    registry->notifyDevicesEnumerated (HardwareType::Studio);
    EXPECT_TRUE (registry->isSettlePassPending()) << "the Mic and Studio notices leave the flag";

    // The notice for the mixing device's own type sends the held list and clears the pending flag.
    // The two notices before it were for other types.
    registry->notifyDevicesEnumerated (HardwareType::Headset);
    EXPECT_TRUE (recorder.events.contains ("headsets [81]"));
    EXPECT_FALSE (registry->isSettlePassPending());
}

TEST_F (RegistryTest, MixingMicIsListedButAnnouncedOnlyOnceItsVirtualDevicesExist)
{
    start();
    gCurrentMixerHardwareType = HardwareType::Mic;
    gCurrentMixerDeviceSN = "0000000000031";
    recorder.enumerated = false;
    recorder.take();
    sim::SimMic::Options options;
    options.serial = "0000000000031";
    bus.plug (std::make_shared<sim::SimMic> (options));
    // Waits on the lookup and not on an event, because the list event is exactly what must not
    // come yet.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getMicParameterInterfaceForSN ("0000000000031") != nullptr; }));
    test::pumpMessageLoop (20);
    EXPECT_TRUE (registry->isSettlePassPending());
    EXPECT_EQ (recorder.take(), juce::StringArray ("status 0000000000031 Mic 3")) << "no list, no check";

    registry->notifyDevicesEnumerated (HardwareType::Mic);
    // The list is sent on the notice, but without a check. The pending flag stays set until the
    // timeout notice below clears it.
    EXPECT_EQ (recorder.take(), juce::StringArray ("mics [0000000000031]"));
    registry->notifyEnumerationTimedOut (HardwareType::Mic);
    EXPECT_FALSE (registry->isSettlePassPending());
}

TEST_F (RegistryTest, EnumerationNoticesByType)
{
    start();
    recorder.take();
    // Expected events per notice with no device connected, so lists are empty. For headsets, a
    // finished enumeration also completes the check, while a timeout sends only the list; for the
    // Mix Screen a timeout sends nothing.
    struct Case { HardwareType type; bool timedOut; const char* events; };
    const Case cases[] = {
        { HardwareType::Mic, false, "mics []" },
        { HardwareType::Studio, false, "studios []" },
        { HardwareType::MixScreen, false, "screen []" },
        { HardwareType::Headset, false, "headsets [],check" },
        { HardwareType::Mix, false, "check" },
        { HardwareType::MixScreen, true, "" },
        { HardwareType::Headset, true, "headsets []" },
    };
    for (const auto& c : cases)
    {
        recorder.take();
        if (c.timedOut)
            registry->notifyEnumerationTimedOut (c.type);
        else
            registry->notifyDevicesEnumerated (c.type);
        EXPECT_EQ (recorder.take().joinIntoString (","), juce::String (c.events)) << (int) c.type << " " << c.timedOut;
    }
}

TEST_F (RegistryTest, MicAccessByAddress)
{
    // An empty map shows the answers for an unknown serial without needing a registry.
    std::map<juce::String, std::shared_ptr<IRegistryMicDevice>> none;
    MicWinUsbAccess access (&none);
    EXPECT_EQ (access.getIntParameterOnDevice ("X", 0x409), 32600u);
    app_info_olvex_mic info;
    // A value set beforehand, to show that a failed lookup leaves the caller's structure alone.
    info.version = 7;
    EXPECT_FALSE (access.getAppInfoForMicrophone ("X", info));
    EXPECT_EQ (info.version, 7u);
}

namespace
{
/** A dongle whose link, headset information and flags the test sets. */
struct DongleDouble : OlvexUsbDevice, IRegistryDongleDevice, HeadsetValues
{
    // Made without a path or an owner, since the tests pass it directly to the registry instead of
    // plugging it into the bus.
    explicit DongleDouble (juce::String serial) : OlvexUsbDevice (serial, UsbDeviceId::Dongle, "", nullptr) { firmware = "1.1.0 BUILD 2"; }
    HeadsetParameterInterface* headsetParameterInterface() override { return this; }
    int getHeadsetLinkState() override { return linkState; }
    juce::String getConnectedHeadsetSN() override { return headsetSerial; }
    std::uint32_t getHeadsetFirmwareWord() override { return firmwareWord; }
    std::uint32_t getHeadsetProfileVersion() override { return profileVersion; }
    bool areHeadsetParametersRead() override { return parametersRead; }
    bool lastProbeUsbFailed() override { return probeFailed; }
    // Counted only, so a test can see when the registry asks again and that it asks once per
    // withheld report.
    void requestHeadsetInfoRecheck() override { ++rechecks; }
    void addDongleConnectionStateListener (IDongleConnectionStateListener* l) override { listener = l; }
    juce::String getFirmwareString() override { return firmware; }

    /** The link is up with a headset of that serial. */
    void link (const juce::String& headset, std::uint32_t word = 0x11010000)
    {
        // Sets the fields and tells nobody. The test has to report the change to the registry
        // itself, which allows it to set a state and choose when it is noticed. The default word
        // 0x11010000 is 1.1.1 build 0.
        linkState = 2;
        headsetSerial = headset;
        firmwareWord = word;
    }

    int linkState = 0, rechecks = 0;
    juce::String headsetSerial;
    std::uint32_t firmwareWord = 0, profileVersion = 0;
    bool parametersRead = false, probeFailed = false;
    IDongleConnectionStateListener* listener = nullptr;
};

struct CompanionDouble : OlvexUsbDevice
{
    CompanionDouble (juce::String path, juce::String serial) : OlvexUsbDevice (serial, UsbDeviceId::StudioCompanion, path, nullptr) {}
};
} // namespace

// A dongle without a headset is shown through a placeholder. Its parameters can be reached by its
// own serial, but an empty link must not match as if it were a headset.
TEST_F (RegistryTest, UnlinkedDongleGetsAPlaceholderAndIsFoundOnlyByItsOwnSerial)
{
    start();
    struct DongleLists : IConnectedDongleListChangedListener
    {
        void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override { received.push_back (links); }
        std::vector<std::map<juce::String, juce::String>> received;
    } lists;
    registry->addConnectedDongleListChangedListener (&lists);
    recorder.take();

    auto dongle = std::make_shared<DongleDouble> ("D1");
    registry->addUsbDevice (dongle);
    // Checked without pumping messages: a dongle passed to addUsbDevice() is announced before the
    // call returns.
    EXPECT_EQ (recorder.take(), juce::StringArray ("placeholder D1", "check"));
    ASSERT_EQ (lists.received.size(), 1u);
    // The list maps each dongle's serial to that of its headset, with an empty string while there
    // is no link.
    EXPECT_EQ (lists.received[0], (std::map<juce::String, juce::String> { { "D1", "" } }));

    auto byOwnSerial = registry->getHeadsetParameterInterfaceForSN ("D1");
    EXPECT_EQ (byOwnSerial.get(), static_cast<HeadsetParameterInterface*> (dongle.get()));
    EXPECT_EQ (dongle->listener, static_cast<IDongleConnectionStateListener*> (registry.get())) << "the registry hears of its link";
    EXPECT_EQ (registry->getDongleParameterInterfaceForHeadsetSN (""), nullptr) << "an empty link is no headset";
    EXPECT_EQ (registry->getHeadsetParameterInterfaceForSN ("H9"), nullptr);

    registry->removeUsbDevice (dongle);
    EXPECT_EQ (recorder.take(), juce::StringArray ("no placeholder D1", "reset"));
    EXPECT_EQ (registry->getHeadsetParameterInterfaceForSN ("D1"), nullptr);
    EXPECT_EQ (byOwnSerial->getFirmwareString(), "1.1.0 BUILD 2") << "a held result outlives the departure";
}

TEST_F (RegistryTest, StudioCompanionIsCountedButNeverListed)
{
    // Registered just for this test and withdrawn at its end, because TearDown does not clear this
    // id.
    UsbDeviceFactory::registerConstructor (UsbDeviceId::StudioCompanion, [] (UsbDeviceId, const juce::String& p, const juce::String& s, IUsbDeviceReconnect*) {
        return std::make_shared<CompanionDouble> (p, s);
    });
    start();
    const auto& modes = recorder.modes;
    recorder.take();

    auto companion = plug (0x4003, "77");
    // No list event will come for this device, so the wait has to watch the device count.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getConnectedDeviceCount() == 1; }));
    EXPECT_EQ (registry->getCompanionDeviceCount(), 1);
    // The arrival pass ends with a settled bring-up, which reports the check again (no device counts yet).
    const auto events = recorder.take();
    EXPECT_FALSE (events.isEmpty());
    for (const auto& e : events)
        EXPECT_EQ (e, "check") << "no list listener";
    bus.unplug (companion);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getConnectedDeviceCount() == 0; }));
    // The companion switches the virtual device mode to 5 and then to 0, and does so once each
    // over the plug and the unplug.
    EXPECT_EQ (modes, (std::vector<int> { 5, 0 }));
    EXPECT_EQ (recorder.take(), juce::StringArray ("reset"));
    UsbDeviceFactory::registerConstructor (UsbDeviceId::StudioCompanion, {});
}

TEST_F (RegistryTest, CompatibilityMicConsumesTheDriverModeMarkerWithinFiveMinutes)
{
    struct Case { juce::int64 ageMs; bool perSerialBefore; bool expectFlag; bool expectMarkerGone; };
    // An age of 120000 ms is two minutes and within the limit. At 300000 ms the five minutes are
    // used up by the time the Mic arrives, so the marker is removed without setting a flag.
    const Case cases[] = {
        { 120000, false, true, true },
        { 300000, false, false, true },
        { 120000, true, true, false }, // already flagged: the marker is left for another Mic
    };
    start();
    int n = 0;
    for (const auto& c : cases)
    {
        const juce::String serial = juce::String (4000 + ++n);
        {
            // The scope closes the settings, and so saves them, before the Mic is plugged and the
            // registry reads them.
            juce::ApplicationProperties app;
            app.setStorageParameters (staticGetStorageOptions());
            auto* s = app.getUserSettings();
            // Stored as text holding the time in milliseconds and moved into the past by the
            // wanted age, since this limit runs on the system's time and not on the test clock.
            s->setValue ("micDfuDriverModeRestorePendingSince", juce::String (juce::Time::currentTimeMillis() - c.ageMs));
            s->setValue ("micDriverModeRestorePending_" + serial, c.perSerialBefore);
        }
        sim::SimMic::Options options;
        options.serial = serial.toStdString();
        // The compatibility product id is what makes the registry look at the marker at all.
        options.productId = sim::SimMic::compatibilityProductId;
        auto mic = std::make_shared<sim::SimMic> (options);
        bus.plug (mic);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getMicParameterInterfaceForSN (serial) != nullptr; }));

        juce::ApplicationProperties app;
        app.setStorageParameters (staticGetStorageOptions());
        auto* s = app.getUserSettings();
        s->reload();
        EXPECT_EQ (s->getBoolValue ("micDriverModeRestorePending_" + serial, false), c.expectFlag) << n;
        EXPECT_EQ (! s->containsKey ("micDfuDriverModeRestorePendingSince"), c.expectMarkerGone) << n;
        bus.unplug (mic);
        // The Mic has to be gone before the next case writes its settings, so that a marker can
        // only be taken by the Mic of its own case.
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getMicParameterInterfaceForSN (serial) == nullptr; }));
    }
}

TEST_F (RegistryTest, FlashModeMixGoesToTheFirmwareManagerAndIsFoundAgainLater)
{
    start();
    const auto& flashed = recorder.flashed;
    recorder.take();
    sim::SimMix::Options o;
    o.serial = "0000000000055";
    o.flashMode = true;
    bus.plug (std::make_shared<sim::SimMix> (o));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return flashed.size() == 1; }));
    EXPECT_EQ (flashed[0], "0000000000055");
    EXPECT_EQ (registry->getConnectedDeviceCount(), 0);
    // Not kept among the open devices, so the pending rescan can open the same serial anew when
    // the Mix has restarted.
    EXPECT_EQ (registry->getConnectionManager().getOpenDevices().count ("0000000000055"), 0u);
    EXPECT_TRUE (registry->getConnectionManager().isRescanPending());
}

//==============================================================================
namespace
{
// Returns null both for a serial that is not open and for an open device of another family, so
// callers check the result before using it.
std::shared_ptr<StudioDouble> studioOf (WinUsbMultiDeviceConnectionManagement& registry, const juce::String& serial)
{
    const auto& open = registry.getConnectionManager().getOpenDevices();
    const auto it = open.find (serial);
    return it != open.end() ? std::dynamic_pointer_cast<StudioDouble> (it->second) : nullptr;
}

int logCount (const juce::String& text)
{
    const auto log = OlvexLog::logFileAt (0).loadFileAsString();
    int n = 0;
    // Moves on by one character after each hit, so every occurrence is counted. The log is read
    // again on each call and covers the whole test, not just what was added since the last count.
    for (int i = log.indexOf (text); i >= 0; i = log.indexOf (i + 1, text))
        ++n;
    return n;
}

std::shared_ptr<sim::SimMic> micOnBus (sim::SimUsbBus& bus, const std::string& serial)
{
    sim::SimMic::Options options;
    options.serial = serial;
    auto mic = std::make_shared<sim::SimMic> (options);
    bus.plug (mic);
    return mic;
}

// Where the tests look for the Mic's System_Suspend value: 1 after a sleep and 0 once the Mic runs
// again.
constexpr uint32_t micSuspendAddress = 0x1300;
} // namespace

TEST_F (RegistryTest, StudioAccessReadsTheDevicesRowsAndRefusesUnknownAddresses)
{
    start();
    auto& access = *registry->getStudioUsbAccess();
    // Without a Studio, reads give 0 and the profile version gives -1, so callers need not check
    // first whether one is connected.
    EXPECT_EQ (access.getStudioParameterU ("71", 3), 0u);
    EXPECT_EQ (access.getStudioParameterUfromParameterID ("71", 0x300), 0u);
    EXPECT_EQ (access.getStudioProfileVersionOnDevice ("71"), -1);
    access.setStudioUsbOneMode ("71", 1); // no Studio: nothing

    // Row 0 holds 9 so that an unknown address which fell back to row 0 would be seen as a 9
    // instead of the expected 0.
    StudioDouble::deviceRows = { { 0, 9 }, { 3, 5 }, { 8, 0 }, { 12, 0 } };
    plug (studioPid, "71");
    ASSERT_TRUE (waitFor ("studios [71]"));
    auto studio = studioOf (*registry, "71");
    ASSERT_NE (studio, nullptr);

    EXPECT_EQ (access.getStudioParameterU ("71", 3), 5u);
    EXPECT_EQ (access.getStudioIntParameter ("71", 3), 5);
    EXPECT_EQ (access.getStudioParameterUfromParameterID ("71", 0x300), 5u);
    EXPECT_EQ (access.getStudioParameterUfromParameterID ("71", 0x1234), 0u) << "never row 0's value";
    // The Studio is connected now but reports 0, which is passed on as -1, just like a missing
    // device.
    EXPECT_EQ (access.getStudioProfileVersionOnDevice ("71"), -1) << "version byte 0";
    studio->profileVersion = 12;
    EXPECT_EQ (access.getStudioProfileVersionOnDevice ("71"), 12);

    using Write = std::pair<unsigned, unsigned>;
    access.setStudioUsbOneMode ("71", 0);
    EXPECT_TRUE (studio->direct.empty()) << "row 12 holds the mode already";

    studio->deviceTakesWrites = false; // the write fails: the row keeps its value
    // The access compares with the row before writing. The row stays 0 while writes fail, so both
    // calls have to send, and the mode must not be remembered as set.
    access.setStudioUsbOneMode ("71", 1);
    access.setStudioUsbOneMode ("71", 1);
    EXPECT_EQ (studio->direct, (std::vector<Write> { { 12, 1 }, { 12, 1 } })) << "tried again, not taken for done";
    studio->deviceTakesWrites = true;
    access.setStudioUsbOneMode ("71", 1);
    access.setStudioUsbOneMode ("71", 1);
    // Two failed writes and one that worked. The fourth call finds row 12 at 1 and sends nothing.
    EXPECT_EQ (studio->direct.size(), 3u);
    EXPECT_EQ (access.getStudioParameterU ("71", 12), 1u);
}

TEST_F (RegistryTest, SleepTearsDownWhatIsOpenAndTheResumeFindsItAgain)
{
    StudioDouble::deviceRows = { { 8, 0 }, { 12, 0 } };
    start();
    plug (studioPid, "71"); // ahead of the Mics on the bus: the wake's rescan files it first
    auto mic1 = micOnBus (bus, "0000000000001");
    auto mic2 = micOnBus (bus, "0000000000002");
    ASSERT_TRUE (waitFor ("mics [0000000000001,0000000000002]"));
    ASSERT_TRUE (waitFor ("studios [71]"));
    auto studio = studioOf (*registry, "71");
    recorder.take();

    registry->handleAppResume();
    EXPECT_EQ (logCount ("re-detecting devices"), 0) << "a wake without a sleep does nothing";

    // Called twice in a row, yet the log counts below must stay at one per device.
    registry->handleAppSuspend();
    registry->handleAppSuspend(); // a second sleep makes no second suspend
    EXPECT_EQ (logCount ("System_Suspend=1 requested for Mic sn=0000000000001"), 1);
    EXPECT_EQ (logCount ("System_Suspend=1 requested for Mic sn=0000000000002"), 1);
    EXPECT_EQ (logCount ("System_Suspend=1 requested for Studio sn=71"), 1);
    EXPECT_EQ (logCount ("tore down 3 device(s)"), 1);
    // The value has to reach the hardware before the device is closed, so it is read from the
    // simulated Mic, which outlives the driver object.
    EXPECT_EQ (mic1->deviceValue (micSuspendAddress), 1u);
    EXPECT_EQ (mic2->deviceValue (micSuspendAddress), 1u);
    EXPECT_EQ (studio->rows[8], 1u);
    EXPECT_EQ (studio->tickMs, 0);
    EXPECT_TRUE (studio->removedByOwner.load());
    // The test gives up its own reference first. If the weak pointer then still led to an object,
    // the registry or the connection manager would be keeping a closed device alive.
    std::weak_ptr<StudioDouble> dropped = studio;
    studio.reset();
    EXPECT_TRUE (dropped.expired()) << "the registry and the connection manager let go of it";
    // Mics leave one at a time, so there are two Mic lists. The reset comes last, when no device
    // remains.
    EXPECT_EQ (recorder.take(), juce::StringArray ("mics [0000000000002]", "mics []", "studios []", "reset"));
    EXPECT_EQ (registry->getConnectedDeviceCount(), 0);
    EXPECT_TRUE (registry->getConnectionManager().getOpenDevices().empty());
    // All devices are still on the bus, so a rescan running during sleep would show up as new
    // events here.
    test::pumpMessageLoop (50);
    EXPECT_TRUE (recorder.events.isEmpty()) << "nothing is found again while asleep";

    registry->handleAppResume();
    ASSERT_TRUE (waitFor ("mics [0000000000001,0000000000002]"));
    ASSERT_TRUE (waitFor ("studios [71]"));
    EXPECT_EQ (logCount ("re-detecting devices"), 1);
    ASSERT_TRUE (waitFor ("check"));
    const auto events = recorder.take();
    // The first check must come after the list with both Mics; after the first Mic alone it would
    // be too early. The next line searches on from that check and expects no second one.
    EXPECT_GT (events.indexOf ("check"), events.indexOf ("mics [0000000000001,0000000000002]"))
        << "the check waits for everything the rescan brought: " << events.joinIntoString (", ");
    EXPECT_EQ (events.indexOf ("check", false, events.indexOf ("check") + 1), -1) << "checked once";
}

TEST_F (RegistryTest, SleepDuringFirmwareWorkKeepsTheDevicesAndTheResumeRestartsThem)
{
    StudioDouble::deviceRows = { { 8, 0 }, { 12, 0 } };
    start();
    auto mic = micOnBus (bus, "0000000000001");
    plug (studioPid, "71");
    ASSERT_TRUE (waitFor ("mics [0000000000001]"));
    ASSERT_TRUE (waitFor ("studios [71]"));
    auto studio = studioOf (*registry, "71");
    // Any record in this state counts as firmware work, even for a serial that no device has. It
    // is enough to stop the teardown.
    registry->getReadinessRegistry()["X1"].state = ReadinessState::AwaitingConfirm;
    recorder.take();

    registry->handleAppSuspend();
    EXPECT_EQ (logCount ("firmware update in progress, teardown skipped"), 1);
    EXPECT_EQ (logCount ("tore down"), 0);
    EXPECT_TRUE (recorder.take().isEmpty()) << "no device leaves its list";
    // The devices stay listed, yet are still put to sleep: the Mic gets its suspend value, and the
    // Studio gets row 8 set and its tick stopped.
    EXPECT_EQ (mic->deviceValue (micSuspendAddress), 1u);
    EXPECT_EQ (studio->rows[8], 1u);
    EXPECT_EQ (studio->tickMs, 0);
    const auto writesAtSleep = studio->writes.size();

    registry->handleAppResume();
    EXPECT_EQ (studio->rows[8], 0u);
    // The resume starts the tick at 28, not at the 35 the double begins with, which proves that it
    // was started again.
    EXPECT_EQ (studio->tickMs, 28);
    EXPECT_EQ (studio->writes.size(), writesAtSleep + 1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return mic->deviceValue (micSuspendAddress) == 0; }))
        << "the Mic's thread runs again and writes System_Suspend 0";

    // A Studio that already holds 1 is not written at sleep, but stops all the same.
    studio->rows[8] = 1;
    registry->handleAppSuspend();
    EXPECT_EQ (studio->writes.size(), writesAtSleep + 1);
    EXPECT_EQ (studio->tickMs, 0);
}

// With the gate closed, devices pile up as deferred. Once it opens they are filed one per
// message-loop turn, Mic first, then Studio, then Mix, whatever their order of arrival, here Mix,
// Mic, Studio.
TEST_F (RegistryTest, HeldBackDevicesAreFiledOnePerTurnByFamilyThenTheCheckCompletes)
{
    StudioDouble::deviceRows = { { 8, 0 }, { 12, 0 } };
    start();
    auto& readiness = registry->getReadinessRegistry();
    readiness["X1"].state = ReadinessState::AwaitingConfirm; // firmware work elsewhere closes the gate
    plug (mixPid, "11");
    micOnBus (bus, "0000000000001");
    plug (studioPid, "71");
    // Four records are expected: the planted X1 and one for each of the three devices.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return readiness.all().size() == 4; }));
    for (auto serial : { "11", "0000000000001", "71" })
        EXPECT_TRUE (readiness.isInState (serial, ReadinessState::ReadyDeferred)) << serial;
    recorder.take();

    registry->bringUpSettledDevices();
    EXPECT_TRUE (recorder.take().isEmpty()) << "nothing while the gate is closed";

    readiness.remove ("X1");
    registry->bringUpSettledDevices();
    // The first device is filed inside the call, and the rest follow on later turns. The message
    // loop has not run since, so nothing else can have been filed yet.
    EXPECT_EQ (recorder.take(), juce::StringArray ("status 0000000000001 Mic 3")) << "one device per turn";
    EXPECT_TRUE (registry->isSettleDrainRunning());
    registry->bringUpSettledDevices(); // a second pass does not start meanwhile
    ASSERT_TRUE (waitFor ("mixes [11]"));
    ASSERT_TRUE (waitFor ("mics [0000000000001]"));
    // Keeps only statuses and checks, as the lists sent in between do not matter for the order
    // being tested. A check found here would have come too early.
    juce::StringArray filed;
    for (auto& e : recorder.take())
        if (e.startsWith ("status") || e == "check")
            filed.add (e);
    EXPECT_EQ (filed, juce::StringArray ("status 71 Studio 3", "status 11 Mix 3"));
    EXPECT_TRUE (readiness.all().empty());

    // All devices are filed, but the check waits for a closing delay. One millisecond short of it
    // nothing may happen, and the last one completes it.
    clock.advance (WinUsbMultiDeviceConnectionManagement::settleCompletionMs - 1);
    EXPECT_FALSE (recorder.events.contains ("check"));
    clock.advance (1);
    EXPECT_TRUE (recorder.events.contains ("check"));
    EXPECT_FALSE (registry->isSettleDrainRunning());
    EXPECT_FALSE (registry->isSettlePassPending());
}

//==============================================================================
namespace
{
struct DongleLists : IConnectedDongleListChangedListener
{
    void setNewConnectedDongleList (std::map<juce::String, juce::String> links) override { received.push_back (links); }
    std::vector<std::map<juce::String, juce::String>> received;
};
} // namespace

TEST_F (RegistryTest, ALinkedHeadsetIsRecordedUnlessItsSerialOrFirmwareIsNotRightThenAskedForAgain)
{
    start();
    DongleLists lists;
    registry->addConnectedDongleListChangedListener (&lists);
    auto dongle = std::make_shared<DongleDouble> ("51");
    registry->addUsbDevice (dongle);
    recorder.take();
    lists.received.clear();
    // The registry is itself the listener for dongle links. Calling it through that interface lets
    // the test report links at moments of its choosing.
    auto& links = *static_cast<IDongleConnectionStateListener*> (registry.get());

    // While firmware work runs nothing is recorded or scheduled.
    registry->getReadinessRegistry()["X1"].state = ReadinessState::AwaitingConfirm;
    // The link is set and reported, but the open confirmation must keep the registry from
    // recording it, so the lookup below still gives an empty serial.
    dongle->link ("81");
    links.thisDongleHasConnectedToHeadset (dongle.get());
    EXPECT_EQ (registry->getConnectedHeadsetForDongleSN ("51"), "");
    registry->getReadinessRegistry().remove ("X1");

    // Linked without a serial yet: withheld, the batch asked, the dongle asked again 3 s later.
    dongle->link ("");
    links.thisDongleHasConnectedToHeadset (dongle.get());
    EXPECT_EQ (recorder.take(), juce::StringArray ("confirmation needed"));
    EXPECT_EQ (logCount ("dongle: 51 headset withheld: empty headset serial"), 1);
    // Tests the delay from both sides: nothing one millisecond early, and exactly one request when
    // it is reached.
    clock.advance (WinUsbMultiDeviceConnectionManagement::headsetRequeryMs - 1);
    EXPECT_EQ (dongle->rechecks, 0);
    clock.advance (1);
    EXPECT_EQ (dongle->rechecks, 1);
    dongle->linkState = 0;
    links.thisDongleHasConnectedToHeadset (dongle.get()); // not linked: nothing at all
    EXPECT_TRUE (recorder.take().isEmpty());

    // Only the built-in headset image (1.1.1 build 0) or a word not read yet is accepted.
    for (std::uint32_t word : { 0x11010001u, 0x12000000u })
    {
        // 0x11010001 is 1.1.1 build 1 and 0x12000000 is 1.2.0 build 0. The first differs only in
        // the build and the second only in the version, and both have to be withheld.
        dongle->link ("81", word);
        links.thisDongleHasConnectedToHeadset (dongle.get());
        EXPECT_EQ (recorder.take(), juce::StringArray ("confirmation needed"));
        EXPECT_EQ (registry->getConnectedHeadsetForDongleSN ("51"), "81") << "recorded, but not announced";
    }
    EXPECT_EQ (logCount ("dongle: 51 headset withheld: firmware mismatch, sn=81"), 2);
    EXPECT_TRUE (lists.received.empty());
    clock.advance (WinUsbMultiDeviceConnectionManagement::headsetRequeryMs);
    // One request came from the missing serial and two more from the two wrong words, which makes
    // three. Reports close together are not merged into one.
    EXPECT_EQ (dongle->rechecks, 3) << "one re-query for every withheld report";

    dongle->link ("81");
    links.thisDongleHasConnectedToHeadset (dongle.get());
    EXPECT_EQ (recorder.take(), juce::StringArray ("dongle has headset 51"));
    ASSERT_EQ (lists.received.size(), 1u);
    EXPECT_EQ (lists.received[0], (std::map<juce::String, juce::String> { { "51", "81" } }));

    links.thisDongleHeadsetBluetoothModeChanged (dongle.get(), true);
    EXPECT_EQ (recorder.take(), juce::StringArray ("bluetooth 51 on"));

    // Lost and remade.
    dongle->linkState = 0;
    links.thisDongleHasDisconnectedFromHeadset (dongle.get());
    EXPECT_EQ (recorder.take(), juce::StringArray ("dongle lost headset 51", "headsets []"));
    EXPECT_EQ (registry->getConnectedHeadsetForDongleSN ("51"), "");
    // The current link is cleared, but the last headset is remembered, so the dongle can still be
    // matched to the headset it had.
    EXPECT_EQ (registry->lastLinkedHeadsets["51"], "81");
    dongle->link ("81");
    links.thisDongleHasConnectedToHeadset (dongle.get());
    EXPECT_EQ (recorder.take(), juce::StringArray ("dongle has headset 51"));

    // A dongle that is going away itself gets no placeholder, but both lists are sent.
    dongle->probeFailed = true;
    lists.received.clear();
    links.thisDongleHasDisconnectedFromHeadset (dongle.get());
    EXPECT_EQ (recorder.take(), juce::StringArray ("headsets []"));
    EXPECT_EQ (lists.received.size(), 1u);

    // A re-query whose dongle has gone does nothing.
    dongle->probeFailed = false;
    dongle->link ("");
    links.thisDongleHasConnectedToHeadset (dongle.get());
    // Removed while its request is still waiting on the clock. When the delay runs out, the
    // registry must notice that the dongle is gone and not call it.
    registry->removeUsbDevice (dongle);
    const auto before = dongle->rechecks;
    clock.advance (WinUsbMultiDeviceConnectionManagement::headsetRequeryMs);
    EXPECT_EQ (dongle->rechecks, before);
}

// The same headset can be reached through its dongle and over its own cable. The access looks for
// the cable first and uses the dongle otherwise, and a dongle's own serial never counts as a
// headset.
TEST_F (RegistryTest, AHeadsetOnItsCableIsPreferredAndOnlyAHeadsetsOwnSerialFindsItBehindADongle)
{
    start();
    auto& access = *registry->getHeadsetUsbAccess();
    // Unlikely starting values, so that a failed battery query which still wrote its outputs would
    // be noticed.
    int level = -1;
    bool charging = false;
    EXPECT_EQ (access.getHeadsetParameterU ("81", 5), 0u);
    EXPECT_EQ (access.getHeadsetProfileVersionOnDevice ("81"), -1);
    EXPECT_FALSE (access.areHeadsetParametersReadable ("81"));
    EXPECT_FALSE (access.getHeadsetBatteryState ("81", level, charging));

    auto dongle = std::make_shared<DongleDouble> ("51");
    dongle->values[HeadsetAudioParameters (5)] = 33;
    dongle->meters.batteryLevel = 90;
    dongle->meters.charging = true;
    dongle->profileVersion = 7;
    registry->addUsbDevice (dongle);
    dongle->link ("81");
    // The dongle was filed without a link, so the link has to be reported before headset 81 can be
    // found behind it.
    static_cast<IDongleConnectionStateListener&> (*registry).thisDongleHasConnectedToHeadset (dongle.get());

    EXPECT_EQ (access.getHeadsetParameterU ("81", 5), 33u);
    EXPECT_EQ (access.getHeadsetIntParameter ("81", 5), 33);
    EXPECT_EQ (access.getHeadsetProfileVersionOnDevice ("81"), 7);
    EXPECT_FALSE (access.areHeadsetParametersReadable ("81")) << "not before the dongle read the headset";
    EXPECT_FALSE (access.getHeadsetBatteryState ("81", level, charging));
    EXPECT_EQ (level, -1) << "the outputs keep their values";
    // From here on the dongle has read its headset. Until then, its battery data is refused even
    // though meter values are present.
    dongle->parametersRead = true;
    EXPECT_TRUE (access.areHeadsetParametersReadable ("81"));
    ASSERT_TRUE (access.getHeadsetBatteryState ("81", level, charging));
    EXPECT_EQ (level, 90);
    EXPECT_TRUE (charging);
    EXPECT_FALSE (access.areHeadsetParametersReadable ("51")) << "a dongle's serial is no headset's";
    EXPECT_FALSE (access.getHeadsetBatteryState ("51", level, charging));

    // The same headset on its cable is read from there; its version 0 leaves the dongle's.
    auto headset = std::make_shared<HeadsetDouble> ("", "81", nullptr);
    headset->values[HeadsetAudioParameters (5)] = 44;
    // Now 81 is reachable in two ways. The values 44 and 33 differ so that the result shows which
    // one was read.
    registry->addUsbDevice (headset);
    EXPECT_EQ (access.getHeadsetParameterU ("81", 5), 44u);
    // A profile version of 0 on the cable counts as unknown, so the dongle's 7 is used. As soon as
    // the headset reports 9, its own value wins.
    EXPECT_EQ (access.getHeadsetProfileVersionOnDevice ("81"), 7);
    headset->profileVersion = 9;
    EXPECT_EQ (access.getHeadsetProfileVersionOnDevice ("81"), 9);
}
