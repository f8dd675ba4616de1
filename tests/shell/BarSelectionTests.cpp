/*
 * Drives the button bar through clicks and device updates and checks three things: which viewers
 * hear of a selection, which page or stand-alone control opens, and what is restored from the
 * saved settings. Connected devices become entries, clicks on them go through the bar, and the
 * resulting requests are collected as text lines that takeCalls() hands over and empties. A test
 * therefore takes the calls of its setup first, so that an expectation covers the last step alone.
 * The restore cases build their own bar, write the settings file, connect devices and then report
 * the first hardware check as complete.
 */
#include "ShellTestSupport.h"

#include "diagnostics/OlvexLog.h"

using olvex::test::BarTest;
using olvex::test::Calls;

namespace
{
// One object stands in for the viewers of all five families and for the selection listener, so
// their calls land in a single list and the order between them can be checked too.
struct RecordingViewers : IActiveMicUISerialNumberNameViewer,
                          IActiveMixUISerialNumberNameViewer,
                          IActiveMixScreenUISerialNumberNameViewer,
                          IActiveMicStudioUISerialNumberNameViewer,
                          IActiveHeadsetUISerialNumberNameViewer,
                          IUIDeviceSelectionChangeListener
{
    // Joins the three parts with single spaces, so a viewer told an empty name leaves a trailing
    // space: a dongle "D" without a headset is recorded as "headset D ".
    void record (const char* family, const juce::String& serial, const juce::String& name)
    {
        seen.push_back (std::string (family) + " " + serial.toStdString() + " " + name.toStdString());
    }
    void setActiveMicUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { record ("mic", s, n); }
    void setActiveMixUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { record ("mix", s, n); }
    void setActiveMixScreenUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { record ("screen", s, n); }
    void setActiveMicStudioUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { record ("studio", s, n); }
    void setActiveHeadsetUINameAndSerialNumber (const juce::String& s, const juce::String& n) override { record ("headset", s, n); }
    // Keeps the device type as its number, the same form in which the log writes it. That lets the
    // test compare both records of one selection.
    void UIDeviceSelectionChanged (const juce::String& s, HardwareType t) override
    {
        seen.push_back ("selected " + s.toStdString() + " " + std::to_string ((int) t));
    }

    std::vector<std::string> seen;
};

class SelectionTest : public BarTest
{
protected:
    // The viewers are handed over as shared pointers, but the selection listener is registered by
    // raw address, so the viewers object must stay alive as long as a test drives the bar.
    SelectionTest()
    {
        mixing.mixingDevicePresent = true;
        bar.setMicSerialNumberNameViewer (viewers);
        bar.addMixSerialNumberNameViewer (viewers);
        bar.addMixScreenSerialNumberNameViewer (viewers);
        bar.addMicStudioSerialNumberNameViewer (viewers);
        bar.addHeadsetSerialNumberNameViewer (viewers);
        bar.AddUISelectionChangeListener (viewers.get());
    }

    std::shared_ptr<RecordingViewers> viewers = std::make_shared<RecordingViewers>();
};
} // namespace

TEST_F (SelectionTest, IconsTellTheirFamilysViewersAndOnlyMicAndMixSelectionsAreBroadcast)
{
    // The log has to run before the first click, because the selections are later read back from
    // its file.
    OlvexLog::start();
    bar.UpdateMixScreenControls ("S", "screen");
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    bar.UpdateMixControls ({ { "X", "mix" } });
    bar.UpdateMicStudioControls ({ { "T", "studio" } });
    bar.UpdateHeadsetControls ({ { "H", "headset" } });
    bar.dongleWithoutHeadsetConnected ("D");
    // With the mixing page open, an icon click selects a device without requesting a page. The
    // calls made while connecting are dropped here.
    clickMixer();
    takeCalls();

    // The click order differs from the order of connecting, so the expected list can match only if
    // it follows the clicks.
    for (auto serial : { "M", "X", "S", "T", "H", "D" })
        clickIcon (entry (serial));

    // Six clicks give eight lines. Mic and Mix each tell their viewer first and then the listener,
    // while the other four tell a viewer only. The dongle uses the headset viewer.
    EXPECT_EQ (viewers->seen, (std::vector<std::string> { "mic M mic", "selected M 0", "mix X mix", "selected X 1",
                                                         "screen S screen", "studio T studio", "headset H headset",
                                                         "headset D " }));
    EXPECT_EQ (takeCalls(), Calls {}) << "over the mixing page no page is requested";
    // Only one of the two may be marked: H was clicked just before D and must have lost its mark.
    EXPECT_TRUE (entry ("D").getDeviceButton().isMarkedActive());
    EXPECT_FALSE (entry ("H").getDeviceButton().isMarkedActive());
    EXPECT_EQ (bar.getSelectedSerialNumber(), "D");

    viewers->seen.clear();
    // No entry has this serial, yet the listener is still called, with type 6.
    bar.BroadcastDeviceSelectionChange ("gone");
    EXPECT_EQ (viewers->seen, (std::vector<std::string> { "selected gone 6" }));

    // The log is shut down before its file is read, so that the lines of this test are complete in
    // it.
    OlvexLog::shutdown();
    const auto log = OlvexLog::logFileAt (0).loadFileAsString();
    EXPECT_TRUE (log.contains ("ui: selected device type 0 sn=M\r\n"));
    EXPECT_TRUE (log.contains ("ui: selected device type 1 sn=X\r\n"));
    EXPECT_TRUE (log.contains ("ui: selected device type 6 sn=gone\r\n"));
    // A plain substring search over the whole log: any other message containing such a text would
    // fail the test as well.
    for (auto quiet : { "type 2", "type 3", "type 4", "type 5" })
        EXPECT_FALSE (log.contains (quiet)) << quiet;
}

TEST_F (SelectionTest, ChoosingAPageTurnsTheStandAloneControlsOffAndSelectsTheIcon)
{
    bar.UpdateMixScreenControls ("S", "screen");
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    clickMixer();
    // The reference is kept across the clicks below, which change the state of the entry but not
    // the list of devices.
    auto& mic = entry ("M");
    // On the mixing page this click only folds the entry out for a while. The fold-out timer it
    // starts is what the last check below looks at.
    clickIcon (mic);
    takeCalls();

    clickPage (mic, "mic settings");
    // A page request reads as page name, serial and type number, here "mic settings", "M" and 0.
    EXPECT_EQ (takeCalls(), (Calls { "page mic settings M 0" }));
    EXPECT_FALSE (bar.isMixerPageActive());
    // The two ways of showing a selection exclude each other here: off the mixing page the icon is
    // toggled on, and the active mark used over the mixing page is gone.
    EXPECT_TRUE (mic.getDeviceButton().getToggleState());
    EXPECT_FALSE (mic.getDeviceButton().isMarkedActive());
    EXPECT_FALSE (mic.isTimerRunning()) << "a chosen page ends the temporary fold-out";
}

TEST_F (SelectionTest, StandAloneControlsTurnEachOtherOffAndFoldTheEntries)
{
    clickSettings();
    EXPECT_EQ (takeCalls(), (Calls { "standAloneSettingsButton click" }));
    clickSettings();
    EXPECT_EQ (takeCalls(), (Calls { "settingsClosed" })) << "an empty bar has no page to go back to";
    EXPECT_FALSE (bar.getStandAloneSettings().getButton().getToggleState());

    bar.UpdateMixScreenControls ("S", "screen");
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    clickSettings();
    EXPECT_TRUE (bar.getStandAloneSettings().getButton().getToggleState());
    // Switching from Settings to the Mixer turns Settings off silently: the calls hold the two
    // clicks and no "settingsClosed", which appears when Settings is closed on an empty bar.
    clickMixer();
    EXPECT_FALSE (bar.getStandAloneSettings().getButton().getToggleState());
    EXPECT_EQ (takeCalls(), (Calls { "standAloneSettingsButton click", "standAloneMixerButton click" }));

    // Reclicking the Mixer folds a temporary fold-out and leaves the mixing page.
    clickIcon (entry ("M"));
    // A precondition for the reclick: without a fold-out the check after it would prove nothing.
    ASSERT_TRUE (entry ("M").isShowingControls());
    clickMixer();
    EXPECT_FALSE (entry ("M").isShowingControls());
    EXPECT_TRUE (bar.isMixerPageActive());
    EXPECT_EQ (takeCalls(), Calls {});

    // Reclicking Settings with entries opens the first entry's page instead.
    clickSettings();
    clickSettings();
    EXPECT_EQ (takeCalls(), (Calls { "standAloneSettingsButton click", "standAloneMixerButton auto" }))
        << "the first entry is a Mix Screen: its default is the mixing page";
}

TEST_F (SelectionTest, TheFirstEntryAloneDecidesWhatOpens)
{
    EXPECT_FALSE (bar.openFirstAvailableControl());

    bar.UpdateMixScreenControls ("S", "screen");
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    takeCalls();
    // The first entry is a Mix Screen, whose default is the mixing page. The search stops there
    // and does not move on to the Mic behind it.
    bar.openFirstAvailableNonMixerControl();
    EXPECT_EQ (takeCalls(), Calls {});
    EXPECT_TRUE (bar.openFirstAvailableControl());
    EXPECT_EQ (takeCalls(), (Calls { "standAloneMixerButton auto" }));
    EXPECT_TRUE (bar.isMixerPageActive());
}

TEST_F (SelectionTest, SelectingAPageByTypeAndSerial)
{
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    bar.dongleWithoutHeadsetConnected ("D");
    takeCalls();

    // Three refusals: the dongle has an entry but answers false, "M" exists but as a Mic and not a
    // Studio, and "nobody" has no entry. None of them may request a page.
    EXPECT_FALSE (bar.selectButtonsAndPageForHW (HardwareType::Dongle, "D", "headset settings"));
    EXPECT_FALSE (bar.selectButtonsAndPageForHW (HardwareType::Studio, "M", "lighting"));
    EXPECT_FALSE (bar.selectButtonsAndPageForHW (HardwareType::Mic, "nobody", "lighting"));
    EXPECT_EQ (takeCalls(), Calls {});

    EXPECT_TRUE (bar.selectButtonsAndPageForHW (HardwareType::Mic, "M", "lighting"));
    EXPECT_EQ (takeCalls(), (Calls { "page lighting M 0", "page lighting M 0" })) << "at once, then by the button's click";

    bar.selectLastOrDefaultPageForHW (HardwareType::Mic, "M");
    EXPECT_EQ (takeCalls(), (Calls { "page lighting M 0", "page lighting M 0" })) << "the page used last";

    // M is listed again because the call takes the full list of connected Mics. N is new and has
    // no page used before, so it falls back to its first one.
    bar.UpdateMicrophoneControls ({ { "M", "mic" }, { "N", "new" } });
    takeCalls();
    bar.selectLastOrDefaultPageForHW (HardwareType::Mic, "N");
    EXPECT_EQ (takeCalls(), (Calls { "page micAudioComponent N 0", "page micAudioComponent N 0" })) << "its first page";
    bar.selectLastOrDefaultPageForHW (HardwareType::Dongle, "D");
    EXPECT_EQ (takeCalls(), Calls {});
}

TEST_F (SelectionTest, TheListenerHearsWhenTheShownDeviceGoes)
{
    bar.UpdateMicrophoneControls ({ { "M", "mic" }, { "N", "other" } });
    bar.dongleWithoutHeadsetConnected ("D");
    bar.notifyIfActiveDeviceWasRemoved ({ "M" });
    EXPECT_EQ (takeCalls(), Calls {}) << "nothing selected yet";

    clickIcon (entry ("M"));
    takeCalls();
    // Neither an empty list nor one naming another device concerns the selected M.
    bar.notifyIfActiveDeviceWasRemoved ({});
    bar.notifyIfActiveDeviceWasRemoved ({ "N" });
    EXPECT_EQ (takeCalls(), Calls {});
    bar.notifyIfActiveDeviceWasRemoved ({ "M" });
    EXPECT_EQ (takeCalls(), (Calls { "removed" })) << "listed as removed, although its entry is still there";

    clickIcon (entry ("D"));
    takeCalls();
    // The disconnect alone reports the removal; no separate call with a list is needed.
    bar.dongleWithoutHeadsetDisconnected ("D");
    EXPECT_EQ (takeCalls(), (Calls { "removed" }));
    // The list names only N, but the selected D has lost its entry, and that is enough to report
    // it again.
    bar.notifyIfActiveDeviceWasRemoved ({ "N" });
    EXPECT_EQ (takeCalls(), (Calls { "removed" })) << "the selected serial has no entry any more";
}

//==============================================================================
namespace
{
// One row of the restore table: three saved strings, the devices to connect, the two mixing flags
// and the calls expected from the restore alone.
struct RestoreCase
{
    const char* name;
    const char* serial;
    const char* control;
    const char* family;
    // Run after the settings are written and before the check completes, so the entries exist when
    // the restore looks for the saved serial.
    std::function<void (MainButtonBar&)> connect;
    bool mixingPresent, mixingEnabled;
    Calls expected;
};

// Plays one start of the program. The listener and the mixer state are declared before the bar
// that holds their addresses, so they outlive it.
Calls restore (const RestoreCase& c)
{
    olvex::test::RecordingBarListener listener;
    olvex::test::FakeMixerState mixing;
    mixing.mixingDevicePresent = c.mixingPresent;
    mixing.mixingEnabled = c.mixingEnabled;
    MainButtonBar bar (&listener, &mixing);
    {
        // The inner block ends the life of this object before the devices are connected, so the
        // bar does not work beside a settings object that is still open for writing.
        SettingsFile settings;
        settings->setValue ("lastActiveSN", c.serial);
        settings->setValue ("lastActiveControl", c.control);
        settings->setValue ("lastActiveDeviceType", c.family);
    }
    c.connect (bar);
    // Whatever connecting the devices has posted must arrive before the list is cleared, or it
    // would be counted as part of the restore.
    olvex::test::flushMessages();
    listener.calls.clear();

    bar.firstHardwareCheckComplete();
    // A restored page is requested at once and again by the button's click, so pending messages
    // are delivered before the calls are read.
    olvex::test::flushMessages();
    EXPECT_TRUE (bar.isFirstHardwareCheckDone()) << c.name;
    return listener.calls;
}

void mic (MainButtonBar& b) { b.UpdateMicrophoneControls ({ { "M", "mic" } }); }
void twoMics (MainButtonBar& b) { b.UpdateMicrophoneControls ({ { "M", "mic" }, { "M2", "second" } }); }
void mix (MainButtonBar& b) { b.UpdateMixControls ({ { "X", "mix" } }); }
// The order matters: the Mix Screen becomes the first entry, which decides what opens by default.
void screenThenMic (MainButtonBar& b)
{
    b.UpdateMixScreenControls ("S", "screen");
    mic (b);
}
void studio (MainButtonBar& b) { b.UpdateMicStudioControls ({ { "T", "studio" } }); }
void nothing (MainButtonBar&) {}
} // namespace

TEST (BarRestore, TheLastSelectionComesBackOrTheFirstEntryOpens)
{
    // A restored device page shows up as two equal calls, the fallback to the first entry as one.
    // A serial that is gone falls back, but an unknown family word opens nothing even though M is
    // connected. The saved mixing page returns with a Mix Screen, or with a Mic when mixing is
    // enabled; otherwise the first entry's own page opens.
    const RestoreCase cases[] = {
        { "nothing saved", "", "", "", mic, true, false, { "page micAudioComponent M 0" } },
        { "a page of a connected Mic", "M2", "lighting", "mic", twoMics, true, false, { "page lighting M2 0", "page lighting M2 0" } },
        { "a Studio's settings", "T", "StudioSettings", "studio", studio, true, false,
          { "page StudioSettings T 3", "page StudioSettings T 3" } },
        { "a device no longer connected", "GONE", "lighting", "mic", mic, true, false, { "page micAudioComponent M 0" } },
        { "a family word that fits no family", "M", "lighting", "phone", mic, true, false, {} },
        { "the mixing page with a Mix Screen", "", "standAloneMixerButton", "", screenThenMic, true, false,
          { "standAloneMixerButton auto" } },
        { "the mixing page with Mic mixing enabled", "", "standAloneMixerButton", "", mic, true, true,
          { "standAloneMixerButton auto" } },
        { "the mixing page with Mic mixing not enabled", "", "standAloneMixerButton", "", mic, true, false,
          { "page micAudioComponent M 0" } },
        { "the mixing page with only a Mix", "", "standAloneMixerButton", "", mix, false, false,
          { "page mixerAssignments X 1" } },
        { "the settings page gives way to the first entry", "", "standAloneSettingsButton", "", mic, true, false,
          { "standAloneSettingsButton auto", "page micAudioComponent M 0" } },
        { "the settings page with no entry", "", "standAloneSettingsButton", "", nothing, true, false,
          { "settingsClosed", "standAloneSettingsButton auto" } },
        { "a saved page with no entry", "M", "lighting", "mic", nothing, true, false, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (restore (c), c.expected) << c.name;
}

TEST_F (BarTest, AfterARestoreWithNoEntryTheFirstEntryAddedOpens)
{
    mixing.mixingDevicePresent = true;
    // The saved serial is M, while the entry added later is N. It opens all the same, so the
    // serial need not match.
    ASSERT_TRUE (SettingsFile::set ("lastActiveSN", "M"));
    bar.firstHardwareCheckComplete();
    EXPECT_EQ (takeCalls(), Calls {});

    bar.UpdateMicrophoneControls ({ { "N", "mic" } });
    EXPECT_EQ (takeCalls(), (Calls { "page micAudioComponent N 0" }));

    // The list is emptied after the reset so that P is again the first entry of an empty bar, the
    // very situation that opened a page above.
    bar.resetFirstHardwareCheck();
    bar.UpdateMicrophoneControls ({});
    takeCalls();
    bar.UpdateMicrophoneControls ({ { "P", "mic" } });
    EXPECT_EQ (takeCalls(), Calls {}) << "after a reset, adding opens nothing until the next check";
}
