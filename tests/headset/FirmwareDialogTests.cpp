/*
 * Tests the firmware dialogs: the shared progress map, the error notice that closes itself after a
 * countdown, and the batch dialog that lists devices and follows their updates. The access structs
 * reach label texts and buttons, and the BatchDialog fixture launches a dialog, turns its rows
 * into text and counts its two callbacks. A ManualClock moves countdowns and ticks, while clicks
 * and window closing go through the message loop, so a test advances the clock or clicks, lets
 * messages run, then checks. Status changes are fed into the batch dialog by direct calls, with no
 * device behind them.
 */
#include "DialogWindows.h"
#include "headset/FirmwareDialogLook.h"
#include "headset/FirmwareUpdateDialog.h"
#include "headset/PreFirmwareUpdateDialog.h"
#include "support/ComponentImages.h"
#include "support/ManualClock.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace olvex;

namespace olvex::test
{
// Texts are read from the labels at the moment of the call. errorNotice hands the notice to the
// caller without a window, so layout can be checked apart from screen position.
struct FirmwareUpdateDialogAccess
{
    static juce::String status (FirmwareUpdateDialog& d) { return d.statusLabel.getText(); }
    static juce::String title (FirmwareUpdateDialog& d) { return d.titleLabel.getText(); }
    static bool progressShown (FirmwareUpdateDialog& d) { return d.progressBar.isVisible(); }
    static std::unique_ptr<FirmwareUpdateDialog> errorNotice (const juce::String& m) { return FirmwareUpdateDialog::makeErrorNotice (m); }
};

struct PreFirmwareUpdateDialogAccess
{
    static juce::String title (PreFirmwareUpdateDialog& d) { return d.titleLabel.getText(); }
    static juce::String body (PreFirmwareUpdateDialog& d) { return d.bodyLabel.getText(); }
    static juce::TextButton& continueButton (PreFirmwareUpdateDialog& d) { return d.continueButton; }
    static juce::TextButton& notNowButton (PreFirmwareUpdateDialog& d) { return d.notNowButton; }
};
} // namespace olvex::test

namespace
{
using Access = test::PreFirmwareUpdateDialogAccess;
using Entry = PreFirmwareUpdateDialog::DeviceEntry;
using State = FirmwareDeviceUiState;

using test::windowsShowing;

// A window may go in a later message, so this runs the message loop until none of this type is
// showing, and gives false if the limit is reached first.
template <typename T>
bool windowsGone()
{
    return test::runMessageLoopUntil ([] { return windowsShowing<T>().empty(); }, 3000);
}

// Renders at the component's current size, so it must have one already. The check is only that the
// image file was written; the picture is compared with nothing here.
void snapshot (juce::Component& c, const juce::String& name)
{
    EXPECT_TRUE (test::saveSnapshot (test::renderComponent (c, c.getWidth(), c.getHeight()), name).existsAsFile());
}
} // namespace

//==============================================================================
TEST (FirmwareProgressMap, KeysAreExactAndClosingDropsTheEntry)
{
    EXPECT_EQ (FirmwareUpdateDialog::getSharedProgress ("NeverWritten"), 0.0);

    FirmwareUpdateDialog::setSharedProgress ("Dongle", 0.25);
    FirmwareUpdateDialog::setSharedProgress ("Dongle", 0.5);
    EXPECT_EQ (FirmwareUpdateDialog::getSharedProgress ("Dongle"), 0.5);
    EXPECT_EQ (FirmwareUpdateDialog::getSharedProgress ("dongle"), 0.0) << "case matters";

    // Written from transfer threads, read here.
    std::thread writer ([] { for (int i = 0; i <= 100; ++i) FirmwareUpdateDialog::setSharedProgress ("Headset", i / 100.0); });
    writer.join();
    EXPECT_EQ (FirmwareUpdateDialog::getSharedProgress ("Headset"), 1.0);

    EXPECT_TRUE (FirmwareUpdateDialog::allDialogsClosed());
    FirmwareUpdateDialog::closeIndefiniteDialog ("Dongle"); // no dialog of that key: the entry goes all the same
    EXPECT_EQ (FirmwareUpdateDialog::getSharedProgress ("Dongle"), 0.0);
    // The map outlives this test, so its second key is removed as well.
    FirmwareUpdateDialog::closeIndefiniteDialog ("Headset");
}

TEST (FirmwareErrorNotice, CountsDownOnTheClockAndClosesAfterFifteenSeconds)
{
    test::ManualClock clock;
    const juce::String message ("OLVEX Headset firmware update failed.\nPlease disconnect and reconnect your device to try again.");
    FirmwareUpdateDialog::showErrorDialog (message);

    auto windows = windowsShowing<FirmwareUpdateDialog>();
    ASSERT_EQ (windows.size(), 1u);
    // The reference points into the window's content and must not be used once the notice has
    // closed.
    auto& notice = *dynamic_cast<FirmwareUpdateDialog*> (windows[0]->getContentComponent());
    // totalArea is the whole display, task bar included. On one of 1920 x 1080 at the origin, the
    // notice stands at x = 960 - 210 = 750 and y = 540 - 135 - 70 = 335: centred across, with its
    // middle an eighth of the height above that of the display.
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    EXPECT_EQ (notice.getWidth(), 420);
    EXPECT_EQ (notice.getHeight(), 140);
    EXPECT_EQ (windows[0]->getX(), area.getX() + area.getWidth() / 2 - 210);
    EXPECT_EQ (windows[0]->getY(), area.getY() + area.getHeight() / 2 - area.getHeight() / 8 - 70);
    EXPECT_TRUE (windows[0]->isAlwaysOnTop());
    EXPECT_EQ (test::FirmwareUpdateDialogAccess::title (notice), message);
    EXPECT_FALSE (test::FirmwareUpdateDialogAccess::progressShown (notice));
    snapshot (notice, "firmware_error_notice");

    // The steps add up: 950, 1000, 14000 and 14950 ms since the notice appeared. The text shows 15
    // less the whole seconds passed, so 14950 ms still reads 15 - 14 = 1.
    const std::pair<int, const char*> countdown[] = {
        { 950, "Closing in 15 seconds..." },
        { 50, "Closing in 14 seconds..." },
        { 13000, "Closing in 1 seconds..." },
        { 950, "Closing in 1 seconds..." },
    };
    for (const auto& [step, text] : countdown)
    {
        clock.advance (step);
        // Stops the test if the window closed early, as the next line reads a label inside it.
        ASSERT_EQ (windowsShowing<FirmwareUpdateDialog>().size(), 1u);
        EXPECT_EQ (test::FirmwareUpdateDialogAccess::status (notice), text) << "after " << step;
    }
    clock.advance (50); // 15000 ms
    EXPECT_TRUE (windowsGone<FirmwareUpdateDialog>());
}

TEST (FirmwareErrorNotice, LaysOutTitleAndStatusUnderTheAccentLine)
{
    auto notice = test::FirmwareUpdateDialogAccess::errorNotice ("OLVEX Dongle firmware update failed.");
    notice->setSize (420, 140);
    const auto image = test::renderComponent (*notice, 420, 140);
    EXPECT_EQ (image.getPixelAt (200, 1), juce::Colour (firmware::accentColour));
    EXPECT_EQ (image.getPixelAt (200, 4), juce::Colour (firmware::backgroundColour));

    // H = 100: top 28, title 50 high; the hidden bar takes no room, so the status line, 8 below
    // the title, keeps its 20 pixels.
    std::map<juce::String, juce::Rectangle<int>> bounds;
    // Labels are looked up by their text. A missing text makes the map return an empty rectangle,
    // which fails the comparison below.
    for (auto* child : notice->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            bounds[label->getText()] = label->getBounds();
    EXPECT_EQ (bounds["OLVEX Dongle firmware update failed."], juce::Rectangle<int> (30, 28, 360, 50));
    EXPECT_EQ (bounds["Closing in 15 seconds..."], juce::Rectangle<int> (30, 86, 360, 20));
}

//==============================================================================
namespace
{
// Wireless entries carry a serial and an id of kind, colon and serial; the wired Mix and Mic have
// an empty serial field. The last field marks a device that is already up to date. The two
// headsets are kept apart to show that numbering follows the kind.
const std::vector<Entry> mixedBatch {
    { "Headset:HS1", "Headset", "HS1", false },
    { "Dongle:DG1", "Dongle", "DG1", false },
    { "MIX0042", "Mix", "", false },
    { "Headset:HS2", "Headset", "HS2", false },
    { "MIC0001", "Mic", "", true },
};

class BatchDialog : public ::testing::Test
{
protected:
    // Both callbacks capture the fixture and only count, so a test can tell which one ran and how
    // often. The returned reference is good until the window closes.
    PreFirmwareUpdateDialog& open (std::vector<Entry> entries = mixedBatch, std::vector<Entry> reconnect = {})
    {
        dialog = PreFirmwareUpdateDialog::launch (std::move (entries), std::move (reconnect),
                                                 [this] { ++proceeds; }, [this] { ++notNows; }, nullptr);
        EXPECT_NE (dialog, nullptr);
        return *dialog;
    }

    std::vector<std::pair<juce::String, juce::String>> rowTexts()
    {
        std::vector<std::pair<juce::String, juce::String>> out;
        for (const auto& r : dialog->getRows())
            out.emplace_back (PreFirmwareUpdateDialog::rowName (r), PreFirmwareUpdateDialog::stateText (r.state, r.percent));
        return out;
    }

    // triggerClick only posts the click, so the message loop must run before its effect can be
    // seen. A disabled button fails the assertion, which leaves this helper but not the calling
    // test.
    void click (juce::TextButton& b)
    {
        ASSERT_TRUE (b.isEnabled());
        b.triggerClick();
        test::pumpMessageLoop (30);
    }

    // A test may end with its window still open. Deleting it here, before the members are
    // destroyed, means no dialog is left that could call back into the counters or use the clock.
    ~BatchDialog() override
    {
        for (auto* w : windowsShowing<PreFirmwareUpdateDialog>())
            delete w;
    }

    test::ManualClock clock;
    PreFirmwareUpdateDialog* dialog = nullptr;
    int proceeds = 0, notNows = 0;
};
} // namespace

TEST_F (BatchDialog, OffersRowsInOrderWithNamesSuffixesAndStates)
{
    // Queued rows come first in the order given, then those to be connected by USB, then those up
    // to date. Headset numbers run across these groups: HS1, HS2 and HS9 become 1, 2 and 3.
    auto& d = open (mixedBatch, { { "Headset:HS9", "Headset", "HS9", false } });
    using Row = std::pair<juce::String, juce::String>;
    const std::vector<Row> expected {
        { "OLVEX Headset 1", "Update Queued" },
        { "OLVEX Wireless Dongle", "Update Queued" },
        { "OLVEX Mix", "Update Queued" },
        { "OLVEX Headset 2", "Update Queued" },
        { "OLVEX Headset 3", "Connect via USB" },
        { "OLVEX Mic", "Up to Date" },
    };
    EXPECT_EQ (rowTexts(), expected);
    EXPECT_EQ (Access::title (d), "Connected Devices:");
    EXPECT_TRUE (Access::continueButton (d).isEnabled());
    EXPECT_TRUE (Access::notNowButton (d).isEnabled());

    auto* window = windowsShowing<PreFirmwareUpdateDialog>().at (0);
    EXPECT_EQ (window->getName(), "Firmware Update Available");
    EXPECT_TRUE (window->isAlwaysOnTop());
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    EXPECT_EQ (d.getWidth(), firmware::contentWidthFor (area));
    EXPECT_EQ (d.getHeight(), d.contentHeightForWidth (d.getWidth()));
    EXPECT_EQ (window->getScreenBounds().getCentre().getX(), area.getCentre().getX());
    snapshot (d, "firmware_batch_offer");
}

TEST_F (BatchDialog, AllUpToDateOffersOnlyNotNowAndASingleKindHasNoNumber)
{
    auto& d = open ({ { "Headset:HS1", "Headset", "HS1", true }, { "STU01", "Studio", "", true } });
    // A number is added only where a kind has more than one row, so the lone headset stays without
    // one.
    EXPECT_EQ (PreFirmwareUpdateDialog::rowName (d.getRows()[0]), "OLVEX Headset");
    EXPECT_FALSE (Access::continueButton (d).isEnabled());
    EXPECT_TRUE (Access::notNowButton (d).isEnabled());
}

TEST_F (BatchDialog, RowsAreTwentyPixelsWithTheDefaultFontAndTheLayoutFollowsThem)
{
    PreFirmwareUpdateDialog d (mixedBatch, {}, {}, {}, nullptr);
    d.setSize (600, 400);
    // 560 is the width less a margin of 20 on each side. The 148 in the height is what surrounds
    // rows and body: 20 above, title 36, gaps of 8 and 8, 16 above the buttons, buttons 40, and 20
    // below.
    const int body = firmware::wrappedTextHeight (Access::body (d), juce::Font (14.0f), 560);
    EXPECT_EQ (d.contentHeightForWidth (600), 5 * 20 + body + 148);

    // W = 560, H = 360: buttons 40 high at y 340, 180 wide, centred; title 36; five rows of 20.
    EXPECT_EQ (Access::continueButton (d).getBounds(), juce::Rectangle<int> (110, 340, 180, 40));
    // Two buttons and a gap of 20 take 380, which leaves (600 - 380) / 2 = 110 on the left; the
    // second starts at 110 + 180 + 20 = 310.
    EXPECT_EQ (Access::notNowButton (d).getBounds(), juce::Rectangle<int> (310, 340, 180, 40));
    const auto find = [&] (const juce::String& text) {
        for (auto* c : d.getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (c); l != nullptr && l->getText() == text)
                return l->getBounds();
        return juce::Rectangle<int>();
    };
    EXPECT_EQ (find ("Connected Devices:"), juce::Rectangle<int> (20, 20, 560, 36));
    EXPECT_EQ (find (Access::body (d)), juce::Rectangle<int> (20, 28 + 36 + 100 + 8, 560, 312 - 36 - 100 - 8 - 16));
}

TEST_F (BatchDialog, FollowsTheUpdatesFromContinueToSettled)
{
    auto& d = open();
    click (Access::continueButton (d));
    EXPECT_EQ (proceeds, 1) << "called after the click, through the message queue";
    EXPECT_EQ (Access::title (d), "Updating firmware. Keep devices connected...");
    EXPECT_FALSE (Access::continueButton (d).isEnabled());
    EXPECT_FALSE (Access::notNowButton (d).isEnabled());

    // Progress reaches wireless rows from the shared map, under the family's key, on the tick.
    FirmwareUpdateDialog::setSharedProgress ("Headset", 0.424);
    // Set although the dongle is reported as complete below: its row must say Complete and not
    // 90%.
    FirmwareUpdateDialog::setSharedProgress ("Dongle", 0.9);
    // The -1 gives no percentage of its own, so HS1 takes 0.424 from the map and shows 42%. The
    // Mix has -1 as well, and no progress is written for it here, so its row shows no number.
    d.firmwareDeviceStatusChanged ("HS1", "Headset", State::Updating, -1);
    d.firmwareDeviceStatusChanged ("MIX0042", "Mix", State::Updating, -1);
    d.firmwareDeviceStatusChanged ("HS7", "Headset", State::Failed, -1); // no row: ignored
    d.firmwareDeviceStatusChanged ("DG1", "Dongle", State::Complete, -1);
    clock.advance (200);
    using Row = std::pair<juce::String, juce::String>;
    const std::vector<Row> updating {
        { "OLVEX Headset 1", "Updating  42%" },
        { "OLVEX Wireless Dongle", "Complete" },
        { "OLVEX Mix", "Updating..." },
        { "OLVEX Headset 2", "Update Queued" },
        { "OLVEX Mic", "Up to Date" },
    };
    EXPECT_EQ (rowTexts(), updating);
    EXPECT_FALSE (Access::notNowButton (d).isEnabled());
    snapshot (d, "firmware_batch_updating");

    // A failure with nothing updating and nothing queued: only Not Now.
    d.firmwareDeviceStatusChanged ("HS1", "Headset", State::Failed, -1);
    d.firmwareDeviceStatusChanged ("MIX0042", "Mix", State::Complete, -1);
    d.firmwareDeviceStatusChanged ("HS2", "Headset", State::Complete, -1);
    EXPECT_EQ (Access::title (d), "Firmware update failed for one or more devices.");
    EXPECT_FALSE (Access::continueButton (d).isEnabled());
    EXPECT_TRUE (Access::notNowButton (d).isEnabled());
    snapshot (d, "firmware_batch_failed");

    // The failed headset re-plugged and queued again: both buttons, and Continue proceeds again.
    d.firmwareDeviceStatusChanged ("HS1", "Headset", State::UpdateQueued, -1);
    EXPECT_EQ (Access::title (d), "Ready to retry.");
    EXPECT_TRUE (Access::continueButton (d).isEnabled());
    snapshot (d, "firmware_batch_retry");
    click (Access::continueButton (d));
    EXPECT_EQ (proceeds, 2);

    d.firmwareDeviceStatusChanged ("HS1", "Headset", State::Complete, -1);
    // showSettled starts the closing delay: at 2999 ms the window still stands, at 3000 ms it
    // goes.
    d.showSettled (false);
    EXPECT_EQ (Access::title (d), "Firmware updates complete.");
    snapshot (d, "firmware_batch_settled");
    clock.advance (2999);
    EXPECT_EQ (windowsShowing<PreFirmwareUpdateDialog>().size(), 1u);
    clock.advance (1);
    EXPECT_TRUE (windowsGone<PreFirmwareUpdateDialog>());
    EXPECT_EQ (notNows, 0) << "closing when settled calls neither callback";
    EXPECT_EQ (proceeds, 2);
}

TEST_F (BatchDialog, NotNowClosesTheWindowAndTellsTheCaller)
{
    auto& d = open();
    click (Access::notNowButton (d));
    EXPECT_EQ (notNows, 1);
    EXPECT_TRUE (windowsGone<PreFirmwareUpdateDialog>());
    EXPECT_EQ (proceeds, 0);
}

TEST_F (BatchDialog, ABatchChangeKeepsRowsThatAreUpdatingOrComplete)
{
    auto& d = open ({ { "Headset:HS1", "Headset", "HS1", false }, { "MIX1", "Mix", "", false } });
    click (Access::continueButton (d));
    d.firmwareDeviceStatusChanged ("HS1", "Headset", State::Updating, 40);
    d.firmwareDeviceStatusChanged ("MIX1", "Mix", State::Failed, -1);
    const int before = d.getHeight();

    // HS1 is listed as up to date while its update runs, so it moves to the last group but keeps
    // its state and percentage. The Mix had failed and starts over as queued, the Studio is new at
    // index 1, and HS5 comes from the reconnect list.
    d.batchChanged ({ { "Headset:HS1", "Headset", "HS1", true }, { "MIX1", "Mix", "", false }, { "STU1", "Studio", "", false } },
                    { { "Headset:HS5", "Headset", "HS5", false } });
    ASSERT_EQ (d.getRows().size(), 4u);
    EXPECT_EQ (d.getRows()[0].id, "MIX1");
    EXPECT_EQ (d.getRows()[0].state, State::UpdateQueued) << "a failed row is queued again";
    EXPECT_EQ (d.getRows()[2].id, "Headset:HS5");
    EXPECT_EQ (d.getRows()[2].state, State::ConnectViaUsb);
    EXPECT_EQ (d.getRows()[3].id, "Headset:HS1");
    EXPECT_EQ (d.getRows()[3].state, State::Updating) << "kept although now listed as up to date";
    EXPECT_EQ (d.getRows()[3].percent, 40);
    EXPECT_GT (d.getHeight(), before) << "the window grew with its rows";
    EXPECT_EQ (Access::title (d), "Updating firmware. Keep devices connected...");
}

TEST_F (BatchDialog, RowLookupMatchesWiredBySerialWirelessByKindAndSerialAndMissesAreMisses)
{
    PreFirmwareUpdateDialog d ({ { "Headset:HS1", "Headset", "HS1", false }, { "MIX1", "Mix", "", false }, { "Studio", "Studio", "", false } },
                               {}, {}, {}, nullptr);
    struct Case { const char* serial; const char* kind; const char* id; };
    // STU9 matches no id, and the Studio row has no serial that contradicts it, so the kind alone
    // decides. HS2 does not fall back on its kind in this way, because the headset row carries the
    // serial HS1.
    const Case cases[] = {
        { "MIX1", "Mix", "MIX1" },
        { "HS1", "Headset", "Headset:HS1" },
        { "", "Studio", "Studio" },
        { "STU9", "Studio", "Studio" }, // a wired row listed without serial
        { "HS2", "Headset", nullptr },
        { "HS1", "Dongle", nullptr },
        { "", "", nullptr },
    };
    for (const auto& c : cases)
    {
        auto* row = d.findRow (c.serial, c.kind);
        if (c.id == nullptr)
            EXPECT_EQ (row, nullptr) << c.serial << " " << c.kind;
        else
            EXPECT_TRUE (row != nullptr && row->id == c.id) << c.serial << " " << c.kind;
    }
}
