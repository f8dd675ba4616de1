/*
 * Checks how the bar keeps one entry per connected device: where entries are added and removed,
 * which page opens by itself, how headsets and their dongle placeholders change places, when the
 * mixer control shows and where everything is laid out. An update call passes the devices of one
 * family as serial and name; the tests then compare the serials in the bar with the calls its
 * listener received. takeCalls empties that record, so its position decides which step a check
 * covers. Tests that set mixingDevicePresent do so before the first update, because a hidden mixer
 * control lets an update open a page.
 */
#include "ShellTestSupport.h"

#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

using olvex::test::BarTest;
using olvex::test::Calls;

using Strings = std::vector<std::string>;

TEST_F (BarTest, AMicReplacingTheOnlyEntryOpensItsPageAStudioDoesNot)
{
    mixing.mixingDevicePresent = true;
    // Pages open for a first entry after this call; the next test leaves it out and gets none.
    bar.firstHardwareCheckComplete();

    // Mics leave before new ones arrive: the new Mic is added to an empty bar and opens.
    bar.UpdateMicrophoneControls ({ { "A", "a" } });
    EXPECT_EQ (takeCalls(), (Calls { "page micAudioComponent A 0" })) << "the first entry after the first check opens";
    bar.UpdateMicrophoneControls ({ { "B", "b" } });
    // The order of the two calls matters: the removal of A is reported first, and B then counts as
    // the first entry of an empty bar.
    EXPECT_EQ (takeCalls(), (Calls { "removed", "page micAudioComponent B 0" }));

    // Other families add before they remove: the new Studio joins a bar that is not empty.
    bar.UpdateMicrophoneControls ({});
    takeCalls();
    bar.UpdateMicStudioControls ({ { "S", "s" } });
    EXPECT_EQ (takeCalls(), (Calls { "page StudioAudioComponent S 3" }));
    bar.UpdateMicStudioControls ({ { "T", "t" } });
    // T was added while S was still there, so it was not a first entry and no page is requested;
    // what remains is the report that S went away.
    EXPECT_EQ (takeCalls(), (Calls { "removed" }));
    EXPECT_EQ (serials(), (Strings { "T" }));
}

TEST_F (BarTest, NothingOpensBeforeTheFirstHardwareCheck)
{
    // Needed for the check below: with the mixer control hidden, an update opens the first entry's
    // page even before the first hardware check.
    mixing.mixingDevicePresent = true;
    bar.UpdateMicrophoneControls ({ { "A", "a" } });
    EXPECT_EQ (takeCalls(), Calls {});
    EXPECT_FALSE (entry ("A").isShowingControls());
}

TEST_F (BarTest, AKeyThatAnotherFamilyHasAddsNothingAndRemovalLooksAtTheFamilyOnly)
{
    mixing.mixingDevicePresent = true;
    bar.UpdateMicStudioControls ({ { "X", "studio" } });
    // X already belongs to the Studio, so the mic map adds M alone. The existing entry keeps its
    // type and its place.
    bar.UpdateMicrophoneControls ({ { "M", "mic" }, { "X", "mic too" } });
    EXPECT_EQ (serials(), (Strings { "X", "M" }));
    EXPECT_EQ (entry ("X").getHardwareType(), HardwareType::Studio);

    // The empty map removes M but leaves X, although the previous mic map named X as well: removal
    // goes by the entry's family, not by its serial.
    bar.UpdateMicrophoneControls ({});
    EXPECT_EQ (serials(), (Strings { "X" }));
}

TEST_F (BarTest, TheOneMixScreenIsReplacedOrRemoved)
{
    mixing.mixingDevicePresent = true;
    bar.UpdateMixScreenControls ("S1", "one");
    // Reporting the same screen twice must not add a second entry.
    bar.UpdateMixScreenControls ("S1", "one");
    EXPECT_EQ (serials(), (Strings { "S1" }));
    bar.UpdateMixScreenControls ("S2", "two");
    EXPECT_EQ (serials(), (Strings { "S2" }));
    EXPECT_EQ (entry ("S2").getHWDisplayName(), "two");
    // Empty arguments mean that there is no screen any more, so the entry goes without a
    // successor.
    bar.UpdateMixScreenControls ({}, {});
    EXPECT_EQ (serials(), Strings {});
}

TEST_F (BarTest, ExampleEntriesFollowTheMarkerAndStay)
{
    bar.addExampleEntriesWhenMarked();
    // This check needs the marker to be absent when the test starts.
    EXPECT_EQ (serials(), Strings {});

    // An ASSERT, since without the marker there would be no example entries to check.
    ASSERT_TRUE (MainButtonBar::getExampleEntriesMarker().create());
    mixing.mixingDevicePresent = true;
    bar.addExampleEntriesWhenMarked();
    EXPECT_EQ (serials(), (Strings { "Example Mic UI", "Example Mix UI" }));
    EXPECT_EQ (entry ("Example Mic UI").getHWDisplayName(), "This is an example mic UI");
    EXPECT_EQ (entry ("Example Mix UI").getHWDisplayName(), "This is an example mix UI");

    // Map updates keep them, and while one is shown the main component is not told it went away.
    clickIcon (entry ("Example Mic UI"));
    takeCalls();
    bar.UpdateMicrophoneControls ({});
    bar.UpdateMixControls ({});
    EXPECT_EQ (serials(), (Strings { "Example Mic UI", "Example Mix UI" }));
    EXPECT_EQ (takeCalls(), Calls {});
}

TEST_F (BarTest, AFolderNamedLikeTheMarkerCountsToo)
{
    // A folder with the marker's name is enough, so the bar may test that the path exists but not
    // that it is a regular file.
    ASSERT_TRUE (MainButtonBar::getExampleEntriesMarker().createDirectory());
    bar.addExampleEntriesWhenMarked();
    EXPECT_EQ (bar.getHardwareControls().size(), 2u);
}

TEST_F (BarTest, RenamesReachTheFirstEntryOfTheirFamily)
{
    mixing.mixingDevicePresent = true;
    bar.UpdateMicrophoneControls ({ { "M", "old" } });
    bar.dongleWithoutHeadsetConnected ("D");

    bar.MicNameChangedActionCallback ("M", "new");
    EXPECT_EQ (entry ("M").getHWDisplayName(), "new");
    EXPECT_EQ (entry ("M").getDeviceButton().getTooltip(), "new");

    // M is in the bar but belongs to another family, so a Mix rename leaves it alone. The
    // placeholder goes on answering with an empty name after the headset rename.
    bar.MixNameChangedActionCallback ("M", "wrong family");
    bar.HeadsetNameChangedActionCallback ("D", "a dongle keeps no name");
    EXPECT_EQ (entry ("M").getHWDisplayName(), "new");
    EXPECT_EQ (entry ("D").getHWDisplayName(), "");
}

TEST_F (BarTest, ALinkedHeadsetTakesItsPlaceholdersPlaceAndADroppedOneLeavesARedPlaceholder)
{
    mixing.mixingDevicePresent = true;
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    bar.dongleWithoutHeadsetConnected ("D");
    // The repeated report is on purpose: a dongle that already has its placeholder must not get
    // another.
    bar.dongleWithoutHeadsetConnected ("D");
    bar.UpdateMicStudioControls ({ { "T", "studio" } });
    EXPECT_EQ (serials(), (Strings { "M", "D", "T" })) << "one placeholder per dongle";
    EXPECT_FALSE (entry ("D").getDeviceButton().isPulsing());

    // Removes the placeholder and remembers its position, the second in the bar, for the next new
    // headset. H then goes between M and T instead of to the end.
    bar.thisDongleHasHeadsetConnectionNow ("D");
    EXPECT_EQ (serials(), (Strings { "M", "T" }));
    bar.UpdateHeadsetControls ({ { "H", "headset" } });
    EXPECT_EQ (serials(), (Strings { "M", "H", "T" })) << "in the placeholder's place";
    auto& headset = entry ("H");
    EXPECT_TRUE (headset.getDeviceButton().isPulsing()) << "not the selected device: folded and pulsing";
    EXPECT_FALSE (headset.getDeviceButton().getToggleState());

    bar.UpdateHeadsetControls ({ { "H", "headset" }, { "H2", "another" } });
    EXPECT_EQ (serials(), (Strings { "M", "H", "T", "H2" })) << "the insert position is used once";
    EXPECT_FALSE (entry ("H2").getDeviceButton().isPulsing());

    // Unlike the placeholder made above for a dongle found without a headset, this one follows a
    // lost link and therefore pulses.
    bar.headsetDisconnectedFromConnectedDongle ("D");
    EXPECT_EQ (serials(), (Strings { "M", "H", "T", "H2", "D" })) << "appended at the end";
    EXPECT_TRUE (entry ("D").getDeviceButton().isPulsing());
    // The lost headset leaves with the next map update and not with the report before it, so H and
    // the placeholder D are in the bar together for a while.
    bar.UpdateHeadsetControls ({ { "H2", "another" } });
    EXPECT_EQ (serials(), (Strings { "M", "T", "H2", "D" }));

    bar.dongleWithoutHeadsetDisconnected ("D");
    EXPECT_EQ (serials(), (Strings { "M", "T", "H2" }));
}

TEST_F (BarTest, TheSelectedHeadsetComesBackWithoutAPulse)
{
    mixing.mixingDevicePresent = true;
    bar.UpdateHeadsetControls ({ { "H", "headset" } });
    clickIcon (entry ("H"));
    takeCalls();

    bar.headsetDisconnectedFromConnectedDongle ("D");
    bar.UpdateHeadsetControls ({});
    // H was the selected device, so its removal is reported to the listener.
    EXPECT_EQ (takeCalls(), (Calls { "removed" }));
    bar.thisDongleHasHeadsetConnectionNow ("D");
    bar.UpdateHeadsetControls ({ { "H", "headset" } });
    EXPECT_FALSE (entry ("H").getDeviceButton().isPulsing());
    // The bar still holds H as its selected device after the entry went, so the new entry comes
    // back selected. In the test above H was not selected and came back folded and pulsing.
    EXPECT_TRUE (entry ("H").getDeviceButton().getToggleState());
}

TEST_F (BarTest, BluetoothModeIsRememberedForPlaceholdersMadeLater)
{
    mixing.mixingDevicePresent = true;
    // No placeholder exists yet, so the bar has to keep the mode by serial. D stays on; E is
    // switched on and off again, and its later placeholder must start outside the mode.
    bar.setDongleBluetoothMode ("D", true);
    bar.setDongleBluetoothMode ("E", true);
    bar.setDongleBluetoothMode ("E", false);
    bar.dongleWithoutHeadsetConnected ("D");
    bar.dongleWithoutHeadsetConnected ("E");

    auto& d = dynamic_cast<DisconnectedDongleControl&> (entry ("D"));
    auto& e = dynamic_cast<DisconnectedDongleControl&> (entry ("E"));
    EXPECT_TRUE (d.isInBluetoothMode());
    EXPECT_EQ (d.getDeviceButton().getBadge(), HardwareIconBadge::bluetooth);
    EXPECT_FALSE (e.isInBluetoothMode());

    // With the placeholder already in the bar, the mode has to reach it directly.
    bar.setDongleBluetoothMode ("E", true);
    EXPECT_TRUE (e.isInBluetoothMode());
}

TEST_F (BarTest, TheMixerControlShowsWhileAMixingDeviceAndANonMixEntryArePresent)
{
    const auto mixerShown = [this] { return bar.getStandAloneMixer().isVisible(); };
    EXPECT_FALSE (mixerShown());
    EXPECT_TRUE (bar.getStandAloneSettings().isVisible());

    bar.UpdateMixControls ({ { "X", "mix" } });
    EXPECT_FALSE (mixerShown());
    EXPECT_EQ (takeCalls(), (Calls { "page mixerAssignments X 1" })) << "hidden, it reopens the first entry's page";

    mixing.mixingDevicePresent = true;
    bar.UpdateMixControls ({ { "X", "mix" }, { "Y", "mix" } });
    EXPECT_FALSE (mixerShown()) << "only Mix entries";
    takeCalls();

    // The mic is the first entry that is not a Mix, so both conditions now hold. With the control
    // shown, the update no longer opens a page.
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    EXPECT_TRUE (mixerShown());
    EXPECT_EQ (takeCalls(), Calls {});

    // Entries and mixing device stay as they are; the count alone hides the control at 1 and shows
    // it again at 2.
    bar.setMicCount (1);
    EXPECT_FALSE (mixerShown());
    bar.setMicCount (2);
    EXPECT_TRUE (mixerShown());
}

TEST (MainButtonBarWithoutMixing, AMissingMixerStateControlMeansNoMixingDevice)
{
    // Declared before the bar, which holds a pointer to it, so that it is destroyed after the bar.
    olvex::test::RecordingBarListener listener;
    MainButtonBar bar (&listener, nullptr);
    // Saved before the first check completes, which is when the bar returns to the last control
    // used.
    ASSERT_TRUE (SettingsFile::set ("lastActiveControl", "standAloneMixerButton"));

    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    EXPECT_FALSE (bar.getStandAloneMixer().isVisible());
    // Delivers the messages still waiting from the update before the record is cleared; otherwise
    // they would arrive later and mix with the calls of the first check.
    olvex::test::flushMessages();
    listener.calls.clear();

    bar.firstHardwareCheckComplete();
    olvex::test::flushMessages();
    EXPECT_EQ (listener.calls, (olvex::test::Calls { "page micAudioComponent M 0" })) << "the saved mixing page falls back";
    EXPECT_FALSE (bar.getStandAloneMixer().getButton().getToggleState());
    EXPECT_TRUE (bar.isFirstHardwareCheckDone());
}

TEST_F (BarTest, EntriesStackUnderTheMixerAndGrowWhenFoldedOut)
{
    mixing.mixingDevicePresent = true;
    bar.setSize (160, 1000); // a = 32, a folded slot 4.5 a = 144
    bar.UpdateMicrophoneControls ({ { "M", "mic" } });
    bar.UpdateMixScreenControls ("S", "screen");
    bar.UpdateMicStudioControls ({ { "T", "studio" } });

    // Each folded slot starts where the one above ends: the mixer fills 7 to 151, M runs to 295
    // and S to 439, where T begins. The settings control is placed from the bottom instead, at
    // 1000 - 144 = 856.
    EXPECT_EQ (bar.getStandAloneMixer().getBounds(), juce::Rectangle<int> (0, 7, 160, 144));
    EXPECT_EQ (entry ("M").getBounds(), juce::Rectangle<int> (0, 151, 160, 144));
    EXPECT_EQ (entry ("T").getY(), 439);
    EXPECT_EQ (bar.getStandAloneSettings().getBounds(), juce::Rectangle<int> (0, 856, 160, 144));

    entry ("S").toggleThisControlOn ({});
    // The entry was unfolded directly and not by a click, so the bar is laid out here before the
    // bounds are read.
    bar.resized();
    // Each page button adds 4 a = 128 pixels, so two make 144 + 256 = 400 and T moves down to 295
    // + 400 = 695.
    EXPECT_EQ (entry ("S").getHeight(), 144 + 8 * 32) << "two page buttons";
    EXPECT_EQ (entry ("T").getY(), 295 + 400);
    entry ("M").toggleThisControlOn ({});
    bar.resized();
    EXPECT_EQ (entry ("M").getHeight(), 144 + 16 * 32) << "four page buttons";
    // The first page button sits at 144, right below the icon's slot, and the second 128 further
    // down. A button 112 wide is centred in 160 with 24 on each side.
    EXPECT_EQ (entry ("M").getPageButtons()[1]->getBounds(), juce::Rectangle<int> (24, 272, 112, 112));
    // M now ends at 151 + 656 = 807, so the entries below it reach past 856, and the settings
    // control does not give way to them.
    EXPECT_EQ (bar.getStandAloneSettings().getY(), 856) << "pinned to the bottom";
}

TEST_F (BarTest, SnapshotOfABarWithSeveralDevices)
{
    olvex::test::SharedLookAndFeel lnf;
    mixing.mixingDevicePresent = true;
    bar.setSize (100, 1080); // narrower than in the window, so that every entry fits the picture
    bar.UpdateMicrophoneControls ({ { "M", "Podcast Mic" } });
    bar.UpdateMixScreenControls ("S", "Desk Screen");
    bar.UpdateMicStudioControls ({ { "T", "Studio" } });
    bar.UpdateHeadsetControls ({ { "H", "Headset" } });
    bar.dongleWithoutHeadsetConnected ("D");
    // D is put in Bluetooth mode and E is not, so the picture shows both badges.
    bar.setDongleBluetoothMode ("D", true);
    bar.dongleWithoutHeadsetConnected ("E");

    bar.selectButtonsAndPageForHW (HardwareType::Mic, "M", "lighting");
    takeCalls();
    entry ("H").getDeviceButton().startPulse (juce::Colour (MainButtonBar::linkedPulseColour), 1);
    // Twenty steps of 0.12 bring the pulse to phase 2.4, short of its peak at pi. A fixed number
    // of steps gives the same picture on each run.
    for (int i = 0; i < 20; ++i)
        entry ("H").getDeviceButton().timerCallback();
    entry ("S").getDeviceButton().setState (juce::Button::buttonOver);

    const auto image = olvex::test::renderComponent (bar, 100, 1080);
    EXPECT_TRUE (olvex::test::saveSnapshot (image, "shell_hardware_bar").existsAsFile());
    // Samples the background near the corner. The rest of the picture is there to be looked at and
    // is not compared.
    EXPECT_TRUE (olvex::test::pixelIs (image, 2, 2, juce::Colour (0xff0e0e11)));
}
