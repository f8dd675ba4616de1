// The bass-extension, amplifier-power and personalisation-knob panels of the headphone EQ page.

#include "HeadphoneTestSupport.h"

#include "headphonepages/HeadsetHeadphoneEQAmpPowerPanel.h"
#include "headphonepages/HeadsetHeadphonePersonalizationPanel.h"
#include "headphonepages/MicHeadphoneEQParameterAdapter.h"
#include "headphonepages/SubwooferPanel.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace olvex::test;

namespace
{
// The pixel checks further down look for this colour with a tolerance of 30, so a new accent in
// the look and feel has to be repeated here.
const juce::Colour accent (0xff23bcba);

/** A press and release on the component's centre, as the mouse delivers them. */
void click (juce::Component& c)
{
    // Both events carry the same point, so the release lands where the press did. A JUCE button
    // acts on release by default, so a press alone would select nothing.
    const auto centre = c.getLocalBounds().getCentre();
    c.mouseDown (mouseAt (c, centre, centre));
    c.mouseUp (mouseAt (c, centre, centre));
}

// Keeps each reported amount in order, so a test can check the last value and also that no extra
// report came.
struct AmountListener : SubwooferPanel::Listener
{
    void subWooferAmountChanged (const float& amount) override { amounts.push_back (amount); }
    std::vector<float> amounts;
};
} // namespace

TEST (SubwooferPanel, TheKnobReportsTenthsAndShowsPercent)
{
    // The panel is given the addresses of both objects, so they are declared first and destroyed
    // after it.
    SharedLookAndFeel shared;
    AmountListener listener;
    SubwooferPanel panel (&shared.lnf, &listener);
    panel.setBounds (0, 0, 120, 100);
    EXPECT_EQ (panel.knob->getValueLabel().getText(), "0%");
    EXPECT_EQ (panel.getCaption().getText(), "Subwoofer");
    EXPECT_EQ (panel.getCaption().getBounds(), juce::Rectangle<int> (0, 3, 120, 15));
    // The knob is centred across, (120 - 50) / 2 = 35, and centred down between the caption's
    // bottom at 18 and the panel's at 100: 18 + (82 - 50) / 2 = 34.
    EXPECT_EQ (panel.knob->getBounds(), juce::Rectangle<int> (35, 34, 50, 50));

    // Turned by the wheel, a step of 10 at a time, to 70.
    for (int i = 0; i < 7; ++i)
        panel.knob->mouseWheelMove (mouseAt (*panel.knob, { 25, 25 }), wheel (0.0f, 1.0f));
    // A fatal check, because the amounts below are derived from this value: the listener gets a
    // tenth of it, so 70 is reported as 7.0 while the label shows 70%.
    ASSERT_EQ (panel.knob->getValue(), 70.0);
    EXPECT_EQ (listener.amounts.back(), 7.0f);
    // One report for each wheel step, none from building or laying out the panel.
    EXPECT_EQ (listener.amounts.size(), 7u);
    EXPECT_EQ (panel.knob->getValueLabel().getText(), "70%");

    // The editor's own updates report nothing.
    panel.knob->setValue (30.0, juce::dontSendNotification);
    EXPECT_EQ (listener.amounts.size(), 7u);
    saveSnapshot (renderComponent (panel, 120, 100), "headphonepages_subwoofer");
}

namespace
{
struct AmpPower : ::testing::Test
{
    AmpPower()
    {
        // The members are already built when this body runs, so the panel starts over an adapter
        // that has no mic yet.
        adapter->setMicInterface (mic);
        panel.setBounds (0, 0, 160, 120);
    }

    // Returns the index of the one choice that is on, -1 if none is, and -2 if several are. With 0
    // and 2 on, the result goes from -1 to 0 to -2 and stays there, so a broken radio group fails
    // every comparison with a real index.
    int selected()
    {
        int on = -1;
        for (int i = 0; i < HeadsetHeadphoneEQAmpPowerPanel::numChoices; ++i)
            if (panel.getChoice (i).getToggleState())
                on = on == -1 ? i : -2;
        return on;
    }

    // The order of these members matters: the slot copies the adapter's pointer and the panel is
    // built from the slot and the look and feel, so the panel comes last and is destroyed first.
    SharedLookAndFeel shared;
    std::shared_ptr<RecordingMic> mic = std::make_shared<RecordingMic>();
    std::shared_ptr<MicHeadphoneEQParameterAdapter> adapter = std::make_shared<MicHeadphoneEQParameterAdapter> (HeadphoneEQHost::Mic);
    // The same adapter seen through the interface the panel takes. The other pointer keeps the
    // concrete type, through which the tests attach and detach the mic.
    std::shared_ptr<HeadsetParameterInterface> slot = adapter;
    HeadsetHeadphoneEQAmpPowerPanel panel { slot, &shared.lnf };
};
} // namespace

TEST_F (AmpPower, EachChoiceWritesItsValueToTheMicsRowOne)
{
    EXPECT_EQ (selected(), -1) << "nothing before the first sync";
    // Pairs of button index and device value. The device counts from the second button, so the
    // value is (choice + 3) % 4: choice 0 gives 3 and choice 2 gives 1.
    const std::pair<int, unsigned> clicks[] = { { 0, 3 }, { 1, 0 }, { 2, 1 }, { 3, 2 } };
    for (const auto& [choice, value] : clicks)
    {
        // Emptied for each click, so the next check sees this click's writes alone.
        mic->written.clear();
        click (panel.getChoice (choice));
        // The record holds row numbers, not values. The braces make a list with the one element 1,
        // meaning a single write, to row 1.
        EXPECT_EQ (mic->written, std::vector<unsigned> { 1 }) << "one write for choice " << choice;
        EXPECT_EQ (mic->rows[1], value) << "choice " << choice;
        EXPECT_EQ (selected(), choice);
    }

    // The chosen one again writes again.
    mic->written.clear();
    click (panel.getChoice (3));
    EXPECT_EQ (mic->written, std::vector<unsigned> { 1 });
    // A second click must not switch the choice off, as it would on a plain toggle button, or the
    // group would show nothing.
    EXPECT_EQ (selected(), 3);
}

TEST_F (AmpPower, SyncShowsTheDevicesValueAndWritesNothing)
{
    // The reverse of the click table. Values above 3 have no button of their own and show choice
    // 0, as 3 does, so an unexpected device value still selects exactly one.
    const std::pair<unsigned, int> cases[] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 4, 0 }, { 0xffffffff, 0 } };
    for (const auto& [value, choice] : cases)
    {
        // Set straight in the row, past the mic's write record, so that any entry found there at
        // the end must come from the panel.
        mic->rows[1] = value;
        panel.syncFromDevice();
        EXPECT_EQ (selected(), choice) << "device value " << value;
    }
    EXPECT_TRUE (mic->written.empty());
    EXPECT_EQ (panel.getChoice (1).getButtonText(), "Line Level");
    EXPECT_EQ (panel.getChoice (0).getButtonText(), "In-Ear Monitors");

    // Layout: caption 15 high from y 3; four rows of (120 - 24) / 4 from y 22.
    EXPECT_EQ (panel.getCaption().getBounds(), juce::Rectangle<int> (0, 3, 160, 15));
    // The rows start at 22, 46, 70 and 94, and the last ends at 118, inside the 120 of the panel.
    // Each is 160 - 6 = 154 wide.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.getChoice (i).getBounds(), juce::Rectangle<int> (6, 22 + 24 * i, 154, 24)) << i;

    // The last sync above left choice 0 selected, and the pixel checks depend on that.
    const auto image = renderComponent (panel, 160, 120);
    saveSnapshot (image, "headphonepages_amp_power");
    // The dot of the chosen "In-Ear Monitors": 5 x 5 at (5, y + 3) inside the row.
    EXPECT_TRUE (pixelIs (image, 6 + 7, 22 + 12, accent, 30));
    // The same spot one row lower: 46 is 22 + 24.
    EXPECT_FALSE (pixelIs (image, 6 + 7, 46 + 12, accent, 30)) << "no dot on the others";
}

TEST_F (AmpPower, WithoutADeviceTheChoicesMoveButWriteNothing)
{
    // Takes the mic from the adapter and the adapter from the slot, so no path to a device is
    // left.
    adapter->setMicInterface (nullptr);
    slot.reset();
    click (panel.getChoice (2));
    EXPECT_EQ (selected(), 2);
    panel.syncFromDevice();
    // A missing device must not be read as the value 0, which would move the selection to choice
    // 1.
    EXPECT_EQ (selected(), 2);
    EXPECT_TRUE (mic->written.empty());
}

namespace
{
// Stores the band as an int, so that a report can be compared with a plain pair: low zone is 0,
// high zone is 1.
struct KnobListener : HeadsetHeadphonePersonalizationPanel::Listener
{
    void personalizationKnobChanged (HeadsetHeadphonePersonalizationPanel::Band band, float value) override
    {
        reports.emplace_back ((int) band, value);
    }
    std::vector<std::pair<int, float>> reports;
};

struct Knobs : ::testing::Test
{
    Knobs()
    {
        panel.setBounds (0, 0, 300, 120);
    }

    using Band = HeadsetHeadphonePersonalizationPanel::Band;

    SharedLookAndFeel shared;
    KnobListener listener;
    HeadsetHeadphonePersonalizationPanel panel { &shared.lnf, &listener };
};
} // namespace

TEST_F (Knobs, PersonalisationModeRangesAndTexts)
{
    auto& low = *panel.lowZoneKnob;
    EXPECT_FALSE (low.isEnabled()) << "built disabled";
    EXPECT_EQ (low.getValueLabel().getText(), "0.0");

    // The knob's range ends at 1.5 times the given maximum, so 2.0 gives 0 to 3.
    panel.setSingleKnobPersonalizationMode (Band::lowZone, 2.0f);
    EXPECT_TRUE (low.isEnabled());
    EXPECT_TRUE (low.getValueLabel().isVisible()) << "shown without hovering";
    struct Case
    {
        double value;
        const char* text;
    };
    // Only the two ends have a text. 9.0 is clamped to 3.0 and so reads "Max", and values in
    // between leave the label empty.
    const Case cases[] = { { 0.0, "Off" }, { 3.0, "Max" }, { 1.5, "" }, { 9.0, "Max" }, { 0.25, "" } };
    for (const auto& c : cases)
    {
        low.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (low.getValueLabel().getText(), c.text) << c.value;
    }
    // The value of the last case. It can be held exactly in binary, so comparing for equality is
    // sound.
    EXPECT_EQ (low.getValue(), 0.25);
    EXPECT_TRUE (listener.reports.empty());

    // A small zone maximum (or none) still gives 0 to 0.75.
    for (const auto maximum : { 0.2f, 0.0f, -1.0f })
    {
        // The factor 1.5 would give tops of 0.3, 0 and -1.5 here, the last two leaving nothing to
        // turn. Setting 5.0 shows the real top, since the knob clamps to it.
        panel.setSingleKnobPersonalizationMode (Band::highZone, maximum);
        panel.highZoneKnob->setValue (5.0, juce::dontSendNotification);
        EXPECT_EQ (panel.highZoneKnob->getValue(), 0.75) << maximum;
    }

    // A band outside 0 and 1 is ignored.
    panel.setSingleKnobPersonalizationMode ((Band) 2, 1.0f);
    panel.setSingleKnobDisabled ((Band) -1);
    // Disabling puts a knob to 0, so a call for band -1 that reached this one would show here.
    EXPECT_EQ (panel.highZoneKnob->getValue(), 0.75);
}

TEST_F (Knobs, ANewMaximumClampsTheValueSilently)
{
    auto& low = *panel.lowZoneKnob;
    panel.setSingleKnobPersonalizationMode (Band::lowZone, 3.0f); // 0 to 4.5
    low.setValue (4.0, juce::dontSendNotification);
    panel.setSingleKnobPersonalizationMode (Band::lowZone, 2.0f); // 0 to 3
    // The 4.0 set above lies past the new top of 3 and is pulled down to it. The label follows,
    // though no turn is reported.
    EXPECT_EQ (low.getValue(), 3.0);
    EXPECT_EQ (low.getValueLabel().getText(), "Max");
    EXPECT_TRUE (listener.reports.empty());
}

TEST_F (Knobs, DisablingKeepsTheRangeAndHidesTheValue)
{
    auto& low = *panel.lowZoneKnob;
    panel.setSingleKnobPersonalizationMode (Band::lowZone, 2.0f);
    low.setValue (2.0, juce::dontSendNotification);
    panel.setSingleKnobDisabled (Band::lowZone);
    EXPECT_EQ (low.getValue(), 0.0);
    // The text of a newly built knob, not the "Off" that zero shows in personalisation mode.
    EXPECT_EQ (low.getValueLabel().getText(), "0.0");
    EXPECT_FALSE (low.getValueLabel().isVisible()) << "hidden: the mouse is not over it";
    EXPECT_FALSE (low.isEnabled());
    low.setValue (10.0, juce::dontSendNotification);
    EXPECT_EQ (low.getValue(), 3.0) << "the range of the last personalisation stays";
    EXPECT_TRUE (listener.reports.empty());
}

TEST_F (Knobs, TurningAKnobReportsItsZoneAndValue)
{
    panel.setSingleKnobPersonalizationMode (Band::highZone, 1.0f); // 0 to 1.5
    auto& high = *panel.highZoneKnob;
    for (int i = 0; i < 5; ++i)
        high.mouseWheelMove (mouseAt (high, { 10, 10 }), wheel (0.0f, 1.0f));
    ASSERT_FALSE (listener.reports.empty());
    // Each wheel step adds 0.25, so five make 1.25, still below the top of 1.5 where a further
    // turn would be clamped.
    EXPECT_EQ (listener.reports.back(), std::make_pair (1, 1.25f));
    EXPECT_EQ (listener.reports.size(), 5u);

    // A disabled knob does not turn; without a listener a turn reports nothing.
    panel.lowZoneKnob->mouseWheelMove (mouseAt (*panel.lowZoneKnob, { 10, 10 }), wheel (0.0f, 1.0f));
    EXPECT_EQ (listener.reports.size(), 5u);
    HeadsetHeadphonePersonalizationPanel silent (&shared.lnf, nullptr);
    silent.setSingleKnobPersonalizationMode (Band::lowZone, 1.0f);
    silent.lowZoneKnob->mouseWheelMove (mouseAt (*silent.lowZoneKnob, { 10, 10 }), wheel (0.0f, 1.0f));
    // The knob still moves by one step; a null listener drops the report and not the turn.
    EXPECT_EQ (silent.lowZoneKnob->getValue(), 0.25);
}

TEST_F (Knobs, LayoutFramedAndUnframedWithScreenshots)
{
    EXPECT_TRUE (panel.isFramed());
    EXPECT_TRUE (panel.getCaption().isVisible());
    EXPECT_EQ (panel.getCaption().getText(), "Personalization");
    saveSnapshot (renderComponent (panel, 300, 120), "headphonepages_knobs_disabled_framed");

    panel.setFramed (false);
    panel.setSize (300, 90);
    EXPECT_FALSE (panel.getCaption().isVisible());
    using R = juce::Rectangle<int>;
    // Two columns of 140 between margins of 10: 10 to 150 and 150 to 290. Each 50-wide knob is
    // centred in its column, 10 + 45 = 55 and 150 + 45 = 195.
    EXPECT_EQ (panel.getLowZoneCaption().getBounds(), R (10, 72, 140, 14));
    EXPECT_EQ (panel.getHighZoneCaption().getBounds(), R (150, 72, 140, 14));
    EXPECT_EQ (panel.lowZoneKnob->getBounds(), R (55, 13, 50, 50));
    EXPECT_EQ (panel.highZoneKnob->getBounds(), R (195, 13, 50, 50));
    EXPECT_EQ (panel.getLowZoneCaption().getText(), "Low Zone");
    EXPECT_EQ (panel.getHighZoneCaption().getName(), "High ZoneLabel");

    // Framed at the same size: the caption takes 3 + 15 and the knobs shrink.
    panel.setFramed (true);
    EXPECT_EQ (panel.lowZoneKnob->getWidth(), 50);
    // This is 72 again, as without the frame: the area now starts at 22 but still ends at 86, 4
    // above the bottom.
    EXPECT_EQ (panel.getLowZoneCaption().getY(), 22 + 64 - 14);

    panel.setFramed (false);
    panel.setSingleKnobPersonalizationMode (Band::lowZone, 2.0f);
    // The top of the range, so that the arc is full and the label reads "Max" in the picture.
    panel.lowZoneKnob->setValue (3.0, juce::dontSendNotification);
    panel.setSingleKnobPersonalizationMode (Band::highZone, 1.0f);
    const auto image = renderComponent (panel, 300, 90);
    saveSnapshot (image, "headphonepages_knobs_personalisation_unframed");
    EXPECT_GT (countPixels (image, accent, R (55, 13, 50, 50), 30), 20) << "the low knob's arc and Max";
}
