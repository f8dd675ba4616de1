/*
 * Checks how DeviceReadinessRegistry creates entries through operator[], summarises them and
 * decides whether an update is active. Progress pulses are reached through static functions,
 * without a registry object, yet remove() clears the pulse of its serial too.
 */
#include "support/ManualClock.h"
#include "usb/DeviceReadinessRegistry.h"

#include <gtest/gtest.h>

TEST (ReadinessRegistry, SummaryRecordsAndPulses)
{
    // Pulses are stamped from this clock, so the exact time can be compared.
    olvex::test::ManualClock clock;
    DeviceReadinessRegistry registry;
    EXPECT_EQ (registry.debugStateSummary(), "empty");
    EXPECT_FALSE (registry.anyUpdateActive());

    // B2 is added first but the summary lists A1 first: its order follows the serial, not
    // insertion.
    registry["B2"].state = ReadinessState::ReadyDeferred;
    registry["A1"].state = ReadinessState::Updating;
    EXPECT_EQ (registry.debugStateSummary(), "A1=Updating B2=ReadyDeferred");
    EXPECT_TRUE (registry.anyUpdateActive());

    registry.setDevice ("C3", std::make_shared<OlvexUsbDevice> ("C3", UsbDeviceId::Mix, "p", nullptr));
    EXPECT_EQ (registry.find ("C3"), nullptr) << "setDevice creates nothing";

    DeviceReadinessRegistry::noteFirmwareProgress ("A1");
    juce::int64 pulse = 0;
    ASSERT_TRUE (DeviceReadinessRegistry::lastProgressPulse ("A1", pulse));
    EXPECT_EQ (pulse, clock.nowMs());
    registry.remove ("A1");
    EXPECT_FALSE (DeviceReadinessRegistry::lastProgressPulse ("A1", pulse));
    EXPECT_FALSE (registry.anyUpdateActive()) << "ReadyDeferred does not close the gate";

    registry["D4"].state = ReadinessState::Ready;
    registry.remove ("B2");
    EXPECT_EQ (registry.debugStateSummary(), "D4=Ready");
    EXPECT_EQ (DeviceReadinessRegistry::familyWord (HardwareType::MixScreen), "Mix Screen");
    EXPECT_EQ (DeviceReadinessRegistry::familyWord (HardwareType::None), "Device");
}
