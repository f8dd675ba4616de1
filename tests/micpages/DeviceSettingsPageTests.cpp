// The Mic's and the Studio's settings pages over simulated devices: what each row shows and
// writes, and the rename round trip through the real name handler.

#include "DeviceRigs.h"
#include "DeviceLookup.h"

#include "common/SettingsFile.h"
#include "micpages/MicSettingsComponentContainer.h"
#include "micpages/MicStudioSettingsContainer.h"
#include "profiles/DeviceNameStore.h"
#include "profiles/MicrophoneNameHandler.h"
#include "shell/MixingStateInterfaces.h"

namespace olvex::test
{
namespace
{
/** The row of a one-row settings group. */
SettingsToggleComponent& rowOf (SettingsToggleComponentGroup& group)
{
    // The group must already hold its row, since front() of an empty list has no valid result.
    return *group.getToggleItems().front();
}

bool rowIsOn (SettingsToggleComponentGroup& group)
{
    return rowOf (group).getToggleButton().getToggleState();
}

/** The user flips the row's button; the button reports its click asynchronously. */
void flip (SettingsToggleComponentGroup& group)
{
    // triggerClick() only posts the click, so without the pump below, the row, the settings and
    // the device would still be in their old state when the caller looks.
    rowOf (group).getToggleButton().triggerClick();
    pumpMessageLoop (30);
}

/** Shows the container after a hide, as page switching does. */
void reshow (juce::Component& container)
{
    // JUCE reports a visibility change only when the flag really changes, so setVisible (true)
    // alone would do nothing on a container that is already showing, and the row would not be read
    // again.
    container.setVisible (false);
    container.setVisible (true);
}

// ---- Mic ------------------------------------------------------------------------------------------

struct MicSettingsPageTest : ::testing::Test
{
    void SetUp() override
    {
        lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        // Row 14 holds the USB mode: the tests set it through MicUsbMode and read it back at this
        // row's address. It starts at 1, which the page shows as on.
        mic.start ({ { 14, 1 } });
        lookup.mics[serial] = mic.slotValue;
        container.setBounds (0, 0, 1240, 720);
        container.setUsbDeviceAccess (&lookup);
        container.setActiveMicUINameAndSerialNumber (serial, "Desk Mic");
    }

    MicSettingsComponent& page() { return container.getSettingsComponent(); }
    SettingsToggleComponentGroup& group() { return page().getToggleGroup(); }
    // Reads the word in the simulated Mic itself, not the one held by the interface, so a flush()
    // has to come first for a write the page has just made.
    unsigned modeOnMic() { return mic.sim().deviceValue (mic.address (14)); }

    const juce::String serial { "MIC0001" };
    CustomLookAndFeel lookAndFeel;
    MicRig mic;
    DeviceLookup lookup;
    MicSettingsComponentContainer container { &lookAndFeel, nullptr };
};

// Each case puts the row into a known state, changes the word behind it and shows the page again.
// Words 0 and 1 turn the row on and 2 turns it off, while 3 leaves it as it was, so 3 is tried
// from both states.
TEST_F (MicSettingsPageTest, TheRowShowsTheMicsUsbModeWhenShownAndLeavesAnUnknownWord)
{
    EXPECT_EQ (container.getName(), "mic settings");
    EXPECT_EQ (page().getPageTitle(), "OLVEX Mic");
    ASSERT_NE (page().getDeviceIconButton(), nullptr);
    EXPECT_EQ (page().getDeviceIconButton()->getName(), "micIcon");
    EXPECT_EQ (rowOf (group()).getLabel().getText(), "Enable Mic Compliancy Mode");

    struct Case
    {
        unsigned word;
        bool shownBefore, shownAfter;
    };
    for (auto c : { Case { 0, false, true }, Case { 1, false, true }, Case { 2, true, false }, Case { 3, true, true }, Case { 3, false, false } })
    {
        SCOPED_TRACE (juce::String ("word ") + juce::String (c.word) + (c.shownBefore ? ", row on" : ", row off"));
        // For 0, 1 and 2 the row starts opposite to the expected result, so a reload that did
        // nothing would fail the case.
        group().showToggleState (SystemToggles::micCompliancyMode, c.shownBefore);
        mic.slotValue->setParameterU (MicAudioParameters::MicUsbMode, c.word);
        reshow (container);
        EXPECT_EQ (rowIsOn (group()), c.shownAfter);
        EXPECT_EQ (rowOf (group()).getSlider().getValue(), c.shownAfter ? 1.0 : 0.0);
    }
}

// The words written are not symmetrical: the Mic starts at 1, switching off writes 2, and
// switching on again writes 0, not the original 1. Both 0 and 1 show as on.
TEST_F (MicSettingsPageTest, SwitchingClearsThePendingRestoreThenWritesTheMode)
{
    SettingsFile::set ("micDriverModeRestorePending_" + serial, true);
    reshow (container);
    ASSERT_TRUE (rowIsOn (group())) << "the Mic starts compliant (1)";

    flip (group());
    EXPECT_FALSE (rowIsOn (group()));
    // The default is true, so a missing key fails as well: the switch has to leave a stored false.
    EXPECT_FALSE (SettingsFile::getBool ("micDriverModeRestorePending_" + serial, true));
    ASSERT_TRUE (mic.flush());
    EXPECT_EQ (modeOnMic(), 2u);

    flip (group());
    ASSERT_TRUE (mic.flush());
    EXPECT_EQ (modeOnMic(), 0u);
}

// A click that cannot reach a Mic must leave everything as it was. Two ways of not reaching one
// are tried, an empty lookup and no registry at all, and after both the row, the pending-restore
// flag and the Mic's own word must be unchanged.
TEST_F (MicSettingsPageTest, ARowThatReachesNoMicGoesBackAndStoresNothing)
{
    reshow (container);
    ASSERT_TRUE (rowIsOn (group()));
    SettingsFile::set ("micDriverModeRestorePending_" + serial, true);

    // Unplugged, then never given a registry: the row stays as the Mic was.
    lookup.mics.clear();
    flip (group());
    EXPECT_TRUE (rowIsOn (group()));
    container.setUsbDeviceAccess (nullptr);
    flip (group());
    EXPECT_TRUE (rowIsOn (group()));
    // Here the default is false, so only a flag that is still stored as true passes.
    EXPECT_TRUE (SettingsFile::getBool ("micDriverModeRestorePending_" + serial, false));
    ASSERT_TRUE (mic.flush());
    EXPECT_EQ (modeOnMic(), 1u);

    // Back, with the Mic switched off meanwhile: shown again, the row follows it.
    container.setUsbDeviceAccess (&lookup);
    lookup.mics[serial] = mic.slotValue;
    mic.slotValue->setParameterU (MicAudioParameters::MicUsbMode, 2);
    reshow (container);
    EXPECT_FALSE (rowIsOn (group()));
}

// The round trip is label, container, name handler, then back from the handler to the container as
// a listener. The new name has to show up in the handler's map, in the names file and on the page.
TEST_F (MicSettingsPageTest, ARenameGoesThroughTheNameHandlerAndReachesOnlyItsOwnPage)
{
    auto handler = std::make_shared<MicrophoneNameHandler>();
    handler->setNewConnectedMicrophoneList ({ serial, "MIC0002" });
    handler->addMicNameChangeListener (&container);
    DeviceNameHandlers names;
    names.mic = handler;
    container.setNameHandlers (names);

    // The synchronous notification runs the chain before setText() returns, so the checks need no
    // message loop.
    page().getDeviceNameLabel().setText ("Podcast Mic", juce::sendNotificationSync);
    EXPECT_EQ (handler->getMicSerialNumberToNameMap().at (serial), "Podcast Mic");
    const auto namesFile = DeviceNameStore::namesFolder().getChildFile ("OlvexMicNames.names");
    EXPECT_TRUE (namesFile.loadFileAsString().contains ("Podcast Mic")) << namesFile.getFullPathName();
    EXPECT_EQ (page().getDeviceName(), "Podcast Mic");
    EXPECT_EQ (page().getDeviceNameLabel().getText(), "Podcast Mic");

    // The second serial is on the handler's list but not on this page, so its rename must change
    // neither the name nor the serial shown.
    handler->sendMicNameChangeAction ("MIC0002", "Other Mic");
    EXPECT_EQ (page().getDeviceName(), "Podcast Mic");
    EXPECT_EQ (page().getSerialNumberValue().getText(), serial);
}

// The row's top is 6.5 units down, where a unit is the width / 26 + 0.5. At 1240 a unit is about
// 48.19 pixels and the top is 313; at 900 it is about 35.12 pixels and the top is 228.
TEST_F (MicSettingsPageTest, TheRowSitsBelowTheDeviceAndHidingMixingLaysThePageOutAgain)
{
    for (int w : { 1240, 900 })
    {
        container.setSize (w, 700);
        const float s = (float) w / 26.0f + 0.5f;
        // As high as its (empty) title line and its row, which 1.1 units are not: still inside
        // the device panel.
        EXPECT_EQ (group().getBounds(), juce::Rectangle<int> (0, (int) (6.5f * s), w, group().getContentHeight (w))) << w;
        EXPECT_GT (group().getHeight(), (int) (1.1f * s)) << w;
        EXPECT_LE ((float) group().getBottom(), page().getBottomOfDeviceArea()) << w;
    }
    // Moves the row to a place the layout would not choose, so hideMicMixing() passes only if it
    // lays the page out again. The width is still 900 from the last turn of the loop.
    group().setBounds (5, 5, 10, 10);
    page().hideMicMixing();
    EXPECT_EQ (group().getY(), (int) (6.5f * (900.0f / 26.0f + 0.5f)));

    container.setSize (1240, 720);
    reshow (container);
    snapshot (container, 1240, 720, "mic_settings_page");
}

// ---- Studio ---------------------------------------------------------------------------------------

/** Writes the order of what a switch calls, with the state the settings file and the Studio
    are in at that moment. */
struct SwitchLog : IStudioVirtualDevicesUpdater, IMicAndStudioMixerStateControl
{
    struct Listener : IMicStudioDriverProfileChangeListener
    {
        Listener (SwitchLog& l, juce::String n) : log (l), name (std::move (n)) {}
        void studioLinkChannelCountChanged() override { log.events.add (name); }
        SwitchLog& log;
        juce::String name;
    };

    // Reads the setting and both words at the moment of the call, so the logged line shows whether
    // they were written before the virtual devices were updated. A setting that was never stored
    // logs as true.
    void updateStudioVirtualDevices (const juce::String& serial) override
    {
        events.add ("virtual devices " + serial + ": fourChannel " + (SettingsFile::getBool ("secondPCisfourChannel", true) ? "true" : "false")
                    + ", 12 = " + juce::String (studio->getParameterU (static_cast<MicAudioParameters> (12)))
                    + ", 13 = " + juce::String (studio->getParameterU (static_cast<MicAudioParameters> (13))));
    }

    void enableMixingForMicOrStudioOrDongleOrHeadset() override {}
    void disableMixingForMicAndStudioAndHeadsetAndDongle() override {}
    // The one answer a test varies; a switch carries it into row 13.
    bool isMixingForMicOrStudioOrHeadsetEnabled() override { return mixing; }
    bool isMicPresent() override { return false; }
    bool isStudioPresent() override { return true; }
    bool isHeadsetPresent() override { return false; }
    bool isMixingDevicePresent() override { return true; }

    juce::StringArray events;
    bool mixing = false;
    // Has to be set before a switch is made, because updateStudioVirtualDevices() dereferences it.
    std::shared_ptr<MicParameterInterface> studio;
};

struct StudioSettingsPageTest : ::testing::Test
{
    void SetUp() override
    {
        lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        // Row 12 is the link mode, where 1 is four channels and 0 is driverless; row 13 is the
        // mixing flag.
        studio.start ({ { 12, 1 }, { 13, 0 } });
        log.studio = studio.slotValue;
        lookup.studios[serial] = studio.slotValue;
    }

    /** The page over the Studio, with or without a mixer-state control, and its two listeners. */
    std::unique_ptr<MicStudioSettingsContainer> makeContainer (bool withMixerState = true)
    {
        auto c = std::make_unique<MicStudioSettingsContainer> (&lookAndFeel, nullptr, withMixerState ? &log : nullptr, log);
        c->setBounds (0, 0, 1240, 720);
        c->setUsbDeviceAccess (&lookup);
        // The order of registration matters, as the tests expect "main component" before "mixer
        // page".
        c->addDriverProfileChangeListener (&first);
        c->addDriverProfileChangeListener (&second);
        c->setActiveMicStudioUINameAndSerialNumber (serial, "Studio");
        return c;
    }

    static SettingsToggleComponentGroup& group (MicStudioSettingsContainer& c) { return c.getSettingsComponent().getToggleGroup(); }
    unsigned onStudio (unsigned row)
    {
        EXPECT_TRUE (studio.flush());
        return studio.sim().deviceValue (studio.address (row));
    }

    const juce::String serial { "ST0001" };
    CustomLookAndFeel lookAndFeel;
    StudioRig studio;
    DeviceLookup lookup;
    SwitchLog log;
    SwitchLog::Listener first { log, "main component" }, second { log, "mixer page" };
};

// A new container starts hidden, so the first setVisible (true) is a real change and loads the
// row.
TEST_F (StudioSettingsPageTest, TheRowFollowsTheLinkModeOnEveryVisibilityChange)
{
    auto container = makeContainer();
    EXPECT_EQ (container->getName(), "StudioSettings");
    EXPECT_EQ (container->getSettingsComponent().getPageTitle(), "OLVEX Studio");
    EXPECT_EQ (container->getSettingsComponent().getDeviceIconButton()->getName(), "studioIcon");
    EXPECT_EQ (rowOf (group (*container)).getLabel().getText(), "Enable USB2 Driverless Mode");

    container->setVisible (true);
    EXPECT_FALSE (rowIsOn (group (*container))) << "1 is four channels";
    studio.slotValue->setParameterU (static_cast<MicAudioParameters> (12), 0);
    container->setVisible (false);
    EXPECT_TRUE (rowIsOn (group (*container))) << "hiding reloads too";
    studio.slotValue->setParameterU (static_cast<MicAudioParameters> (12), 7);
    container->setVisible (true);
    EXPECT_FALSE (rowIsOn (group (*container))) << "any word but 0 is off";
    EXPECT_TRUE (log.events.isEmpty()) << "showing writes nothing";
}

// The exact strings fix the order. With mixing on, the first flip has to log fourChannel false, 12
// = 0 and 13 = 1, so the setting and both words are in place before the virtual devices are
// updated, and both listeners come after that.
TEST_F (StudioSettingsPageTest, SwitchingWritesTheSettingTheModeAndTheMixingFlagThenRepublishesThenTellsTheListeners)
{
    struct Case
    {
        bool withMixerState, mixing;
        unsigned flag;
    };
    // The third case leaves mixing true in the log but gives the container no control to ask, so
    // the flag has to be 0.
    for (auto c : { Case { true, true, 1 }, Case { true, false, 0 }, Case { false, true, 0 } })
    {
        SCOPED_TRACE (c.withMixerState ? (c.mixing ? "mixing" : "not mixing") : "no mixer-state control");
        log.mixing = c.mixing;
        log.events.clear();
        studio.slotValue->setParameterU (static_cast<MicAudioParameters> (12), 1);
        auto container = makeContainer (c.withMixerState);
        container->setVisible (true);

        flip (group (*container));
        EXPECT_EQ (log.events.joinIntoString ("; "),
                   "virtual devices ST0001: fourChannel false, 12 = 0, 13 = " + juce::String (c.flag) + "; main component; mixer page");
        EXPECT_EQ (onStudio (12), 0u);
        EXPECT_EQ (onStudio (13), c.flag);

        log.events.clear();
        flip (group (*container));
        EXPECT_EQ (log.events.joinIntoString ("; "),
                   "virtual devices ST0001: fourChannel true, 12 = 1, 13 = " + juce::String (c.flag) + "; main component; mixer page");
        EXPECT_EQ (onStudio (12), 1u);
    }
}

TEST_F (StudioSettingsPageTest, AskingForTheModeTheStudioIsInWritesNothingButStillTellsTheListeners)
{
    auto container = makeContainer();
    container->setVisible (true);
    ASSERT_FALSE (rowIsOn (group (*container)));
    // The Studio went driverless behind the page's back; the user then switches the row on.
    studio.slotValue->setParameterU (static_cast<MicAudioParameters> (12), 0);
    // The write made just above has to go out before the counts are cleared, or it would be
    // counted as the page's.
    ASSERT_TRUE (studio.flush());
    studio.sim().clearCounts();

    flip (group (*container));
    EXPECT_EQ (log.events.joinIntoString ("; "), "main component; mixer page");
    EXPECT_FALSE (SettingsFile::contains ("secondPCisfourChannel"));
    ASSERT_TRUE (studio.flush());
    EXPECT_EQ (studio.sim().setCount (studio.address (13)), 0);
    EXPECT_EQ (studio.sim().setCount (studio.address (12)), 0);
}

// Only the lookup loses the Studio; the rig still holds it, so its word can be read at the end and
// must still be the 1 from SetUp().
TEST_F (StudioSettingsPageTest, ARowThatReachesNoStudioGoesBackButTheListenersAreStillTold)
{
    auto container = makeContainer();
    container->setVisible (true);
    lookup.studios.clear();

    flip (group (*container));
    EXPECT_FALSE (rowIsOn (group (*container)));
    EXPECT_EQ (log.events.joinIntoString ("; "), "main component; mixer page");
    EXPECT_FALSE (SettingsFile::contains ("secondPCisfourChannel"));
    EXPECT_EQ (onStudio (12), 1u);

    snapshot (*container, 1240, 720, "studio_settings_page");
}

} // namespace
} // namespace olvex::test
