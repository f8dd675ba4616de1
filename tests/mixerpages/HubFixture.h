// The device hub over the real plug-in in the simulated audio server, as the pages' controls reach
// it, with the application's look and feel.
#pragma once

#include "../systemaudio/DeviceHubTestSupport.h"
#include "support/ComponentImages.h"
#include "support/MessageLoop.h"

#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{

class PagesOverTheHub : public DeviceHubTest
{
protected:
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        look.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        ASSERT_TRUE (initializeHub());
        OlvexDeviceHub::useForControls (hub.get());
    }
    void TearDown() override
    {
        OlvexDeviceHub::useForControls (nullptr);
        DeviceHubTest::TearDown();
    }

    void mode (OlvexDriverEventManager::VirtualDeviceMode m)
    {
        ASSERT_EQ (hub->setVirtualDeviceMode (m), 0);
        settle();
        // The pages list the devices, which names them.
        MacAudioDeviceDiscovery discovery;
        discovery.getListOfCaptureDevices();
        discovery.getListOfRenderDevices();
    }

    CustomLookAndFeel look;
};

} // namespace olvex::test
