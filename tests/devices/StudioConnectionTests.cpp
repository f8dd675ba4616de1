/*
 * Drives the device registry from simulated hardware: a Studio or its companion is plugged into a
 * bus, the registry loads it, and the tests look at what reaches the shell, the settings and the
 * log. Two things have to move for work to happen: the message loop, which carries arrivals and
 * departures, and the test clock, which drives the device ticks. Page writes, encoder turns and
 * link polls therefore wait with runTicksUntil, while arrivals and departures need just the
 * message loop.
 */
#include "DeviceTestSupport.h"
#include "StudioTestSupport.h"

#include "common/SettingsFile.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "diagnostics/OlvexLog.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "support/MessageLoop.h"
#include "usb/UsbDeviceFactory.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
/** Turns of the Studio mixer page. */
struct StudioPageTurns : StudioOutgoingEncoderActionManager::EncoderTurnListener
{
    void studioEncoderTurnOccurred (float const& s) override { steps.push_back (s); }
    void studioHPVolumeChangeFromOutsideApp (float const&) override {}
    void updateListeningDeviceSlider (float const&) override {}
    std::vector<float> steps;
};

constexpr const char* serial = "0000000054321";

class StudioThroughTheRegistry : public ::testing::Test, protected test::RegistryOnBus
{
protected:
    void SetUp() override
    {
        OlvexMicStudioUsbDevice::registerWithFactory();
        OlvexStudioCompanionUsbDevice::registerWithFactory();
    }

    // The factory's registrations are static and outlive the test, so both are overwritten with
    // empty constructors. The registry is dropped first, so it is never left running without them.
    void TearDown() override
    {
        registry.reset();
        UsbDeviceFactory::registerConstructor (UsbDeviceId::Studio, {});
        UsbDeviceFactory::registerConstructor (UsbDeviceId::StudioCompanion, {});
    }

    // Values are set on the simulator before it goes on the bus, because loading starts once the
    // Studio appears there. The build is OR-ed into the low bits of the version: 125 gives
    // 0x1203007D, and a build above 0xFFFF would spill into the version part.
    std::shared_ptr<sim::SimStudio> plug (uint32_t build = 125)
    {
        auto options = sim::SimStudio::defaults();
        options.serial = serial;
        options.firmwareVersion = 0x12030000u | build;
        auto studio = std::make_shared<sim::SimStudio> (options);
        studio->setDeviceValue (0x1300, 1);   // suspended
        studio->setDeviceValue (0x1400, 1);   // four link channels
        studio->setDeviceValue (0x409, 7);
        bus.plug (studio);
        return studio;
    }

    /** Runs the message loop and moves the clock a tick at a time until cond holds. */
    bool runTicksUntil (const std::function<bool()>& cond, int maxTicks = 200)
    {
        // With the default of 200 turns the clock moves by at most 200 x 35 = 7000 ms.
        for (int i = 0; i < maxTicks; ++i)
        {
            if (test::runMessageLoopUntil (cond, 10))
                return true;
            clock.advance (35);
        }
        // The condition is tested before each advance, so the last advance needs this extra look
        // or its result would be lost.
        return cond();
    }
};
} // namespace

TEST_F (StudioThroughTheRegistry, APluggedStudioIsLoadedFiledAndDrivenThroughItsInterfaces)
{
    auto studio = plug();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getMicStudioParameterInterfaceForSN (serial) != nullptr; }));
    auto parameters = registry->getMicStudioParameterInterfaceForSN (serial);
    EXPECT_EQ (parameters->getParameterU (MicAudioParameters (17)), 7u) << "loaded before it was listed";
    ASSERT_EQ (shell.studioLists.size(), 1u);
    EXPECT_EQ (shell.studioLists[0], std::vector<juce::String> { serial });

    // The filing's own rows: the suspend flag cleared on the device, the link mode kept.
    ASSERT_TRUE (test::eventually ([&] { return studio->deviceValue (0x1300) == 0u; }));
    // The value 1 that plug() put at 0x1400 has to end up as a true setting without a write to the
    // device. The suspend flag is the opposite case: it is 1 at plug-in and must be written back
    // to 0.
    EXPECT_EQ (studio->setCount (0x1400), 0);
    EXPECT_TRUE (SettingsFile()->getBoolValue ("secondPCisfourChannel", false));
    auto* device = dynamic_cast<OlvexMicStudioUsbDevice*> (parameters.get());
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getOutgoingActions(), &actions);
    EXPECT_TRUE (OlvexLog::logFileAt (0).loadFileAsString().contains (
        juce::String ("OlvexMicStudio sn=") + serial + " connected with System_Suspend=1"));

    // A page write reaches the device on the tick schedule.
    parameters->setParameterF (MicAudioParameters (18), 0.5f);
    ASSERT_TRUE (runTicksUntil ([&] { return studio->deviceFloat (0x209) == 0.5f; }));

    // An encoder turn goes to the Studio mixer page through the router.
    StudioPageTurns page;
    actions.addOutgoingEncoderTurnActionListener (&page, HardwareType::Studio);
    studio->turnEncoder (-2);
    ASSERT_TRUE (runTicksUntil ([&] { return ! page.steps.empty(); }));
    EXPECT_EQ (page.steps, std::vector<float> { -2.0f });
    // The page is local to this test, so the router has to let go of it before it goes out of
    // scope.
    actions.removeOutgoingEncoderTurnActionListener (HardwareType::Studio);

    // The link coordinator finds the Studio's link by serial; starting it polls the link.
    EXPECT_EQ (registry->getStudioDeviceLinkCoordinationForSN (serial), static_cast<IStudioDeviceLinkCoordination*> (device));
    registry->startLinkCoordinationOnThisDevice (serial);
    ASSERT_TRUE (runTicksUntil ([&] { return studio->linkPolls() > 0; }));

    // The test gives up its own reference before the unplug, so the weak pointer expires only if
    // the other holders let go too. The raw device pointer must not be used from here on.
    std::weak_ptr<MicParameterInterface> weak = parameters;
    parameters.reset();
    bus.unplug (studio);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getMicStudioParameterInterfaceForSN (serial) == nullptr; }));
    registry.reset();
    EXPECT_TRUE (weak.expired()) << "nothing holds the Studio after its departure";
}

// One build below plug's default of 125 is enough to hold the Studio back: the shell is asked for
// a confirmation, and the lookup by serial keeps returning null.
TEST_F (StudioThroughTheRegistry, AStudioWithAnotherBuildWaitsAtTheFirmwareGate)
{
    auto studio = plug (124);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return shell.confirmationsNeeded > 0; }));
    EXPECT_EQ (registry->getMicStudioParameterInterfaceForSN (serial), nullptr);
    EXPECT_EQ (studio->chunksReceived(), 0) << "nothing is flashed on the message thread";
}

TEST_F (StudioThroughTheRegistry, TheCompanionIsCountedNeverListed)
{
    auto companion = std::make_shared<sim::SimStudioCompanion> (std::make_shared<sim::SimStudioRelay>(), serial);
    bus.plug (companion);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getConnectedDeviceCount() == 1; }));
    EXPECT_TRUE (shell.studioLists.empty());
    ASSERT_TRUE (runTicksUntil ([&] { return companion->linkPolls() > 0; })) << "it polls the relay by itself";

    bus.unplug (companion);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getConnectedDeviceCount() == 0; }));
}
