/*
 * Builds the main component from the profile parts, plugs a simulated microphone into a simulated
 * USB bus, and checks that it appears by name in the button bar and as a panel in the profiles
 * drawer. Both arrive through the message loop, so the test waits for them before using them.
 */
#include "devices/OlvexMicWinUsbDevice.h"
#include "diagnostics/OlvexLog.h"
#include "profiles/MultiDeviceProfileContainer.h"
#include "profiles/MultiDeviceProfileManagement.h"
#include "profiles/MultiDeviceProfilesComponent.h"
#include "profiles/ProfilesMainComponentParts.h"
#include "shell/IMainWindowVisibility.h"
#include "shell/MainComponent.h"
#include "sim/mic/SimMic.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
struct Window : IMainWindowVisibility
{
    void setVisibility (bool const&) override {}
    bool getMininimizedToTray() override { return true; }
};

/** The main component over the profiles floor's parts, with a simulated Mic on the bus. */
class MainComponentPartsTest : public ::testing::Test
{
protected:
    void SetUp() override { OlvexLog::start(); }
    void TearDown() override
    {
        // The component goes first, while the window and parts it was given still exist. The log
        // closes last, so the steps before it can still write to it.
        main.reset();
        sim::withdrawAllDeviceConstructors();
        OlvexLog::shutdown();
    }

    sim::SimUsbBus bus;
    test::ManualClock clock;
    Window window;
    ProfilesMainComponentParts parts;
    std::unique_ptr<MainComponent> main;
};
} // namespace

TEST_F (MainComponentPartsTest, AMicNamedByItsHandlerReachesTheBarAndTheProfilesDrawer)
{
    main = std::make_unique<MainComponent> (&window, parts);
    main->setSize (1400, 750);
    auto* drawer = dynamic_cast<MultiDeviceProfileContainer*> (&main->getProfilesDrawer()->getPanel());
    // The cast gives null if the parts supplied some other panel for the drawer, and the lines
    // below dereference it.
    ASSERT_NE (drawer, nullptr);
    EXPECT_EQ (drawer->getParentComponent(), main->getPageArea());
    EXPECT_NE (main->getHotkeyAssignments(), nullptr);

    sim::SimMic::Options mic;
    mic.serial = "0000000012345";
    bus.plug (std::make_shared<sim::SimMic> (mic));
    auto& profiles = drawer->getManagement().getProfilesComponent();
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return main->getButtonBar()->findControl ("0000000012345") != nullptr; }));
    EXPECT_EQ (main->getButtonBar()->findControl ("0000000012345")->getHWDisplayName(), "OLVEX Mic");
    // Waited for separately, since a control in the bar does not prove that the drawer has its
    // panel yet.
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return ! profiles.getDevicePanels().empty(); }));

    // A click on one of its profiles opens the Mic's page in the bar.
    main->requestPageNavigationForProfileClick ("0000000012345", HardwareType::Mic);
    EXPECT_EQ (main->getButtonBar()->getSelectedSerialNumber(), "0000000012345");
    test::saveSnapshot (test::renderComponent (*main, 1400, 750), "main_component_profiles");
}
