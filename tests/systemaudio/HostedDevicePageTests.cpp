// A Mic put into mixing over the plug-in that olvex-audio-server hosts, in a private PipeWire
// session, its page and panel built by the Mic's host: the page's personal mix plays on a null sink
// chosen as its listening device, at the Chat strip's gain; and a null source chosen as the default
// input shows the page's warning band, whose dialog's "Reset Once" makes the plug-in's devices the
// session's defaults again, which hides it. Waits follow the session's audio, its "default"
// metadata and the application's view of it, with limits; the panel's checks and the hub's
// default-output reset run on the manual clock.
#include "HostedHubTestSupport.h"
#include "../mixerpages/ContainerCollaborators.h"

#include "diagnostics/SoftwareManager.h"
#include "mixerpages/MicMixerContainerComponent.h"
#include "mixerpages/MixerKnobAppUIBase.h"
#include "shell/WindowsDefaultDeviceComponent.h"
#include "support/MessageLoop.h"
#include "systemaudio/MacDefaultDeviceManagement.h"
#include "ui/CustomLookAndFeel.h"

#include <cmath>

using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;
using K = olvexMixerKnobTypes;

namespace
{
class HostedMicPage : public HostedHubTest
{
protected:
    HostedMicPage() : HostedHubTest ({ proto::kChatOutUID, proto::kSystemOutUID, proto::kChatMicInUID }, OlvexDriverEventManager::mic) {}

    void SetUp() override
    {
        HostedHubTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        clockSource.device = { HardwareType::Mic, serial };
        clockSource.mixScreen = false;
        host = std::make_unique<MicMixerContainerComponent> (DeviceMixerHostArguments { &look, nullptr, &clockSource, nullptr,
                                                                                        std::make_shared<SoftwareManager>() });
        host->setBounds (0, 0, 1200, 700);
        host->setNewMicrophoneSerialNumberToNameMap ({ { serial, "Mic" } });
        host->enableMixingForMic (serial);
        ASSERT_NE (host->getPage(), nullptr) << "the Mic's page";
        host->setVisible (true); // the Mixer control shows it
        // The profiles panel hands over the chosen profile.
        MixerData chosen (HardwareType::Mic);
        for (auto f : std::vector (chosen.faders))
            chosen.removeFader (f);
        for (auto type : { K::ListeningDevice, K::Mic, K::Chat, K::Music })
            chosen.addNewMixScreenFader (type, MixerKnobAppUIBase::defaultKnobName (type));
        chosen.listeningDevice->autoSetPldDevice = false;
        chosen.SaveToTree();
        host->updateMixerProfileSelection (chosen.profileTree);
        ASSERT_EQ (host->getPage()->getStrips().size(), 4u) << "the profile's strips";
    }

    void TearDown() override
    {
        host.reset(); // its mixer and relays before the hub
        HostedHubTest::TearDown();
    }

    DeviceMixerComponent& page() { return *host->getPage(); }

    /** The node the session manager made the session's default input or output (its "default"
        metadata), "" when it names none. */
    std::string sessionDefault (bool input) const
    {
        std::string out;
        session->run ({ "pw-metadata", "-n", "default", "0", input ? "default.audio.source" : "default.audio.sink" }, &out);
        const auto key = out.find ("\"name\":\"");
        if (key == std::string::npos)
            return {};
        const auto from = key + 8;
        return out.substr (from, out.find ('"', from) - from);
    }

    /** The session's defaults and the application's, for what a wait did not see. */
    std::string sessionDefaults() const
    {
        MacDefaultDeviceManagement application;
        return "the session's input " + sessionDefault (true) + ", output " + sessionDefault (false) + "; the application's input "
               + application.getDefaultRecordingDevice().toStdString() + ", output " + application.getDefaultPlaybackDevice().toStdString();
    }

    /** Waits until the session's defaults are these nodes and the application sees them as these
        devices (by display name), moving the clock by the hub's reset delay at each look: while
        the Mic mixes, the hub puts System back as the default output whenever it hears of another. */
    bool defaultsAre (const std::string& inputNode, const std::string& outputNode, const juce::String& input, const juce::String& output)
    {
        return waitUntil ([&] {
            settle();
            clock.advance (100);
            MacDefaultDeviceManagement application;
            return sessionDefault (true) == inputNode && sessionDefault (false) == outputNode
                   && application.getDefaultRecordingDevice() == input && application.getDefaultPlaybackDevice() == output;
        });
    }

    /** Runs the default-device panel's once-a-second check: whether the page's band shows. */
    bool bandAfterCheck()
    {
        clock.advance (MixScreenDefaultDeviceAssignments::refreshIntervalMs);
        settle();
        return page().getDefaultDeviceWarningButton().isVisible();
    }

    const juce::String serial { "PWMIC01" };
    CustomLookAndFeel look;
    olvex::test::ClockSource clockSource; // a Mic clocks the mixer, no Mix Screen; the Mic's page makes its own mixer
    std::unique_ptr<MicMixerContainerComponent> host;
};
} // namespace

TEST_F (HostedMicPage, ItsPersonalMixPlaysOnANullSinkChosenAsListeningDeviceAtTheChatStripsGain)
{
    auto& chat = *page().getStrips()[2];
    ASSERT_EQ (chat.getKnobType(), K::Chat);
    chat.sliderValueChanged (0.5f, &chat.getPersonalSlider());

    page().getListeningDevicePanel().getCombo (true).setText ("Headphones", juce::sendNotificationSync);
    ASSERT_EQ (page().getMixerData()->listeningDevice->topListeningDevice, "Headphones");
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return hub->getMixScreenListeningRelay().hasRelay();
    })) << "waited for the listening relay to the null sink";

    // A client's tone at 0.5 into "Chat (OLVEX)" reaches the sink at the fader's gain, 0.5 to the
    // fourth. The tone goes on until the recording holds enough of it: the path through the host,
    // the page's mixer and the relay may come up late on a loaded machine. Its level only: rates
    // are converted on the way, and the loudest stretch stands when a quantum is lost under load.
    const auto heard = file ("heard.wav");
    const pid_t recording = session->spawn ({ "pw-cat", "--record", "--target", "test-headphones", "-P", "{ stream.capture.sink=true }",
                                              "--format", "f32", "--rate", "48000", "--channels", "2", heard });
    ASSERT_TRUE (recorderRecords (heard)) << "the recorder's first frames";
    pipewire_test::StreamPlayer client ({ "--target", proto::kChatOutUID });
    client.play (pipewire_test::stereoToneSecond (1000), true);
    constexpr float threshold = 0.01f;
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return pipewire_test::measureStereoTone (pipewire_test::readFloatWav (heard), threshold).heard;
    },
                            15000))
        << "waited for the tone on the listening device";
    constexpr size_t measured = 2 * sizeof (float) * 48000 * 3 / 2; // the measure's windows: 1.3 s past the onset
    const auto from = pipewire_test::fileSize (heard);
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        return pipewire_test::fileSize (heard) > from + measured;
    })) << "the recorder's frames of the tone";
    pipewire_test::Session::end (recording);
    client.end();
    const auto tone = pipewire_test::measureStereoTone (pipewire_test::readFloatWav (heard), threshold);
    EXPECT_NEAR (tone.loudestRms, 0.0625 * 0.5 / std::sqrt (2.0), 0.002);
}

TEST_F (HostedMicPage, ANullSourceAsTheDefaultInputShowsTheWarningAndResetOnceHidesIt)
{
    using Defaults = MacDefaultDeviceManagement;
    const std::string chatMic = proto::kChatMicInUID, system = proto::kSystemOutUID;
    // The panel's first check makes the plug-in's devices the defaults (no choice saved yet).
    EXPECT_FALSE (bandAfterCheck());
    ASSERT_TRUE (defaultsAre (chatMic, system, Defaults::kVoiceChatMic, Defaults::kSystem))
        << "waited for the plug-in's devices as the defaults: " << sessionDefaults();
    EXPECT_FALSE (bandAfterCheck());

    // The null source chosen as the default input in the panel's "Default" list: the session takes
    // it, and the page's band shows.
    host->getRoutingPanel()->getAssignmentsPage()->getDefaultDevicePanel()->getComboBox().setText ("Line In", juce::sendNotificationSync);
    ASSERT_TRUE (defaultsAre ("test-line-in", system, "Line In", Defaults::kSystem))
        << "waited for the null source as the default input: " << sessionDefaults();
    ASSERT_TRUE (bandAfterCheck()) << "the band after the check";
    auto& band = page().getDefaultDeviceWarningButton();
    EXPECT_EQ (band.getButtonText(), DeviceMixerComponent::warningText);
    EXPECT_EQ (band.getRight(), page().getWidth()) << "right-aligned";
    EXPECT_TRUE (bandAfterCheck()) << "the band stays";

    // Its dialog's "Reset Once" makes the plug-in's devices the session's defaults: the band goes.
    band.triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return page().getDefaultDeviceDialog() != nullptr; })) << "waited for the dialog";
    auto* dialog = dynamic_cast<WindowsDefaultDeviceComponent*> (page().getDefaultDeviceDialog()->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    dialog->getResetOnceButton().triggerClick();
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return page().getDefaultDeviceDialog() == nullptr; }))
        << "waited for the dialog to close";
    ASSERT_TRUE (defaultsAre (chatMic, system, Defaults::kVoiceChatMic, Defaults::kSystem))
        << "waited for the plug-in's devices as the defaults again: " << sessionDefaults();
    EXPECT_FALSE (bandAfterCheck()) << "the band after the check";
}
