// The headset's mic setup tab over a recording headset and a system-audio facade of the test's
// own, and the headphone endpoint picker.

#include "MicPagesTestSupport.h"
#include "FakeSystemOutputs.h"
#include "VoiceEqTestSupport.h"

#include "micpages/HeadsetMicSetupTab.h"
#include "micpages/OlvexHeadphoneEndpointPicker.h"

using namespace olvex::test;
using W = RecordingHeadset::Write;

// Each row gives the endpoint names, the exact name to try first, a token the picked name must
// hold, and the expected pick. An empty pick means that no name qualifies.
TEST (EndpointPicker, ChoosesAmongTheNamesHoldingTheToken)
{
    // The expected fallback stands second here, so a picker that took the first name holding the
    // token would fail the rows with an empty or foreign exact name.
    const std::vector<juce::String> two { "OLVEX Headset Wireless", "Headphones (OLVEX Headset Wireless)" };
    // Neither match has the "Headphones (...)" form, so the first of them is expected. "Speakers"
    // leads the list so that index 0 is a wrong answer.
    const std::vector<juce::String> plain { "Speakers", "OLVEX Headset Wireless Chat", "OLVEX Headset Wireless Game" };
    struct Case
    {
        const std::vector<juce::String>* names;
        const char* exact;
        const char* token;
        const char* picked;
    };
    // The exact name wins only if it is listed and also holds the token: "Speakers" is in the
    // second list but lacks "OLVEX Headset", so the pick falls back to the Chat endpoint. With the
    // token "OLVEX Mic" even a listed exact name yields nothing. The last row pins that the token
    // is matched with its case.
    const Case cases[] = {
        { &two, "OLVEX Headset Wireless", "OLVEX Headset Wireless", "OLVEX Headset Wireless" },
        { &two, "", "OLVEX Headset Wireless", "Headphones (OLVEX Headset Wireless)" },
        { &two, "Speakers", "OLVEX Headset Wireless", "Headphones (OLVEX Headset Wireless)" },
        { &plain, "", "OLVEX Headset Wireless", "OLVEX Headset Wireless Chat" },
        { &plain, "Speakers", "OLVEX Headset", "OLVEX Headset Wireless Chat" },
        { &plain, "Speakers", "OLVEX Mic", "" },
        { &two, "OLVEX Headset Wireless", "OLVEX Mic", "" },
        { &plain, "OLVEX Headset Wireless Game", "OLVEX Headset Wireless", "OLVEX Headset Wireless Game" },
        { &plain, "", "olvex headset", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OlvexHeadphoneEndpointPicker::pickHeadphoneEndpointName (*c.names, c.exact, c.token), c.picked)
            << "exact \"" << c.exact << "\", token \"" << c.token << "\"";
}

namespace
{
// Runs the tab against fakes with no real audio device or headset. Members are built in
// declaration order and destroyed in reverse, so the factory is installed before the tab exists
// and the tab goes while the clock, the system and the factory are still alive.
struct HeadsetMicSetup : ::testing::Test
{
    HeadsetMicSetup()
    {
        // Two names hold the headset's token. "OLVEX Mic" shares only the brand and must stay
        // unattached, and the default device is deliberately no headset endpoint.
        system.devices = { "Speakers", "OLVEX Headset", "Headphones (OLVEX Headset)", "OLVEX Mic" };
        system.defaultDevice = "Speakers";
        // The volumes differ so that the value the tab reads tells which endpoint it chose.
        system.volume = { { "OLVEX Headset", 0.3f }, { "Headphones (OLVEX Headset)", 0.7f } };
        // Parameter 242 is the monitor level in dB and 251 the mic gain. They are held before the
        // first showing, because showing is what loads them.
        headset->holdF (242, -14.5f);
        headset->hold (251, 7);
        tab.setSize (700, 240);
        tab.setVisible (false);
    }

    // JUCE reports a visibility change only when the flag really changes, so the tab is hidden
    // first. That makes a second call reload as well.
    void show()
    {
        tab.setVisible (false);
        tab.setVisible (true);
    }
    // The synchronous notification runs the tab's handler before this returns, so writes can be
    // checked at once. JUCE sends nothing if the slider already has the value.
    void moveMonitor (double db) { tab.getPanel().micMonitorSlider.setValue (db, juce::sendNotificationSync); }
    // Empties the record as it returns it, so each call yields just the writes since the one
    // before.
    std::vector<W> takeWrites() { return std::exchange (headset->writes, {}); }
    /** Delivers a system volume change as the facade would, from another thread, and waits for it. */
    bool deliver (float v)
    {
        // The wait ends when the stored volume differs from this one. Delivering the volume
        // already stored would therefore run into the 2000 ms limit and return false.
        const auto before = tab.getOsVolume();
        std::thread ([this, v] { tab.setVolume (v); }).join();
        return runMessageLoopUntil ([&] { return tab.getOsVolume() != before; }, 2000);
    }

    ManualClock clock;
    SharedLookAndFeel shared;
    FakeSystem system;
    FakeFactory factory { system };
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    // The tab sees this pointer, not the one above. A test can reset it to take the headset away
    // and still inspect what was recorded.
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    HeadsetMicSetupTab tab { slot, &shared.lnf };
};
} // namespace

TEST_F (HeadsetMicSetup, ShowingLoadsGainAndMonitorAndAttachesTheEndpoints)
{
    show();
    EXPECT_EQ (tab.getPanel().micGainSlider.getValue(), 7.0);
    EXPECT_EQ (tab.getPanel().micMonitorSlider.getValue(), -14.5);
    // Loading the sliders must not echo their values back to the headset.
    EXPECT_TRUE (headset->writes.empty());

    EXPECT_EQ (tab.getAttachedEndpointNames(), juce::StringArray ({ "OLVEX Headset", "Headphones (OLVEX Headset)" }));
    // The default device, "Speakers", is not among the attached names, so the pick falls to the
    // "Headphones (...)" one.
    EXPECT_EQ (tab.getChosenEndpointName(), "Headphones (OLVEX Headset)");
    EXPECT_EQ (system.lastCounterpart, &tab) << "the tab hears of the system's changes";
    EXPECT_NEAR (tab.getOsVolume(), 0.7, 1e-6) << "the chosen endpoint's volume";
    // The scale runs from -35 dB to 6 dB: (-14.5 + 35) / 41 = 0.5.
    EXPECT_NEAR (tab.getNormalisedMonitor(), 0.5, 1e-9);
    EXPECT_TRUE (tab.isPolling());

    tab.setVisible (false);
    EXPECT_FALSE (tab.isPolling());
    EXPECT_TRUE (tab.getAttachedEndpointNames().isEmpty());
    EXPECT_EQ (system.removed, juce::StringArray ({ "OLVEX Headset", "Headphones (OLVEX Headset)" }));

    // Behind the dongle only the wireless endpoints count; the default one wins when it is one of them.
    headset->dongle = true;
    // The first name would match by cable but lacks "Wireless", so it must drop out now.
    system.devices = { "OLVEX Headset", "Headphones (OLVEX Headset Wireless)", "OLVEX Headset Wireless Chat" };
    // Without this default the "Headphones (...)" name would be the expected choice.
    system.defaultDevice = "OLVEX Headset Wireless Chat";
    show();
    EXPECT_EQ (tab.getAttachedEndpointNames(),
               juce::StringArray ({ "Headphones (OLVEX Headset Wireless)", "OLVEX Headset Wireless Chat" }));
    EXPECT_EQ (tab.getChosenEndpointName(), "OLVEX Headset Wireless Chat");
}

TEST_F (HeadsetMicSetup, GainAndMonitorWriteTheHeadset)
{
    show();
    // 4 differs from the loaded 7, otherwise no notification would be sent. The expected word
    // comes from the panel's own conversion.
    tab.getPanel().micGainSlider.setValue (4, juce::sendNotificationSync);
    moveMonitor (-20.0);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RecordingHeadset::u (251, (unsigned) tab.getPanel().getMicGain()),
                                               RecordingHeadset::f (242, -20.0f) }));
}

TEST_F (HeadsetMicSetup, ALinkedMonitorSetsEveryEndpointsVolume)
{
    // Parameter 248 links the monitor to the system volume.
    headset->hold (248, 1);
    show();
    struct Case
    {
        double db;
        float volume;
    };
    // The volume is (dB + 35) / 41, held at 0 from below: -20 gives 15 / 41, and -40 gives 0. Each
    // row differs from the one before so that the slider really moves, and the last leaves the
    // volumes at 0 for the unlinked check.
    const Case cases[] = { { 6.0, 1.0f }, { -35.0, 0.0f }, { -20.0, 15.0f / 41.0f }, { -40.0, 0.0f }, { -14.5, 0.5f }, { -100.0, 0.0f } };
    for (const auto& c : cases)
    {
        moveMonitor (c.db);
        EXPECT_NEAR (system.volume["OLVEX Headset"], c.volume, 1e-6) << c.db;
        EXPECT_NEAR (system.volume["Headphones (OLVEX Headset)"], c.volume, 1e-6) << c.db;
        EXPECT_NEAR (tab.getOsVolume(), c.volume, 1e-6) << c.db;
    }

    // The tab is not shown again, so the link must be read at the time of the move. Still linked,
    // 0 dB would set 35 / 41, about 0.85.
    headset->hold (248, 0);
    moveMonitor (0.0);
    EXPECT_EQ (system.volume["OLVEX Headset"], 0.0f) << "unlinked: the system's volumes stay";
    EXPECT_EQ (headset->valueF (242), 0.0f);
}

TEST_F (HeadsetMicSetup, ASystemVolumeChangeMovesTheLinkedMonitor)
{
    headset->hold (248, 1);
    show();
    takeWrites();

    // 0.5 * 41 - 35 = -14.5, which the slider already shows. The write is expected all the same,
    // as the first of the two below.
    ASSERT_TRUE (deliver (0.5f));
    EXPECT_EQ (tab.getPanel().micMonitorSlider.getValue(), -14.5);
    // Volume 0 maps to the slider's -100, not to the -35 dB that the straight line would give.
    ASSERT_TRUE (deliver (0.0f));
    EXPECT_EQ (tab.getPanel().micMonitorSlider.getValue(), -100.0);
    EXPECT_EQ (takeWrites(), (std::vector<W> { RecordingHeadset::f (242, -14.5f), RecordingHeadset::f (242, -100.0f) }));

    ASSERT_TRUE (deliver (0.004f));
    EXPECT_NEAR (tab.getOsVolume(), 0.004, 1e-6);
    EXPECT_TRUE (takeWrites().empty()) << "a change under 0.005 is only stored";
    EXPECT_EQ (tab.getPanel().micMonitorSlider.getValue(), -100.0);

    ASSERT_TRUE (deliver (1.5f));
    EXPECT_EQ (tab.getPanel().micMonitorSlider.getValue(), 6.0) << "clamped to 1";
    takeWrites();

    // Linked, 0.25 would move the monitor to -24.75 dB and write it.
    headset->hold (248, 0);
    ASSERT_TRUE (deliver (0.25f));
    EXPECT_TRUE (takeWrites().empty()) << "unlinked: only stored";
}

TEST_F (HeadsetMicSetup, AChangePostedToADestroyedTabIsDropped)
{
    auto doomed = std::make_unique<HeadsetMicSetupTab> (slot, &shared.lnf);
    // Linked, so that a change that did arrive would leave a write. Unlinked, the check below
    // would pass either way.
    headset->hold (248, 1);
    doomed->setVolume (0.5f);
    doomed.reset();
    // The change is still queued when the tab goes. Running the loop gives it the chance to be
    // delivered.
    pumpMessageLoop (50);
    EXPECT_TRUE (headset->writes.empty());
}

TEST_F (HeadsetMicSetup, ThePollReattachesWhenTheEndpointsChange)
{
    show();
    clock.advance (HeadsetMicSetupTab::pollIntervalMs);
    EXPECT_EQ (system.controlsMade["OLVEX Headset"], 1) << "unchanged: nothing happens";

    system.devices = { "Speakers" };
    // One millisecond short of the poll the old endpoints must still be attached; the next
    // millisecond brings the poll.
    clock.advance (HeadsetMicSetupTab::pollIntervalMs - 1);
    EXPECT_EQ (tab.getAttachedEndpointNames().size(), 2);
    clock.advance (1);
    EXPECT_TRUE (tab.getAttachedEndpointNames().isEmpty()) << "unplugged";

    system.devices = { "OLVEX Headset" };
    // A new volume shows that the tab reads the control it has just made instead of keeping its
    // old value.
    system.volume["OLVEX Headset"] = 0.9f;
    clock.advance (HeadsetMicSetupTab::pollIntervalMs);
    EXPECT_EQ (tab.getAttachedEndpointNames(), juce::StringArray ({ "OLVEX Headset" }));
    EXPECT_EQ (tab.getChosenEndpointName(), "OLVEX Headset");
    EXPECT_NEAR (tab.getOsVolume(), 0.9, 1e-6);

    system.defaultDevice = "OLVEX Headset";
    system.devices = { "Headphones (OLVEX Headset)", "OLVEX Headset" };
    clock.advance (HeadsetMicSetupTab::pollIntervalMs);
    EXPECT_EQ (tab.getChosenEndpointName(), "OLVEX Headset") << "the default one";
    EXPECT_EQ (tab.getAttachedEndpointNames().size(), 2);
}

// The facade destroys the first control when a second is made under the same name, so making one
// per list entry would leave the tab with a dangling pointer. Both entries are listed, yet one
// control is made.
TEST_F (HeadsetMicSetup, EndpointsSharingANameShareOneControl)
{
    system.devices = { "OLVEX Headset", "OLVEX Headset" };
    headset->hold (248, 1);
    show();
    EXPECT_EQ (tab.getAttachedEndpointNames().size(), 2);
    EXPECT_EQ (system.controlsMade["OLVEX Headset"], 1);
    moveMonitor (6.0);
    EXPECT_EQ (system.volume["OLVEX Headset"], 1.0f);
}

TEST_F (HeadsetMicSetup, WithoutAHeadsetNothingLoadsAttachesOrWrites)
{
    // The tab was built with a headset, so it has to notice the empty pointer when it is shown and
    // on each slider move.
    slot.reset();
    show();
    EXPECT_TRUE (tab.getAttachedEndpointNames().isEmpty());
    EXPECT_FALSE (tab.isPolling());
    moveMonitor (3.0);
    tab.getPanel().micGainSlider.setValue (3, juce::sendNotificationSync);
    EXPECT_TRUE (headset->writes.empty());
    EXPECT_TRUE (system.controlsMade.empty());
}
