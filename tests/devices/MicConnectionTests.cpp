/*
 * Plugs simulated Mics into a simulated USB bus and follows them through the device registry, from
 * the first listing by serial to the release after unplugging. The fixture registers the Mic
 * constructor before a test plugs anything; the registry then offers a parameter interface, and
 * what a test sets on it shows up as values at device addresses. Listing, writes and change
 * notices arrive later than the call that causes them, so the tests pump the message loop until
 * the expected state appears.
 */
#include "DeviceTestSupport.h"

#include "devices/MicTreeAndParameterManagement.h"
#include "devices/StudioOutgoingEncoderActionManager.h"
#include "diagnostics/OlvexLog.h"
#include "parameters/ParameterTestSupport.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"
#include "sim/usb/SimUsbBus.h"

#include <gtest/gtest.h>

#include <bit>

using namespace olvex;

namespace
{
class MicThroughTheRegistry : public ::testing::Test, protected test::RegistryOnBus
{
protected:
    void SetUp() override { OlvexMicWinUsbDevice::registerWithFactory(); }

    void TearDown() override
    {
        // The registry goes first, so it is gone before the constructors it could ask for are
        // withdrawn.
        registry.reset();
        sim::withdrawAllDeviceConstructors();
    }

    // A non-zero updateRequest makes the Mic ask for firmware. The returned pointer lets the test
    // go on steering the Mic after plugging it.
    std::shared_ptr<sim::SimMic> plug (const std::string& serial, uint32_t updateRequest = 0)
    {
        sim::SimMic::Options options;
        options.serial = serial;
        options.updateRequest = updateRequest;
        auto mic = std::make_shared<sim::SimMic> (options);
        bus.plug (mic);
        return mic;
    }

    bool listed (const juce::String& serial)
    {
        return test::runMessageLoopUntil ([&] { return registry->getMicParameterInterfaceForSN (serial) != nullptr; });
    }
};
} // namespace

TEST_F (MicThroughTheRegistry, PageWritesAndDeviceChangesTravelThroughTheInterface)
{
    auto mic = plug ("0000000012345");
    // Row 17 lives at address 0x409. The value is set before the wait, so the 7 checked below has
    // to come from the load.
    mic->setDeviceValue (0x409, 7);
    ASSERT_TRUE (listed ("0000000012345"));
    auto parameters = registry->getMicParameterInterfaceForSN ("0000000012345");
    EXPECT_EQ (parameters->getParameterU (MicAudioParameters (17)), 7u) << "loaded before it was listed";
    ASSERT_EQ (shell.micLists.size(), 1u);

    test::VolatileListener listener;
    parameters->addListener (&listener);
    parameters->setParameterF (MicAudioParameters (18), 0.5f);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return mic->deviceFloat (0x209) == 0.5f; }));

    mic->setDeviceFloat (0x400, 0.25f);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return listener.calls.load() > 0; }));
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (parameters->getParameterF (MicAudioParameters::HeadphoneLevel), 0.25f);
    parameters->removeListener();

    std::weak_ptr<MicParameterInterface> weak = parameters;
    // The test's own pointer has to go too, or weak could not expire whatever the registry does.
    parameters.reset();
    bus.unplug (mic);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return registry->getMicParameterInterfaceForSN ("0000000012345") == nullptr; }));
    registry.reset();
    EXPECT_TRUE (weak.expired()) << "nothing holds the Mic after its departure";
}

TEST_F (MicThroughTheRegistry, ProfileReachesAMicThePageDoesNotShow)
{
    auto mic = plug ("0000000012345");
    ASSERT_TRUE (listed ("0000000012345"));

    // The page's own slot shows nothing; the profile is for a Mic found by serial.
    std::shared_ptr<MicParameterInterface> pageSlot;
    auto pageModel = std::make_shared<MicTreeData> (HardwareType::Mic);
    MicTreeAndParameterManagement pagePusher (pageSlot, pageModel);

    auto model = std::make_shared<MicTreeData> (HardwareType::Mic);
    // The tree takes raw 32-bit words, so a float goes in as its bits: 0.75f becomes 0x3F400000.
    // The integer for 0x901 goes in unchanged.
    test::MicTreeDataAccess::setBoundWord (*model, 0x701, std::bit_cast<ParameterWord> (0.75f));
    test::MicTreeDataAccess::setBoundWord (*model, 0x901, 0x123456);
    auto device = registry->getMicParameterInterfaceForSN ("0000000012345");
    device->setMicTreeData (model);
    {
        // The checks below run after this pusher is destroyed, so the update must not depend on it
        // staying alive.
        MicTreeAndParameterManagement temporary (device, model);
        temporary.updateFromProfileTree();
    }
    pagePusher.updateFromProfileTree();   // empty slot: sends nothing

    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return mic->deviceValue (0x901) == 0x123456u; }));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return mic->deviceFloat (0x701) == 0.75f; }));
}

TEST_F (MicThroughTheRegistry, MicAskingForItsImageWaitsAtTheFirmwareGate)
{
    auto mic = plug ("0000000012346", 1);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return shell.confirmationsNeeded > 0; }));
    EXPECT_EQ (registry->getMicParameterInterfaceForSN ("0000000012346"), nullptr);
    EXPECT_EQ (mic->chunksReceived(), 0) << "nothing is flashed on the message thread";
    EXPECT_TRUE (registry->isFirmwareUpdateInProgress());
}
