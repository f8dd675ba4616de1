/*
 * Fills a bar with devices through its update calls and checks what each entry offers: icon, page
 * buttons, tooltips, folding, the dongle placeholder and the clickable area. An entry is fetched
 * by its serial, clicked, and the page requests this causes are read with takeCalls, which also
 * empties the record; a bare takeCalls drops what the setup caused. Time comes from a clock that
 * the tests advance and the mouse from a pointer that they move, so delays can be checked to the
 * millisecond without waiting.
 */
#include "ShellTestSupport.h"

#include "ui/UiTestHelpers.h"

using olvex::test::BarTest;
using olvex::test::Calls;

namespace
{
// Keeps the order of the entry's buttons, so comparing the result checks their sequence as well as
// their names.
std::vector<std::string> pageIds (HardwareControlBase& e)
{
    std::vector<std::string> ids;
    for (auto& b : e.getPageButtons())
        ids.push_back (b->getName().toStdString());
    return ids;
}

std::vector<std::string> tooltips (HardwareControlBase& e)
{
    std::vector<std::string> t;
    for (auto& b : e.getPageButtons())
        t.push_back (b->getTooltip().toStdString());
    return t;
}
} // namespace

using EntryTest = BarTest;

TEST_F (EntryTest, EachFamilyHasItsIconAndPageButtons)
{
    // Each device gets its own serial because entries are looked up by serial across all families;
    // a serial used twice would add no second entry.
    bar.UpdateMicrophoneControls ({ { "M", "my mic" } });
    bar.UpdateMixControls ({ { "X", "mix" } });
    bar.UpdateMixScreenControls ("S", "screen");
    bar.UpdateMicStudioControls ({ { "T", "studio" } });
    bar.UpdateHeadsetControls ({ { "H", "headset" } });
    bar.dongleWithoutHeadsetConnected ("D");

    // pages and tips run in parallel: the n-th tooltip belongs to the n-th page button.
    struct Expected
    {
        const char* serial;
        HardwareType type;
        const char* icon;
        std::vector<std::string> pages, tips;
    };
    // Names and tooltips are compared exactly, including case and spaces, so a changed label has
    // to be changed here too.
    const Expected expected[] = {
        { "M", HardwareType::Mic, "microphone", { "micAudioComponent", "micHeadphones", "lighting", "mic settings" },
          { "Mic Chain", "Headphones", "Lighting", "Settings" } },
        { "X", HardwareType::Mix, "mixmixer", { "mixerAssignments", "mixerThemesLighting", "OLVEXMixsettings" },
          { "OLVEX Mix assignments", "Mixer Themes And Lighting", " Settings" } },
        { "S", HardwareType::MixScreen, "mixScreenmixer", { "mixerThemesLighting", "OLVEXMixScreensettings" },
          { "Mixer Themes And Lighting", " Settings" } },
        { "T", HardwareType::Studio, "Studio", { "StudioAudioComponent", "studioHeadphones", "StudioLighting", "StudioSettings" },
          { "Mic Chain", "Headphones", "Lighting", "Settings" } },
        { "H", HardwareType::Headset, "headset", { "headsetAudioComponent", "headsetHeadphones", "headset settings" },
          { "Headset Mic Chain", "Headset Headphones", "Settings" } },
        { "D", HardwareType::Dongle, "headset",
          { "Headset Mic (Disconnected)", "Headset Headphones (disconnected)", "headset settings" },
          { "Headset Not Connected", "Headset Not Connected", "Settings" } },
    };

    for (const auto& x : expected)
    {
        // The serial is added to each message because one loop covers six devices and the line
        // number alone would not tell which one failed.
        auto& e = entry (x.serial);
        EXPECT_EQ (e.getHardwareType(), x.type) << x.serial;
        EXPECT_EQ (e.getDeviceButton().getName(), x.icon) << x.serial;
        EXPECT_EQ (pageIds (e), x.pages) << x.serial;
        EXPECT_EQ (tooltips (e), x.tips) << x.serial;
    }

    EXPECT_EQ (entry ("M").getDeviceButton().getTooltip(), "my mic");
    EXPECT_TRUE (entry ("M").getDeviceButton().getToggleState()) << "a new device entry starts selected-looking";
    auto& dongle = entry ("D").getDeviceButton();
    EXPECT_FALSE (dongle.getToggleState());
    EXPECT_EQ (dongle.getTooltip(), "Headset Not Connected");
    EXPECT_TRUE (dongle.hasDisconnectedTint());
    EXPECT_EQ (dongle.getBadge(), HardwareIconBadge::notLinked);
}

TEST_F (EntryTest, UnfoldingOpensTheFirstPageThenThePageChosenLast)
{
    mixing.mixingDevicePresent = true; // the Mixer control shows, so the update itself opens nothing
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    takeCalls();

    auto& mic = entry ("M");
    clickIcon (mic);
    EXPECT_TRUE (mic.isShowingControls());
    EXPECT_EQ (takeCalls(), (Calls { "page micAudioComponent M 0" }));

    clickPage (mic, "lighting");
    EXPECT_EQ (takeCalls(), (Calls { "page lighting M 0" }));
    // The page buttons of an entry exclude each other: choosing lighting also has to switch off
    // the page that unfolding had opened.
    EXPECT_TRUE (mic.findPageButton ("lighting")->getToggleState());
    EXPECT_FALSE (mic.findPageButton ("micAudioComponent")->getToggleState());

    // Folding the selected device keeps it selected; unfolding returns to its last page.
    clickIcon (mic);
    EXPECT_FALSE (mic.isShowingControls());
    EXPECT_TRUE (mic.getDeviceButton().getToggleState());
    EXPECT_FALSE (mic.getDeviceButton().isMarkedActive());
    EXPECT_EQ (takeCalls(), Calls {});
    // Nothing in this click names a page. The entry itself has to remember lighting across the
    // fold, or it would fall back to micAudioComponent as on the first unfolding.
    clickIcon (mic);
    EXPECT_EQ (takeCalls(), (Calls { "page lighting M 0" }));
}

TEST_F (EntryTest, OverTheMixingPageAnUnfoldedEntryFoldsBack600msAfterThePointerLeftTheBar)
{
    mixing.mixingDevicePresent = true;
    bar.UpdateMixScreenControls ("S", "screen");
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    clickMixer();
    // An ASSERT, because the rest depends on it: without the mixing page on show, unfolding the
    // mic requests its first page, as in the test above.
    ASSERT_TRUE (bar.isMixerPageActive());
    takeCalls();

    auto& mic = entry ("M");
    clickIcon (mic);
    EXPECT_TRUE (mic.isShowingControls());
    EXPECT_TRUE (mic.getDeviceButton().isMarkedActive()) << "chosen, no page yet";
    EXPECT_EQ (takeCalls(), Calls {}) << "no page is requested";
    EXPECT_TRUE (mic.isTimerRunning());

    // The clock moves before the callback runs, so the callback sees the new time. Calling it by
    // hand replaces the running timer.
    const auto tick = [&] (int ms)
    {
        clock.advance (ms);
        mic.timerCallback();
    };

    pointer.moveTo (bar, { 80, 10 });
    tick (150);
    pointer.moveTo (bar, { 400, 10 }); // out of the bar
    // The time away is counted from the tick that first finds the pointer outside, not from the
    // move. This tick starts the count at 0 and the next one brings it to 450, short of 600.
    tick (150);
    tick (450);
    EXPECT_TRUE (mic.isShowingControls()) << "450 ms away";
    pointer.moveTo (bar, { 80, 10 }); // back in: the count starts again
    // This tick lets the callback find the pointer inside again, which clears the 450 ms gathered
    // so far. After it the count goes 0, 450, 600 and the entry folds at the last step.
    tick (150);
    pointer.moveTo (bar, { 400, 10 });
    tick (150);
    tick (450);
    EXPECT_TRUE (mic.isShowingControls());
    tick (150);
    EXPECT_FALSE (mic.isShowingControls()) << "600 ms away";
    EXPECT_FALSE (mic.getDeviceButton().isMarkedActive());
    EXPECT_FALSE (mic.isTimerRunning());
    EXPECT_TRUE (bar.isMixerPageActive()) << "the mixing page stays";
}

TEST_F (EntryTest, OnlyTheIconAndSettingsOfADonglePlaceholderReact)
{
    mixing.mixingDevicePresent = true;
    bar.dongleWithoutHeadsetConnected ("D");
    takeCalls();
    auto& dongle = entry ("D");

    // Unlike a mic, the placeholder does not open its first page button: the first two do not
    // react, so unfolding goes to the settings, the last one.
    clickIcon (dongle);
    EXPECT_EQ (takeCalls(), (Calls { "page headset settings D 5" })) << "unfolding opens the headset settings";
    clickPage (dongle, "Headset Mic (Disconnected)");
    clickPage (dongle, "Headset Headphones (disconnected)");
    EXPECT_EQ (takeCalls(), Calls {});
    // The settings page is already open here, and clicking its button requests it once more.
    clickPage (dongle, "headset settings");
    EXPECT_EQ (takeCalls(), (Calls { "page headset settings D 5" }));
}

TEST_F (EntryTest, LeavingBluetoothModeShows4sLaterUnlessAnotherChangeCame)
{
    bar.dongleWithoutHeadsetConnected ("D");
    // A cast to a reference throws when the entry has another type, so a wrong entry ends the test
    // here.
    auto& dongle = dynamic_cast<DisconnectedDongleControl&> (entry ("D"));
    auto& icon = dongle.getDeviceButton();
    const juce::String notice ("Headset in Bluetooth mode. Please switch headset to wireless mode.");

    dongle.setBluetoothMode (true);
    EXPECT_EQ (icon.getBadge(), HardwareIconBadge::bluetooth);
    EXPECT_EQ (icon.getTooltip(), notice);
    // The notice replaces the tooltip of the icon and of the disconnected page buttons; the
    // settings button still works in this mode and keeps its own.
    EXPECT_EQ (dongle.findPageButton ("Headset Mic (Disconnected)")->getTooltip(), notice);
    EXPECT_EQ (dongle.findPageButton ("headset settings")->getTooltip(), "Settings");

    // Off, then on again within 4 s: the delayed off is dropped.
    dongle.setBluetoothMode (false);
    clock.advance (3000);
    dongle.setBluetoothMode (true);
    // 3000 + 2000 ms is past the 4000 ms at which the dropped change was due, so one still waiting
    // would have shown by now.
    clock.advance (2000);
    EXPECT_EQ (icon.getBadge(), HardwareIconBadge::bluetooth);

    dongle.setBluetoothMode (false);
    // Checks both sides of the limit: after 3999 ms the badge is unchanged, and 1 ms later the
    // change has run.
    clock.advance (3999);
    EXPECT_EQ (icon.getBadge(), HardwareIconBadge::bluetooth);
    clock.advance (1);
    EXPECT_EQ (icon.getBadge(), HardwareIconBadge::notLinked);
    EXPECT_EQ (icon.getTooltip(), "Headset Not Connected");
    EXPECT_EQ (dongle.findPageButton ("Headset Headphones (disconnected)")->getTooltip(), "Headset Not Connected");
    EXPECT_TRUE (icon.hasDisconnectedTint()) << "the red tint stays";

    // A placeholder that goes before its delay has run leaves nothing behind.
    dongle.setBluetoothMode (true);
    dongle.setBluetoothMode (false);
    bar.dongleWithoutHeadsetDisconnected ("D");
    // The last switch to off left a delayed change waiting, and removing the placeholder has to
    // take it off the clock.
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST_F (EntryTest, PageButtonsTakeClicksInsideTheEntrysDisc)
{
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    auto& mic = entry ("M");
    mic.toggleThisControlOn ({});
    // Lays the bar out again after the unfolding, so that the page buttons have their bounds
    // before they are measured and hit.
    bar.resized();
    auto& page = *mic.getPageButtons().front(); // 112 pixels square at (24, 144) in a 160-wide entry

    ASSERT_EQ (page.getWidth(), 112);
    // The points are in the page button's own coordinates and are measured as they stand against
    // the disc around (80, 80): (2, 2) is about 110 away, beyond the radius of 80, and (110, 110)
    // about 42.
    EXPECT_FALSE (page.hitTest (2, 2)) << "top left corner, outside the disc of radius 80 around (80, 80)";
    EXPECT_TRUE (page.hitTest (110, 110)) << "bottom right corner, inside it";
    EXPECT_TRUE (mic.getDeviceButton().hitTest (64, 64));
}
