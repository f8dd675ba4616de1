// Sessions, meters and default devices over the plug-in that olvex-audio-server hosts, in a private
// PipeWire session: a player's application id in the session list, a tone on a null source read by
// an input meter, the plug-in's nodes made the session's defaults, a player's row in the application
// list and its assignment to Music, and the source panel listing the session's null devices. Real sound runs in real time:
// waits are bounded and follow the audio; the activity's hold runs on the manual clock.
#include "HostedHubTestSupport.h"
#include "mixerpages/AudioSourceListComponent.h"
#include "mixerpages/MixScreenAppAssignmentsUI.h"
#include "support/MessageLoop.h"
#include "systemaudio/MixerProxy.h"
#include "systemaudio/MacAudioSessionDiscovery.h"
#include "systemaudio/MacDefaultDeviceManagement.h"
#include "systemaudio/MacPeakMeters.h"

#include <algorithm>

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr unsigned kRate = 48000;

// The base receives the UIDs of the two plug-in devices these tests depend on: the System output,
// used as a playback target and expected as the default sink, and the chat mic, expected as the
// default source.
class HostedSessions : public HostedHubTest
{
protected:
    HostedSessions() : HostedHubTest ({ proto::kSystemOutUID, proto::kChatMicInUID }) {}

    // Reads one key of subject 0 from the session's "default" metadata by running pw-metadata. The
    // result is the tool's raw text, so callers search it for a UID instead of comparing it whole.
    // The exit status is dropped: a failed run shows up as text without the UID, which a polling
    // caller simply tries again.
    std::string metadata (const char* key) const
    {
        std::string out;
        session->run ({ "pw-metadata", "-n", "default", "0", key }, &out);
        return out;
    }
};

// Compares whole names, so "Headphones (OLVEX Headset)" does not count as "Headphones".
bool contains (const std::vector<juce::String>& names, const juce::String& name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}
} // namespace

TEST_F (HostedSessions, APlayerIsListedByItsApplicationIdAndGoneTwoSecondsAfterItStops)
{
    ASSERT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone (1000.0, 3.0), 2, kRate));
    MacAudioSessionDiscovery sessions;
    sessions.getSessions(); // the plug-in reports from one read to the next
    // The application.id property set here is the key the session list is searched for below.
    const pid_t player = session->spawn ({ "pw-cat", "--playback", "--target", proto::kSystemOutUID, "-P",
                                           "{ application.id = org.example.Player }", "--channels", "2", file ("tone.wav") });
    bool listed = false;
    // The wait also ends when the player does, so its success does not prove a listing. The flag
    // latches the first sighting, and the separate check after the wait decides.
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        listed = listed || contains (sessions.getSessions(), "org.example.Player");
        return listed || Session::ended (player, 20);
    },
                            15000))
        << "waited for the player to be listed";
    EXPECT_TRUE (listed) << "listed while it played";
    EXPECT_EQ (sessions.getDeviceForAudioSession ("org.example.Player"), "System");
    std::string why;
    EXPECT_TRUE (Session::playedThrough (player, file ("tone.wav"), nullptr, 15000, &why)) << "the player did not finish: " << why;

    // A read after its last sound may still report it: the hold counts from there.
    sessions.getSessions();
    // The clock moves only by these calls, so the boundary is exact: 1999 ms is still inside the
    // hold and 1 ms more makes 2000. The read at 1999 must not renew the hold, or the last check
    // would still find the player.
    clock.advance (1999);
    EXPECT_TRUE (contains (sessions.getSessions(), "org.example.Player")) << "held for 2 s";
    clock.advance (1);
    EXPECT_FALSE (contains (sessions.getSessions(), "org.example.Player")) << "gone 2 s after it stopped";
}

TEST_F (HostedSessions, AnInputMeterReadsTheLevelOfAToneOnANullSource)
{
    MacPeakMeterCollector collector;
    auto meter = collector.getPeakMeterInfoForInputSource ("Line In");
    ASSERT_NE (meter, nullptr);
    ASSERT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone (1000.0, 3.0), 2, kRate));
    casim::setRealTimeCheck (true);
    const pid_t player = session->spawn ({ "pw-cat", "--playback", "-P", "{ node.name=olvex-tone node.autoconnect=false }", "--channels", "2",
                                           file ("tone.wav") });
    // With autoconnect off, nothing is linked until this loop does it. pw-link fails while the
    // player's ports do not exist yet, so each link is retried until the command returns 0.
    for (auto [from, to] : { std::pair { "output_FL", "test-line-in:input_FL" }, std::pair { "output_FR", "test-line-in:input_FR" } })
        EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", std::string ("olvex-tone:") + from, to }) == 0; }))
            << "no link to " << to;
    // The tone's level is 0.5: average power 0.125 reads 12 (a quantum lost under load takes level).
    float loudest = 0.0f;
    // Polls until the player exits, not until a level is reached, and keeps the maximum, because
    // readings before the links are up or after the tone ends can be lower than the tone itself.
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        loudest = std::max (loudest, meter->getPeakValue());
        return Session::ended (player, 20);
    },
                            15000))
        << "the player did not finish";
    casim::setRealTimeCheck (false);
    // The count is asserted just where the check is available; elsewhere the test still covers the
    // level.
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u) << "the meter's IO path locked or allocated";
    }
    // The margin is one-sided: lost audio can lower the reading from 12, so 11 is accepted, but
    // nothing should raise it above 12.
    EXPECT_GE (loudest, 11.0f);
    EXPECT_LE (loudest, 12.0f);
}

TEST_F (HostedSessions, ThePlugInsVoiceChatMicAndSystemBecomeTheSessionsConfiguredDefaults)
{
    MacDefaultDeviceManagement defaults;
    EXPECT_TRUE (defaults.SetAllOlvexDefaults (false));
    // Both keys must name the plug-in's devices in the same poll. The default.configured keys hold
    // the requested defaults, as distinct from the devices currently in effect.
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        return metadata ("default.configured.audio.source").find (proto::kChatMicInUID) != std::string::npos
               && metadata ("default.configured.audio.sink").find (proto::kSystemOutUID) != std::string::npos;
    })) << "waited for the session's configured defaults: "
        << metadata ("default.configured.audio.source") << " / "
        << metadata ("default.configured.audio.sink");
    EXPECT_EQ (defaults.getDefaultRecordingDevice(), MacDefaultDeviceManagement::kVoiceChatMic);
}

//==============================================================================
// The application list over the hosted plug-in

TEST_F (HostedSessions, APlayerGetsARowWithinTwoDetectionCyclesAndAssignedToMusicItsToneReachesTheMusicInput)
{
    auto names = std::make_shared<SourceNameList>();
    auto manager = std::make_shared<MixerAppAssignmentsManager> (HardwareType::MixScreen, names, nullptr, std::make_shared<SoftwareManager>());
    manager->initializeManager();
    // The list is given a raw pointer to this stub, so the stub is declared first and outlives it.
    struct Page : IVisibleMixerKnobListProvider
    {
        std::vector<olvexMixerKnobTypes> getListOfAvailableKnobs() override { return { olvexMixerKnobTypes::Chat, olvexMixerKnobTypes::Music }; }
    } page;
    MixScreenAppAssignmentsUI list (nullptr, nullptr, names, nullptr, manager, std::make_shared<SystemAudioControl>(), &page);

    pipewire_test::StreamPlayer player ({ "--target", proto::kSystemOutUID, "-P", "{ application.id = org.example.Player }" });
    player.play (pipewire_test::stereoToneSecond (440), true);
    MacAudioSessionDiscovery sessions;
    // Waiting for the report first keeps the player's start-up time out of the two detection
    // cycles allowed below.
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        return contains (sessions.getSessions(), "org.example.Player");
    })) << "waited for the plug-in to report the player";

    ASSERT_TRUE (rowWithinDetectionCycles (list, 2)) << "waited for a row within two detection cycles";
    // This has to be an ASSERT: the next line takes the front row, which an empty list does not
    // have.
    ASSERT_EQ (list.getRows().size(), 1u) << "a row within two detection cycles";
    auto& row = *list.getRows().front();
    EXPECT_EQ (row.getItemName(), "org.example.Player") << "the name the facade gives it";
    EXPECT_EQ (row.getKnobLabel().getText(), "System") << "unassigned: where it plays";

    // The menu's result id is the knob's enum value, so the choice is made without opening a menu.
    // The assignment and the label are checked at once, with no wait, so both must change within
    // this call; the stream's move is awaited further down.
    row.menuResult ((int) olvexMixerKnobTypes::Music); // "ASSIGN TO:" Music
    EXPECT_EQ (manager->getAssignment ("org.example.Player"), olvexMixerKnobTypes::Music);
    EXPECT_EQ (row.getKnobLabel().getText(), "Music");
    const int music = MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Music);
    float left = 0.0f, right = 0.0f;
    // The device name alone would show just that the player is reported on Music; a level above
    // zero on both channels shows that its sound arrives there. The failure message prints the
    // meter values of the last poll.
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        hub->getMixScreenProxy().getInputMeterStereo (music, left, right);
        return sessions.getDeviceForAudioSession ("org.example.Player") == "Music" && left > 0.0f && right > 0.0f;
    },
                            15000))
        << "waited for the player on Music and its tone on the mixer's Music input: " << sessions.getDeviceForAudioSession ("org.example.Player") << ", meter " << left << " / " << right;
    // Ended after the last wait, which needs the tone still sounding.
    player.end();
}

TEST_F (HostedSessions, TheSourcePanelListsTheSessionsNullDevicesByTheirDisplayNames)
{
    auto names = std::make_shared<SourceNameList>();
    AudioSourceListComponent panel (nullptr, { std::make_shared<SystemAudioControl>() }, nullptr, nullptr, names, nullptr);
    // Reads the rows afresh on each call, in the panel's own order, so a poll sees every refresh.
    auto shownIn = [&] (AudioSourceType type) {
        std::vector<juce::String> shown;
        for (auto& row : panel.getRows (type))
            shown.push_back (row->getNameLabel().getText());
        return shown;
    };
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        // Manual time stands still unless advanced, so each poll adds a second to let the panel's
        // timed refresh come due.
        clock.advance (1000);
        return contains (shownIn (AudioSourceType::InputDevice), "Line In") && contains (shownIn (AudioSourceType::OutputDevice), "Headphones");
    }))
        << "waited for the panel's refresh to list the line-in and the headphones";
    const auto inputs = shownIn (AudioSourceType::InputDevice);
    // Absence means something here because the wait has already seen the headphones listed among
    // the outputs.
    EXPECT_FALSE (contains (inputs, "Headphones"));
    // The maker's headset is labelled by the discovery; the plug-in's own devices stay out.
    auto outputs = shownIn (AudioSourceType::OutputDevice);
    // Sorting makes the comparison independent of row order. The whole list is compared, so an
    // extra device or a duplicate row fails too.
    std::sort (outputs.begin(), outputs.end());
    EXPECT_EQ (outputs, (std::vector<juce::String> { "Headphones", "Headphones (OLVEX Headset)" }));
    EXPECT_EQ (shownIn (AudioSourceType::Other), std::vector<juce::String> { "Listening Device" });
}
