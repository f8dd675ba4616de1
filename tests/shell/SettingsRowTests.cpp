// Settings rows: the toggle row with its change lock, the titled group, and the slider rows with
// their duration text and brightness sources.

#include "SettingsTestSupport.h"
#include "ShellTestSupport.h"

#include "shell/SettingsSliderBase.h"
#include "shell/SettingsSliderComponent.h"
#include "shell/SettingsToggleComponentGroup.h"
#include "support/ComponentImages.h"
#include "ui/CustomLookAndFeel.h"

namespace olvex::test
{
namespace
{

// Turns each report into one line, such as "3 on slider": the id as a number, the state, and the
// control it came from. One sliderToggled() serves rows and groups alike, so a test can hand the
// same listener to either.
struct RecordingRowListener : SettingsToggleComponent::Listener, SettingsToggleComponentGroup::Listener
{
    void sliderToggled (bool isOn, SystemToggles id, juce::Slider* slider) override
    {
        // A null slider is how a button click is told from a slider move.
        calls.push_back (std::to_string ((int) id) + (isOn ? " on" : " off") + (slider != nullptr ? " slider" : " button"));
    }
    void settingsButtonClicked (SystemSettingsButtonType) override { calls.push_back ("button row"); }
    Lines calls;
};

struct RowTest : ::testing::Test
{
    RowTest() { lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme()); }

    void click (juce::Button& b)
    {
        // triggerClick() just posts the click, so the message queue has to run before the listener
        // hears of it.
        b.triggerClick();
        flushMessages();
    }

    // The change lock runs on this time, so it ends when a test advances the clock.
    ManualClock clock;
    CustomLookAndFeel lookAndFeel;
    RecordingRowListener listener;
};

TEST_F (RowTest, ButtonClicksReportAtOnceWithoutASliderEvenWhileTheSliderIsLocked)
{
    // The last three arguments are the initial state, the indented style and the change lock.
    SettingsToggleComponent row (&listener, &lookAndFeel, "Row", SystemToggles::openToMenuBar, true, false, true);
    EXPECT_EQ (row.getSlider().getValue(), 1.0) << "the initial state seeds the slider";
    EXPECT_FALSE (row.getToggleButton().getToggleState()) << "the button shows off until the page shows a state";

    row.getSlider().setValue (0.0, juce::sendNotificationSync);   // takes the lock
    click (row.getToggleButton());
    click (row.getToggleButton());
    // The slider started at 1, so moving it to 0 was a real change. The button started off, so two
    // clicks give on and then off, both while the lock was held.
    EXPECT_EQ (listener.calls, (Lines { "1 off slider", "1 on button", "1 off button" }));
}

TEST_F (RowTest, SliderChangesWithinFiveSecondsOfAReportedOneAreUndoneSilently)
{
    SettingsToggleComponent locked (&listener, &lookAndFeel, "Locked", SystemToggles::openBeta, false, false, true);
    auto& slider = locked.getSlider();
    slider.setValue (1.0, juce::sendNotificationSync);
    // Comes while the first change holds the lock, so the slider returns to 1 and the listener is
    // not told.
    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (slider.getValue(), 1.0) << "put back";
    clock.advance (SettingsToggleComponent::changeLockMs - 1);
    // An undone attempt does not renew the lock: this one, 1 ms before the end, still lets it run
    // out on time.
    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (slider.getValue(), 1.0);
    clock.advance (1);
    EXPECT_TRUE (locked.areChangesAllowed());
    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (listener.calls, (Lines { "3 on slider", "3 off slider" }));

    listener.calls.clear();
    // With the lock off, two opposite moves at the same clock time both get through.
    SettingsToggleComponent free (&listener, &lookAndFeel, "Free", SystemToggles::closedBeta, false, false, false);
    free.getSlider().setValue (1.0, juce::sendNotificationSync);
    free.getSlider().setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (listener.calls, (Lines { "4 on slider", "4 off slider" }));
}

TEST_F (RowTest, ShowingAStoredStateTellsNoOne)
{
    SettingsToggleComponentGroup group (&lookAndFeel, "GROUP", &listener, false);
    group.setLookAndFeel (&lookAndFeel);
    group.addToggleItem ("First", SystemToggles::bootOnStartup, false, true);
    group.addToggleItem ("Second", SystemToggles::openBeta, false, true);
    // The result tells whether the group has a row with that id. There is none for closedBeta, so
    // that call returns false.
    EXPECT_TRUE (group.showToggleState (SystemToggles::openBeta, true));
    EXPECT_FALSE (group.showToggleState (SystemToggles::closedBeta, true));
    auto* row = group.findToggleItem (SystemToggles::openBeta);
    EXPECT_EQ (row->getSlider().getValue(), 1.0);
    EXPECT_TRUE (row->getToggleButton().getToggleState());
    // A lock taken here would undo the user's first slider move after the stored settings were
    // loaded.
    EXPECT_TRUE (row->areChangesAllowed()) << "no lock was taken";
    EXPECT_TRUE (listener.calls.empty());
    group.setLookAndFeel (nullptr);
}

TEST_F (RowTest, RowsAreIndentedByStyleAndGiveTheButtonItsPlace)
{
    // Width 1040: unit 40.5, text height 20.25.
    struct Case { bool inset; int labelX; juce::Colour track; };
    // A plain row's label starts at 42, which is 1.05 units of 40.5 cut to whole pixels. The inset
    // style moves it to 117 and gives the slider a darker track.
    for (auto c : { Case { false, 42, juce::Colour (0xff1e1d1f) }, Case { true, 117, juce::Colour (0xff0e0e11) } })
    {
        SettingsToggleComponent row (&listener, &lookAndFeel, "Open OLVEX App to macOS Menu Bar", SystemToggles::openToMenuBar, false, c.inset, false);
        row.setBounds (0, 0, 1040, 46);
        EXPECT_EQ (row.getLabel().getX(), c.labelX);
        EXPECT_EQ (row.getLabel().getY(), 2);
        EXPECT_EQ (row.getLabel().getHeight(), 26);
        // The label gets a tenth more than its text needs; the tolerance of 1 covers the rounding
        // to whole pixels.
        EXPECT_NEAR (row.getLabel().getWidth(), 1.1 * row.getStringWidth (row.getLabel().getText()), 1.0);
        EXPECT_EQ (row.getToggleButton().getBounds(), juce::Rectangle<int> (619, 1, 52, 22));
        EXPECT_TRUE (row.getSlider().getBounds().isEmpty()) << "a plain row shows no slider";
        // The slider still exists and has its colours, though it has no area to draw in.
        EXPECT_EQ (row.getSlider().findColour (juce::Slider::backgroundColourId), c.track);
        EXPECT_FLOAT_EQ (row.getLabel().getFont().getHeight(), 20.25f);
    }
}

TEST_F (RowTest, GroupStacksVisibleRowsAndLinesUnderLinksOnlyWhenTheyComeLast)
{
    for (bool linksFirst : { false, true })
    {
        SCOPED_TRACE (linksFirst ? "links first" : "links last");
        SettingsToggleComponentGroup group (&lookAndFeel, "A GROUP", &listener, false);
        group.setLookAndFeel (&lookAndFeel);
        group.linksFirst = linksFirst;
        group.addToggleItem ("One", SystemToggles::bootOnStartup, false, false);
        group.addToggleItem ("Two", SystemToggles::openToMenuBar, false, false);
        group.addToggleItem ("Three", SystemToggles::openBeta, false, false);
        auto* link = group.addLinkItem ("A link", juce::URL());
        EXPECT_FALSE (group.getToggleItems()[0]->isVisible()) << "invisible until made visible";
        group.makeItemsVisible();
        // The hidden row keeps its index, so the third row is still item 2, but it gives up its
        // place: item 2 starts right where item 0 ends.
        group.findToggleItem (SystemToggles::openToMenuBar)->setVisible (false);
        group.setBounds (0, 0, 1040, 300);

        // Width 1040: unit 40.5, line 20.25 (20 for rows); rows follow a row (46) apart, so
        // none runs under the next; a hidden row leaves no gap. The title ends at the edge.
        EXPECT_EQ (group.getTitleLabel().getBounds(), juce::Rectangle<int> (40, 0, 1000, 20));
        // The title takes 20 pixels, and a link ahead of the rows takes 40 more.
        const int firstRowY = linksFirst ? 60 : 20;
        EXPECT_EQ (group.getToggleItems()[0]->getBounds(), juce::Rectangle<int> (0, firstRowY, 1040, 46));
        EXPECT_EQ (group.getToggleItems()[2]->getBounds(), juce::Rectangle<int> (0, firstRowY + 46, 1040, 46));
        // The link sits 2 pixels into its slot. Placed first, the slot begins at 20, giving 22.
        // Placed last, it begins under the two visible rows, at 20 + 2 x 46 = 112, giving 114.
        EXPECT_EQ (link->getY(), linksFirst ? 22 : 114);
        // Links first: 60 + 2 x 46 = 152. Links last: 112 plus a slot of one unit, 40.5, is 152.5,
        // rounded up to 153.
        EXPECT_EQ (group.getContentHeight (1040), linksFirst ? 152 : 153) << "the rows' bottom, or the last link's slot";
        EXPECT_EQ (link->getX(), 46);
        EXPECT_LT (link->getWidth(), 1040) << "shrunk to its text";

        // The separator sits 1.61 lines below the link's slot: y 52.85 first, 144.6 last.
        auto image = renderComponent (group, 1040, 300);
        const juce::Colour background (0xff272629);
        // 1.61 x 20.25 is about 32.6, added to a slot top of 20.25 or 112; these are the nearest
        // pixel rows.
        const int lineY = linksFirst ? 53 : 145;
        // With links first no line is drawn, so the plain background must show at x 100. With
        // links last the same spot has to be darker than the background.
        if (linksFirst)
            EXPECT_EQ (image.getPixelAt (100, lineY), background);
        else
            EXPECT_LT (image.getPixelAt (100, lineY).getBrightness(), background.getBrightness());
        EXPECT_EQ (image.getPixelAt (30, lineY), background) << "lines start at 1.05 units";
        group.setLookAndFeel (nullptr);
    }
}

TEST_F (RowTest, GroupForwardsWhatItsRowsReport)
{
    SettingsToggleComponentGroup group (&lookAndFeel, "A GROUP", &listener, true);
    group.setLookAndFeel (&lookAndFeel);
    group.addToggleItem ("One", SystemToggles::micCompliancyMode, false, false);
    group.makeItemsVisible();
    click (group.getToggleItems()[0]->getToggleButton());
    // Called directly, as a button row would do; the group passes it on as
    // settingsButtonClicked().
    group.buttonClicked (SystemSettingsButtonType::none);
    // 12 is the number of micCompliancyMode. The slider pointer is still null after passing
    // through the group, so the line says button.
    EXPECT_EQ (listener.calls, (Lines { "12 on button", "button row" }));
    group.setLookAndFeel (nullptr);
}

// ---- slider rows ----------------------------------------------------------------------------

TEST (SliderRow, DurationsAreWholeMinutesAndSecondsTruncated)
{
    // Fractions are dropped, not rounded: 59.9 gives 59 s. Below zero both parts carry the sign,
    // so -90 is -1 minute and -30 seconds.
    const std::pair<double, const char*> cases[] = { { 30, "0m 30s" }, { 59.9, "0m 59s" }, { -90, "-1m -30s" },
                                                     { 180, "3m 0s" },  { 185, "3m 5s" },   { 300, "5m 0s" } };
    for (auto [seconds, text] : cases)
        EXPECT_EQ (SettingsSliderComponent::valueToMMSS (seconds), text) << seconds;
}

TEST_F (RowTest, DimmingDelayRowReportsEveryMoveAndShowsItAsADuration)
{
    SettingsSliderComponent row (&listener, &lookAndFeel, "Elapsed Time Before Dimming", SystemToggles::dimmingDelay, 30, 300, 5, 180, false);
    row.setBounds (0, 0, 1040, 46);
    auto& slider = row.getSlider();
    EXPECT_EQ (slider.getValue(), 180.0);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "3m 0s");
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_FALSE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (364, 1, 295, 22));
    EXPECT_TRUE (row.getToggleButton().getBounds().isEmpty()) << "no toggle button on a slider row";

    // Two moves without advancing the clock: on a toggle row with the lock, the second would be
    // undone.
    slider.setValue (185.0, juce::sendNotificationSync);
    slider.setValue (190.0, juce::sendNotificationSync);   // no lock on slider rows
    // Both moves are reported as on, so the line tells which row moved but not where to; the value
    // has to be read from the slider.
    EXPECT_EQ (listener.calls, (Lines { "9 on slider", "9 on slider" }));
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "3m 10s");
    saveSnapshot (renderComponent (row, 1040, 46), "settings_slider_row");
}

// Keeps its level between 4 and 40 and counts the writes, so a test can tell a value that was just
// shown from one that was written back.
struct FakeDimmer : IButtonBrightnessDimmer
{
    unsigned getLEDbrightness() override { return brightness; }
    // Values below 5 become 4 and values above 40 become 40: 3 is stored as 4, 60 as 40. The count
    // goes up even when the level stays the same.
    void setLEDbrightness (unsigned b) override { brightness = juce::jlimit (4u, 40u, b < 5 ? 4u : b); ++writes; }
    unsigned brightness = 22;
    int writes = 0;
};

TEST (SliderRow, ButtonBrightnessFollowsTheDimmerAndWritesItBack)
{
    LEDBrightnessSlider row ("Button Brightness");
    // The same 4 to 40 that the dimmer accepts, so a slider value reaches it unchanged.
    row.getSlider().setRange (4, 40, 1);
    row.setSettingFromSource();   // no dimmer yet: nothing happens
    auto dimmer = std::make_shared<FakeDimmer>();
    row.setDimmer (dimmer);
    row.setSettingFromSource();
    EXPECT_EQ (row.getSlider().getValue(), 22.0);
    EXPECT_EQ (dimmer->writes, 0) << "showing the value does not write it back";

    // Sent synchronously, so the dimmer has been written by the time setValue() returns.
    row.getSlider().setValue (17.0, juce::sendNotificationSync);
    EXPECT_EQ (dimmer->brightness, 17u);
    row.getSlider().setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (dimmer->brightness, 4u);
}

// A brightness row with a Mix Screen and one Mix to choose from. Without a serial number the row
// works on the Mix Screen; with one, it works on the Mix that carries it.
struct ScreenRow : ::testing::Test
{
    ScreenRow()
    {
        row.getSlider().setRange (2, 100, 1);
        lookup.mixScreen = std::make_shared<FakeMixDevice>();
        lookup.mixes["MIX1"] = std::make_shared<FakeMixDevice>();
        row.setUsbDeviceAccess (&lookup);
    }

    // Declared before the row, which is given a pointer to it, so that it is destroyed after the
    // row.
    FakeDeviceLookup lookup;
    ScreenBrightnessSlider row { "Screen Brightness" };
};

TEST_F (ScreenRow, ABrightnessOutsideTheDisplaysRangeIsSetBackIntoIt)
{
    // Pairs of what the device reports and what both sides must hold afterwards. The row is kept
    // between cases: when 1 is reported the slider already stands at 2 and has no change to send,
    // yet the device must still be set. The largest unsigned value has to count as too high, not
    // as -1.
    const std::pair<unsigned, unsigned> cases[] = { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 57, 57 }, { 100, 100 }, { 101, 100 }, { 0xffffffffu, 100 } };
    for (auto [reported, shown] : cases)
    {
        SCOPED_TRACE (reported);
        lookup.mixScreen->values[0] = reported;
        row.setSettingFromSource();
        flushMessages();   // the slider's change arrives asynchronously and is written once more
        EXPECT_EQ (row.getSlider().getValue(), (double) shown);
        EXPECT_EQ (lookup.mixScreen->values[0], shown);
    }
}

TEST_F (ScreenRow, ASerialAddressesThatMixAndAnAbsentOneChangesNothing)
{
    lookup.mixScreen->values[0] = 80;
    lookup.mixes["MIX1"]->values[0] = 30;
    // From here on the row addresses MIX1; reading 30 and not 80 shows which device was asked.
    row.setSerialNumber ("MIX1");
    row.setSettingFromSource();
    flushMessages();
    EXPECT_EQ (row.getSlider().getValue(), 30.0);

    row.getSlider().setValue (44.0, juce::sendNotificationSync);
    EXPECT_EQ (lookup.mixes["MIX1"]->values[0], 44u);
    EXPECT_TRUE (lookup.mixScreen->writes.empty());

    // The lookup has no such Mix and answers null. The row must not fall back to the Mix Screen or
    // go on using MIX1, so the slider keeps its 50 and neither table changes.
    row.setSerialNumber ("GONE");
    row.setSettingFromSource();
    row.getSlider().setValue (50.0, juce::sendNotificationSync);
    flushMessages();
    EXPECT_EQ (row.getSlider().getValue(), 50.0);
    EXPECT_EQ (lookup.mixes["MIX1"]->values[0], 44u);
    EXPECT_TRUE (lookup.mixScreen->writes.empty());
}

TEST (SliderRow, BrightnessRowLayout)
{
    ScreenBrightnessSlider row ("Screen Brightness");
    row.setBounds (0, 0, 1040, 60);
    // Same left edge and width as the dimming delay row's slider at this row width, so the sliders
    // line up in one column.
    EXPECT_EQ (row.getSlider().getBounds(), juce::Rectangle<int> (364, 0, 295, 22));
    EXPECT_EQ (row.getLabel().getBounds(), juce::Rectangle<int> (40, 0, 324, 30)) << "ends where the slider starts";
    EXPECT_EQ (row.getSlider().getMouseDragSensitivity(), 277);
    EXPECT_FLOAT_EQ (row.getLabel().getFont().getHeight(), 17.0f);
}

} // namespace
} // namespace olvex::test
