// The headset's mic setup tab over the application's own system-audio facade: on the simulated
// audio system's headset endpoints, a linked monitor sets the endpoints' volume and a volume
// change of an endpoint moves the monitor.
#include "SystemAudioTestSupport.h"

#include "../micpages/VoiceEqTestSupport.h"
#include "headphonepages/HeadsetHeadphoneEQLevelsPanel.h"
#include "micpages/HeadsetMicSetupTab.h"
#include "systemaudio/SystemAudioControl.h"
#include "ui/UiTestHelpers.h"

using namespace hal_test;

namespace
{
const std::string cableHeadset = "AppleUSBAudioEngine:OLVEX:OLVEX Headset:HS0001:2,1";

// Runs the panels against simulated endpoints and a recording headset. The base sets up first,
// then the device table is loaded and the application's volume control installed, so all three are
// in place before a test body builds a tab or panel.
struct HeadsetMonitorLink : olvex::test::SystemAudioTest
{
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        loadTable ("olvex-usb-audio");
        ISystemAudioOutputControl::install (&SystemAudioControlFactory::instance());
        // Held before any tab exists, so the link is already on when the first test builds its tab
        // and moves the monitor.
        headset->hold ((unsigned) HeadsetAudioParameters::LevelLink, 1);
        headset->holdF ((unsigned) HeadsetAudioParameters::MicMonitorLevel, -20.0f);
    }

    void TearDown() override
    {
        // The control is uninstalled before the base tears down, the reverse of the order in
        // SetUp.
        ISystemAudioOutputControl::install (nullptr);
        SystemAudioTest::TearDown();
    }

    static Float32 outputVolume (const std::string& uid)
    {
        // Starts outside the 0 to 1 volume range, so a read that leaves it untouched cannot pass
        // for the silent 0.0 that a test expects.
        Float32 volume = -1.0f;
        EXPECT_EQ (get (casim::deviceForUID (uid), address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput), volume), noErr);
        return volume;
    }

    olvex::test::SharedLookAndFeel shared;
    std::shared_ptr<olvex::test::RecordingHeadset> headset = std::make_shared<olvex::test::RecordingHeadset>();
    // The same object as headset, under the interface type the panels take. Members initialise in
    // declaration order, so this must stay below headset or it would copy a pointer not yet
    // constructed.
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
};
} // namespace

TEST_F (HeadsetMonitorLink, TheLinkedMonitorSetsTheEndpointsAndFollowsTheirVolume)
{
    HeadsetMicSetupTab tab (slot, &shared.lnf);
    tab.setSize (700, 240);
    tab.setVisible (true);
    ASSERT_TRUE (tab.getAttachedEndpointNames().contains ("Headphones (OLVEX Headset)")) << tab.getAttachedEndpointNames().joinIntoString (", ");
    EXPECT_FALSE (tab.getAttachedEndpointNames().contains ("OLVEX Mic")) << tab.getAttachedEndpointNames().joinIntoString (", ");
    EXPECT_EQ (tab.getChosenEndpointName(), "Headphones (OLVEX Headset)");

    auto& monitor = tab.getPanel().micMonitorSlider;
    // Linked, the endpoint gets (dB + 35) / 41: 6 dB gives 41 / 41 = 1.0, and -14.5 dB gives 20.5
    // / 41 = 0.5. Both are exact in binary, hence the plain equality checks.
    monitor.setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (outputVolume (cableHeadset), 1.0f);
    monitor.setValue (-14.5, juce::sendNotificationSync);
    EXPECT_EQ (outputVolume (cableHeadset), 0.5f);
    // The formula would give -5 / 41 here; the endpoint must end at 0, not below it.
    monitor.setValue (-40.0, juce::sendNotificationSync);
    EXPECT_EQ (outputVolume (cableHeadset), 0.0f);

    // The headset's own volume moves: the monitor follows (41 x 0.25 - 35 dB).
    ASSERT_TRUE (casim::setVolume (cableHeadset, false, kAudioObjectPropertyElementMain, 0.25f));
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return monitor.getValue() == -24.75; }, 5000))
        << "the volume announcement did not reach the monitor; it reads " << monitor.getValue();
    // Following the endpoint also stores the new level in the headset's parameter, not just in the
    // slider.
    EXPECT_EQ (headset->valueF ((unsigned) HeadsetAudioParameters::MicMonitorLevel), -24.75f);

    // Unlinked: neither side follows the other.
    headset->hold ((unsigned) HeadsetAudioParameters::LevelLink, 0);
    // Linked, 0 dB would have set 35 / 41, about 0.85; the endpoint keeps the 0.25 it was given
    // above.
    monitor.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (outputVolume (cableHeadset), 0.25f);
    ASSERT_TRUE (casim::setVolume (cableHeadset, false, kAudioObjectPropertyElementMain, 0.75f));
    // Waiting for the tab to see 0.75 proves the announcement arrived. Without it, the next check
    // could pass merely because nothing had been delivered yet; a linked monitor would have moved
    // to -4.25 dB.
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return std::abs (tab.getOsVolume() - 0.75) < 1e-6; }, 5000));
    EXPECT_EQ (monitor.getValue(), 0.0);

    tab.setVisible (false);
    EXPECT_TRUE (tab.getAttachedEndpointNames().isEmpty());
}

TEST_F (HeadsetMonitorLink, TheHeadphoneLevelPanelSetsEveryHeadsetEndpoint)
{
    const std::string wireless = "AppleUSBAudioEngine:OLVEX:OLVEX Headset Wireless:DG0001:2,1";
    // Set before the panel is built, so a slider at 60 can only come from reading the endpoint.
    ASSERT_TRUE (casim::setVolume (cableHeadset, false, kAudioObjectPropertyElementMain, 0.6f));
    HeadsetHeadphoneEQLevelsPanel panel (slot, &shared.lnf);
    panel.setSize (200, 110);
    panel.setActive (true);
    const auto& names = panel.getEndpoints().getNames();
    EXPECT_TRUE (names.contains ("Headphones (OLVEX Headset)")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("Headphones (OLVEX Headset Wireless)")) << names.joinIntoString (", ");
    EXPECT_FALSE (names.contains ("OLVEX Mic")) << names.joinIntoString (", ");
    EXPECT_EQ (panel.getEndpoints().getChosenName(), "Headphones (OLVEX Headset)");
    EXPECT_NEAR (panel.getHeadphoneSlider().getValue(), 60.0, 1e-3) << "the chosen endpoint feeds the slider";

    // The slider counts in percent, so 37 becomes 0.37, and it reaches both headsets although only
    // one is the chosen endpoint.
    panel.getHeadphoneSlider().setValue (37.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (outputVolume (cableHeadset), 0.37f);
    EXPECT_FLOAT_EQ (outputVolume (wireless), 0.37f);

    // The chosen endpoint's own volume moves the slider.
    ASSERT_TRUE (casim::setVolume (cableHeadset, false, kAudioObjectPropertyElementMain, 0.8f));
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return std::abs (panel.getHeadphoneSlider().getValue() - 80.0) < 1e-3; }, 5000))
        << "the slider reads " << panel.getHeadphoneSlider().getValue();

    panel.setActive (false);
    EXPECT_FALSE (panel.getEndpoints().isAttached());
    // Would write 0.1 if the panel were still attached; the endpoint keeps the 0.8 set before.
    panel.getHeadphoneSlider().setValue (10.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (outputVolume (cableHeadset), 0.8f) << "detached: the slider moves nothing";
}
