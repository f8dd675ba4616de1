// A Mic page's microphone strip over the plug-in that olvex-audio-server hosts, in a private
// PipeWire session: "Mute to All" mutes the session's null source of the maker's microphone (its
// node's own mute), the release unmutes it, and a strip that goes while muted unmutes it first.
// Waits follow the session's own state, with limits.
#include "HostedHubTestSupport.h"

#include "mixerpages/MicMixerKnobUI.h"
#include "ui/CustomLookAndFeel.h"

#include <optional>

using pipewire_test::waitUntil;

namespace
{
class HostedDeviceStrip : public HostedHubTest
{
protected:
    HostedDeviceStrip() : HostedHubTest ({}) {}

    /** Whether the session shows the node muted; empty when pw-dump gave nothing. */
    std::optional<bool> nodeMuted (const char* node) const
    {
        std::string dump;
        if (session->run ({ "pw-dump", node }, &dump) != 0 || dump.find ("\"mute\"") == std::string::npos)
            return std::nullopt;
        return dump.find ("\"mute\": true") != std::string::npos;
    }
    bool nodeBecomes (const char* node, bool muted) const
    {
        return waitUntil ([&] {
            settle();
            return nodeMuted (node) == muted;
        });
    }
};
} // namespace

TEST_F (HostedDeviceStrip, MuteToAllMutesTheMakersMicrophoneNodeAndAGoneStripLetsItGo)
{
    const juce::String mic = "Microphone (OLVEX Mic)";
    const auto capture = MacAudioDeviceDiscovery().getListOfCaptureDevices();
    ASSERT_TRUE (std::find (capture.begin(), capture.end(), mic) != capture.end()) << "the session's USB Mic among the capture devices";
    ASSERT_TRUE (nodeBecomes ("test-usb-mic", false)) << "the node unmuted at the start";

    CustomLookAndFeel look;
    SharedMixerControl noMixer;
    auto f = std::make_shared<faderData>();
    f->tolvanKnobType = olvexMixerKnobTypes::Mic;
    f->mixerName = "Mic";
    f->firstTimeFaderLoad = false;
    f->muteMode = MuteModes::MuteToAll;
    auto strip = std::make_unique<MicMixerKnobUI> (f, &look, nullptr, olvexMixerKnobTypes::Mic, noMixer, std::make_shared<SourceNameList>(),
                                                   nullptr, nullptr);
    auto& list = strip->getSourceList();
    list.setListOfItems (capture, {});
    ASSERT_NE (list.findRow (mic), nullptr);
    list.findRow (mic)->setChecked (true); // the user's tick

    strip->muteStateChanged (true, MuteButtonType::MuteButton);
    EXPECT_TRUE (nodeBecomes ("test-usb-mic", true)) << "the maker's microphone muted in the session";
    EXPECT_TRUE (nodeMuted ("test-line-in") != true) << "an unticked input is left alone";
    strip->muteStateChanged (false, MuteButtonType::MuteButton);
    EXPECT_TRUE (nodeBecomes ("test-usb-mic", false)) << "and unmuted by the release";

    strip->muteStateChanged (true, MuteButtonType::MuteButton);
    ASSERT_TRUE (nodeBecomes ("test-usb-mic", true));
    strip.reset();
    EXPECT_TRUE (nodeBecomes ("test-usb-mic", false)) << "a strip that goes lets the microphone go";
    EXPECT_TRUE (f->mixerHPMute) << "the record keeps the strip's mute";
}
