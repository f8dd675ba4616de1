// The per-device driver modes over a device hub of the test's own, the real plug-in behind it, and a
// recording wrapper side.
#pragma once

#include "DeviceHubTestSupport.h"
#include "RecordingWrapperHub.h"
#include "support/MessageLoop.h"

#include "registry/CurrentMixingDevice.h"
#include "systemaudio/MacDriverSettings.h"

#include <atomic>
#include <thread>

namespace olvex::test
{

class DriverModesTest : public DeviceHubTest
{
protected:
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        ASSERT_TRUE (initializeHub());
        MacDriverSettingsTestAccess::reset();
        MacDriverSettings::useHubs (hub.get(), &wrappers);
    }

    void TearDown() override
    {
        settle();
        MacDriverSettings::useHubs (nullptr, nullptr);
        MacDriverSettingsTestAccess::reset();
        DeviceHubTest::TearDown();
    }

    /** The mode the plug-in last took ('ovmm' answers no reads): the hub records a mode only once
        the plug-in accepted it. */
    std::string pluginMode() const { return OlvexDriverEventManager::modeName (hub->getCurrentMode()); }

    static std::pair<HardwareType, juce::String> record() { return { gCurrentMixerHardwareType, gCurrentMixerDeviceSN }; }

    /** Runs fn on a thread of its own while this (message) thread serves the main queue. */
    static bool offMainThread (std::function<bool()> fn)
    {
        std::atomic<bool> done { false };
        bool result = false;
        std::thread worker ([&] {
            result = fn();
            done = true;
        });
        EXPECT_TRUE (runMessageLoopUntil ([&] { return done.load(); })) << "the call off the main thread never returned";
        worker.join();
        return result;
    }

    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles = std::make_shared<ThesyconDllAndDeviceHandleManagement>();
    MacDriverSettings settings { handles };
    RecordingWrapperHub wrappers;
};

} // namespace olvex::test
