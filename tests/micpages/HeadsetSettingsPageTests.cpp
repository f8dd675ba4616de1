// The headset's settings page by cable and behind its dongle, with its battery on the test clock.

#include "../headset/HeadsetTestSupport.h"
#include "DeviceLookup.h"
#include "MicPagesTestSupport.h"

#include "micpages/HeadsetBatteryMeter.h"
#include "micpages/HeadsetSettingsContainer.h"
#include "support/MessageLoop.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{
namespace
{
// ---- Headset --------------------------------------------------------------------------------------

/** Takes the test's devices out of the lookup before their rig goes (declared after the rig). */
struct Forget
{
    ~Forget()
    {
        lookup.headsets.clear();
        lookup.dongles.clear();
    }
    DeviceLookup& lookup;
};

/** A dongle filed in the lookup under its own serial, its thread on the clock; taken out of the
    lookup before its rig goes. */
struct DongleInLookup
{
    // The stepper is made from the rig in the initialiser list, which works because the rig is
    // declared before it. The device is opened and makes its first pass before it is filed.
    DongleInLookup (ManualClock& clock, DeviceLookup& l) : stepper (rig.stepper (clock)), lookup (l)
    {
        rig.open();
        // A constructor cannot use ASSERT, so the result is kept for the test to check.
        started = stepper.first();
        lookup.dongles["DG0001"] = rig.device;
    }
    ~DongleInLookup() { lookup.dongles.clear(); }

    /** Runs the dongle's passes up to and through its next probe of the headset link. */
    bool probe()
    {
        // Passes left to the next multiple of the probe interval. With an interval of 10 and 3
        // passes done it is 7; exactly on a multiple it is a full 10, so at least one pass runs.
        const auto toGo = OlvexDongleHidDevice::probeEveryPasses - DongleAccess::passes (*rig.device) % OlvexDongleHidDevice::probeEveryPasses;
        return stepper.passes ((int) toGo, OlvexDongleHidDevice::pollIntervalMs);
    }

    DongleWithHeadset rig;
    PassStepper stepper;
    DeviceLookup& lookup;
    bool started = false;
};

struct HeadsetSettingsPageTest : ::testing::Test
{
    HeadsetSettingsPageTest()
    {
        lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        container.setBounds (0, 0, 1240, 720);
        // The page gets the lookup while it is still empty. Tests file their devices later, and
        // the page finds them there when it needs them.
        container.setUsbDeviceAccess (&lookup);
    }

    HeadsetSettingsComponent& page() { return container.getSettingsComponent(); }
    HeadsetBatteryMeter& meter() { return page().getBatteryMeter(); }
    juce::String serialCaption() { return page().getSerialNumberCaption().getText(); }
    juce::String serialValue() { return page().getSerialNumberValue().getText(); }
    bool dongleRowsShown() { return page().getDongleCaption().isVisible() && page().getDongleValue().isVisible(); }

    ManualClock clock;
    CustomLookAndFeel lookAndFeel;
    DeviceLookup lookup;
    // Declared last, so it is destroyed before the lookup and the look-and-feel it points to.
    HeadsetSettingsContainer container { &lookAndFeel, nullptr };
};

TEST_F (HeadsetSettingsPageTest, ByCableTheSerialStandsAloneAndTheBatteryFollowsTheHeadsetWhileShown)
{
    HeadsetOnCable rig;
    Forget forget { lookup };
    // Set before opening, so that the first pass already reads it.
    rig.headset->headset().setBattery (80, true);
    rig.open();
    auto stepper = rig.stepper (clock);
    ASSERT_TRUE (stepper.first());
    // The lookup shares the device with the rig. The page finds it by this serial number.
    lookup.headsets["HS0001"] = rig.device;

    EXPECT_EQ (container.getName(), "headset settings");
    EXPECT_EQ (page().getDeviceIconButton()->getName(), "headsetIcon");
    EXPECT_FALSE (page().getDongleCaption().isVisible()) << "added hidden";
    container.setActiveHeadsetUINameAndSerialNumber ("HS0001", "Headset");
    container.setVisible (true);
    EXPECT_EQ (serialCaption(), "Serial Number: ");
    EXPECT_EQ (serialValue(), "HS0001");
    EXPECT_FALSE (dongleRowsShown());
    EXPECT_TRUE (meter().isVisible());
    EXPECT_TRUE (page().isBatteryTimerRunning());

    // A tick every 500 ms on the clock feeds the meter.
    EXPECT_EQ (meter().getLevel(), -1);
    // Until the first tick the meter reads -1, even though the device already knows its battery
    // level.
    clock.advance (HeadsetSettingsComponent::batteryIntervalMs);
    EXPECT_EQ (meter().getLevel(), 80);
    EXPECT_TRUE (meter().isCharging());

    rig.headset->headset().setBattery (55, false);
    // This pass also moves the test clock by one poll interval, which is why that time is taken
    // off the wait below.
    ASSERT_TRUE (stepper.pass (OlvexHeadsetHidDevice::pollIntervalMs)) << "the headset's status read";
    ASSERT_EQ (rig.device->getMeterData().batteryLevel, 55);
    // Together with the pass this stops 1 ms short of the tick: the device already has 55 while
    // the meter still shows 80.
    clock.advance (HeadsetSettingsComponent::batteryIntervalMs - OlvexHeadsetHidDevice::pollIntervalMs - 1);
    EXPECT_EQ (meter().getLevel(), 80) << "not before the tick";
    clock.advance (1);
    EXPECT_EQ (meter().getLevel(), 55);
    EXPECT_FALSE (meter().isCharging());
    snapshot (container, 1240, 720, "headset_settings_page_cable");

    // Hidden, the timer stops; shown again it starts over.
    container.setVisible (false);
    EXPECT_FALSE (page().isBatteryTimerRunning());
    // The device goes on reading while the page is hidden. The meter staying at 55 shows that the
    // page's own timer is what stopped.
    rig.headset->headset().setBattery (30, false);
    ASSERT_TRUE (stepper.pass (OlvexHeadsetHidDevice::pollIntervalMs));
    clock.advance (2 * HeadsetSettingsComponent::batteryIntervalMs);
    EXPECT_EQ (meter().getLevel(), 55);
    container.setVisible (true);
    EXPECT_TRUE (page().isBatteryTimerRunning());
    // The timer starts afresh on showing, so a full interval must pass before the new level
    // appears.
    clock.advance (HeadsetSettingsComponent::batteryIntervalMs);
    EXPECT_EQ (meter().getLevel(), 30);

    // Gone: the rows stay, each tick hides the meter.
    lookup.headsets.clear();
    // The tick looks the headset up again, so it notices that the device is gone.
    clock.advance (HeadsetSettingsComponent::batteryIntervalMs);
    EXPECT_FALSE (meter().isVisible());
    EXPECT_EQ (serialValue(), "HS0001");
    container.setVisible (false);
}

TEST_F (HeadsetSettingsPageTest, BehindItsDongleBothSerialsShowAndADongleAloneShowsNotConnected)
{
    DongleInLookup dongle { clock, lookup };
    ASSERT_TRUE (dongle.started);
    auto& rig = dongle.rig;
    auto& stepper = dongle.stepper;

    // The bar shows a dongle without its headset under the dongle's serial and no name.
    container.setActiveHeadsetUINameAndSerialNumber ("DG0001", {});
    container.setVisible (true);
    EXPECT_EQ (serialCaption(), "Headset Serial Number:");
    EXPECT_EQ (serialValue(), "Not Connected");
    EXPECT_TRUE (dongleRowsShown());
    EXPECT_EQ (page().getDongleCaption().getText(), "Wireless Dongle Serial Number:");
    EXPECT_EQ (page().getDongleValue().getText(), "DG0001");
    EXPECT_FALSE (meter().isVisible()) << "the dongle's own entry has no headset to read";
    // A tick must not bring the meter back for an entry that has no headset.
    clock.advance (HeadsetSettingsComponent::batteryIntervalMs);
    EXPECT_FALSE (meter().isVisible());
    snapshot (container, 1240, 720, "headset_settings_page_dongle_alone");
    container.setVisible (false);

    // The headset links: its own entry reads through the dongle.
    rig.dongle->headset().setBattery (64, false);
    rig.dongle->setLink (sim::SimDongle::Link::linked);
    // The first probe finds the link and with it the headset's serial number. The status itself
    // takes the second probe and one more pass.
    ASSERT_TRUE (dongle.probe());
    ASSERT_EQ (rig.device->getHeadsetSNForDongleDevice(), "HS0001");
    ASSERT_TRUE (dongle.probe()) << "linked: the headset's status is read from now on";
    ASSERT_TRUE (stepper.pass (OlvexDongleHidDevice::pollIntervalMs));
    ASSERT_EQ (rig.device->getMeterData().batteryLevel, 64);

    // No headset is filed under this serial. The page reaches it through the dongle that reports
    // it.
    container.setActiveHeadsetUINameAndSerialNumber ("HS0001", "Headset");
    container.setVisible (true);
    EXPECT_EQ (serialCaption(), "Headset Serial Number:");
    EXPECT_EQ (serialValue(), "HS0001");
    EXPECT_TRUE (dongleRowsShown());
    EXPECT_EQ (page().getDongleValue().getText(), "DG0001");
    EXPECT_TRUE (meter().isVisible());
    clock.advance (HeadsetSettingsComponent::batteryIntervalMs);
    EXPECT_EQ (meter().getLevel(), 64);
    snapshot (container, 1240, 720, "headset_settings_page_dongle");

    // Without a headset the rows keep what they showed.
    container.setActiveHeadsetUINameAndSerialNumber ("HS0009", "Unknown");
    EXPECT_EQ (serialCaption(), "Headset Serial Number:");
    EXPECT_TRUE (dongleRowsShown());
    container.setVisible (false);
}

TEST_F (HeadsetSettingsPageTest, ADongleAloneNamesNoHeadsetAndOffersNoRenameUntilItsHeadsetLinks)
{
    DongleInLookup dongle { clock, lookup };
    ASSERT_TRUE (dongle.started);
    // Reads the label anew on each call, because the text changes when the headset links.
    const auto name = [&] { return page().getDeviceNameLabel().getText(); };

    container.setActiveHeadsetUINameAndSerialNumber ("DG0001", {});
    container.setVisible (true);
    EXPECT_EQ (name(), "Not Connected") << "as the serial row says, not an empty name";
    EXPECT_EQ (serialValue(), "Not Connected");
    EXPECT_FALSE (page().getEditNameButton().isVisible()) << "no headset to rename";
    // Hidden here so that the later showing is a real change of visibility.
    container.setVisible (false);

    dongle.rig.dongle->setLink (sim::SimDongle::Link::linked);
    ASSERT_TRUE (dongle.probe());
    ASSERT_EQ (dongle.rig.device->getHeadsetSNForDongleDevice(), "HS0001");
    // The page changes when it is given the headset's own serial and name. The link alone is not
    // what is checked here.
    container.setActiveHeadsetUINameAndSerialNumber ("HS0001", "Headset");
    container.setVisible (true);
    EXPECT_EQ (name(), "Headset");
    EXPECT_TRUE (page().getEditNameButton().isVisible());
    container.setVisible (false);
}

TEST_F (HeadsetSettingsPageTest, TheLayoutFollowsTheWidth)
{
    DongleInLookup dongle { clock, lookup };
    ASSERT_TRUE (dongle.started);
    // With the dongle's serial all three rows are in use. The page is not shown, as resizing alone
    // lays it out.
    container.setActiveHeadsetUINameAndSerialNumber ("DG0001", {});

    // The height stays at 720, so the sizes below must follow from the width alone.
    for (int w : { 1240, 1000 })
    {
        SCOPED_TRACE (w);
        container.setSize (w, 720);
        const float s = (float) w / 26.0f + 0.5f;
        const float I = (float) w * 0.75f * 4.0f / (9.25f * 5.0f);
        const float r = I / 5.0f;
        const float H = 1.7f * s + s / 3.0f;
        const int grow = (int) (r / 2.0f);
        EXPECT_EQ (page().getHeaderLabel().getBounds(), juce::Rectangle<int> (0, 0, w, (int) s));
        EXPECT_EQ (page().getDeviceNameCaption().getPosition(), juce::Point<int> ((int) (H + 1.25f * I), (int) (H + 0.25f * I)));

        auto& heading = page().getDeviceInfoHeading();
        // At 1240 this is (138, 210), and x0 below becomes 1.02 * 138, cut to 140.
        EXPECT_EQ (heading.getPosition(), juce::Point<int> ((int) (H + 0.5f * I), (int) (H + I + I / 2.5f)));
        const int x0 = (int) (1.02f * (float) heading.getX());
        // Serial, dongle and version rows, one row high each, grown half a row up and down and
        // spaced so that the grown rows only touch.
        int y = heading.getBottom() + grow;
        const juce::Component* above = nullptr;
        for (auto* caption : { &page().getSerialNumberCaption(), &page().getDongleCaption(), &page().getAppVersionCaption() })
        {
            // Taking the growth off again gives the plain row, whose top left corner is what the
            // layout computes.
            EXPECT_EQ (caption->getBounds().reduced (0, grow).getTopLeft(), juce::Point<int> (x0, y)) << caption->getName();
            if (above != nullptr)
            {
                // Rectangles that merely share an edge do not intersect in JUCE, so touching rows
                // pass.
                EXPECT_FALSE (caption->getBounds().intersects (above->getBounds())) << caption->getName();
            }
            above = caption;
            // At 1240 a row is 16 high and grows by 8 on both sides, so the step is 32, exactly
            // the grown height.
            y += (int) r + 2 * grow;
        }
        // The values share one column, placed to the right of the edit button or of the longest
        // caption plus one row height, whichever reaches further.
        const int valueX = juce::jmax (page().getEditNameButton().getRight(),
                                       x0 + page().getStringWidth ("Wireless Dongle Serial Number:") + (int) r);
        EXPECT_EQ (page().getDongleValue().getX(), valueX);
        EXPECT_EQ (page().getSerialNumberValue().getX(), valueX);

        const auto version = page().getAppVersionValue().getBounds().reduced (0, grow);
        EXPECT_EQ (page().getLegalButton().getPosition(), juce::Point<int> (heading.getRight() + (int) (4.0f * I), version.getY()));
        EXPECT_EQ (page().getLegalButton().getHeight(), (int) (1.5f * r));
        // The meter lines up with the captions' text, not their edge, hence the left border. At
        // 1240 it is 128 by 35 and starts 28 below the version row.
        EXPECT_EQ (meter().getBounds(), juce::Rectangle<int> (x0 + page().getSerialNumberCaption().getBorderSize().getLeft(),
                                                              version.getBottom() + (int) (1.75f * r), (int) (8.0f * r), (int) (2.2f * r)));
        EXPECT_EQ (page().getDongleCaption().getFont().getHeight(), page().getSerialNumberCaption().getFont().getHeight());
    }
}
} // namespace
} // namespace olvex::test
