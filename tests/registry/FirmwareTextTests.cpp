// The firmware text the registry reports for each family (the "added" line, which the crash
// reports' device record shares, and the connected-device summary), with every family's real
// device object on the simulated bus.
#include "EveryFamily.h"
#include "diagnostics/LogLines.h"
#include "registry/WinUsbMultiDeviceConnectionManagement.h"
#include "sim/headset/SimHeadset.h"
#include "sim/mic/SimMic.h"
#include "sim/mic/SimStudio.h"
#include "sim/mix/SimMix.h"
#include "sim/usb/SimUsbBus.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace olvex;

namespace
{
struct Family
{
    const char* model;
    const char* serial;
    const char* firmware;
    std::function<std::shared_ptr<sim::SimUsbDevice>()> make;
};

std::shared_ptr<sim::SimUsbDevice> mix (const char* serial, bool screen)
{
    sim::SimMix::Options o;
    o.serial = serial;
    o.screen = screen;
    return std::make_shared<sim::SimMix> (o);
}

/** In the summary's order: Mics, Studios, Mixes, the Mix Screen, headsets, dongles. */
const std::vector<Family>& families()
{
    static const std::vector<Family> table {
        { "OlvexMic_WinUsb", "0000000000011", "1.1.2 BUILD 199",
          [] {
              sim::SimMic::Options o;
              o.serial = "0000000000011";
              return std::make_shared<sim::SimMic> (o);
          } },
        { "OlvexMicStudio", "0000000000041", "1.2.3 BUILD 125",
          [] {
              auto o = sim::SimStudio::defaults();
              o.serial = "0000000000041";
              return std::make_shared<sim::SimStudio> (o);
          } },
        { "OlvexMix_WinUsb", "0000000000021", "1.2.5 BUILD 84", [] { return mix ("0000000000021", false); } },
        { "OlvexMixScreen_WinUsb", "0000000000031", "1.2.5 BUILD 84", [] { return mix ("0000000000031", true); } },
        { "OlvexHeadset_Hid", "1001", "1.1.1 BUILD 0",
          [] { return std::make_shared<sim::SimHeadset> (sim::SimHeadset::Options { "1001", {} }); } },
        { "OlvexDongle_Hid", "2001", "1.1.0 BUILD 2",
          [] {
              sim::SimDongle::Options o;
              o.usbSerial = "2001";
              o.firmwareVersion = 0x11000002u; // the built-in image's: filed without a firmware offer
              return std::make_shared<sim::SimDongle> (o);
          } },
    };
    return table;
}
} // namespace

TEST (FirmwareText, EveryFamilyIsReportedWithItsOwnFirmwareText)
{
    test::LogSession log;
    test::EveryFamilyConstructors constructors;
    test::ManualClock clock;
    sim::SimUsbBus bus;
    auto registry = std::make_unique<WinUsbMultiDeviceConnectionManagement> (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    juce::StringArray added, summary;
    for (const auto& family : families())
    {
        bus.plug (family.make());
        added.add (juce::String ("added ") + family.model + " sn=" + family.serial + " fw=" + family.firmware);
        summary.add (juce::String (family.model) + " sn=" + family.serial + " fw=" + family.firmware);
    }

    // Filing waits on the test clock here and there (bring-up, first polls).
    const auto filed = test::runMessageLoopUntil (
        [&] {
            if (clock.waitingThreads() > 0)
                clock.advance (50);
            return registry->getConnectedDeviceCount() == added.size();
        },
        20000);
    ASSERT_TRUE (filed) << test::logLines ("device").joinIntoString ("\n");

    auto lines = test::logLines ("device");
    for (const auto& line : added)
        EXPECT_TRUE (lines.contains (line)) << line << "\nin\n" << lines.joinIntoString ("\n");
    EXPECT_EQ (registry->getConnectedDeviceSummary(), summary.joinIntoString ("; "));
}
