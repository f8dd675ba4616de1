// A Mix Screen knob strip over the plug-in that olvex-audio-server hosts, in a private PipeWire
// session: the session's null source ticked on a Hardware knob is routed into Aux 1, and a tone
// played into it lights the knob's input meter. Waits follow the session's audio, with limits.
#include "HostedHubTestSupport.h"

#include "mixerpages/MixScreenInputPeakMeter.h"
#include "mixerpages/MixScreenMixerKnobAppUI.h"
#include "systemaudio/CorvadineMixer.h"
#include "ui/CustomLookAndFeel.h"

using pipewire_test::Session;
using pipewire_test::waitUntil;
namespace proto = olvex::mixscreen;

namespace
{
constexpr unsigned kRate = 48000;

class HostedKnobStrip : public HostedHubTest
{
protected:
    HostedKnobStrip() : HostedHubTest ({ proto::kAux1OutUID }) {}
};
} // namespace

TEST_F (HostedKnobStrip, ANullSourceTickedOnAHardwareKnobLightsItsInputMeter)
{
    CustomLookAndFeel look;
    auto mixer = std::make_shared<CorvadineMixer> ("Mix Screen", HardwareType::MixScreen);
    SharedMixerControl shared (mixer);
    auto f = std::make_shared<faderData>();
    f->tolvanKnobType = olvexMixerKnobTypes::Hardware;
    f->mixerName = "Hardware";
    f->firstTimeFaderLoad = false;
    MixScreenMixerKnobAppUI strip (f, &look, HardwareType::MixScreen, nullptr, nullptr, olvexMixerKnobTypes::Hardware, shared,
                                   std::make_shared<SourceNameList>(), nullptr, nullptr);
    MixScreenInputPeakMeter meter ("Hardware", olvexMixerKnobTypes::Hardware, shared);

    auto& list = strip.getSourceList();
    ASSERT_NE (list.findRow ("Line In"), nullptr) << "the session's null source among the capture devices";
    list.mixScreenInfoListItemClicked ("Line In");
    ASSERT_TRUE (list.findRow ("Line In")->isChecked());
    ASSERT_TRUE (waitUntil ([&] {
        settle();
        return ! hub->getMixerInputRelays().empty() && hub->getMixerInputRelays().back()->isRunning();
    })) << "the line input's relay into Aux 1";
    EXPECT_EQ (meter.getPeakValue(), 0.0f) << "silence before the tone";

    ASSERT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone(), 2, kRate));
    // The session manager links no stream to a source: the player's ports are linked by hand.
    const pid_t player = session->spawn ({ "pw-cat", "--playback", "-P", "{ node.name=olvex-tone node.autoconnect=false }", "--channels", "2",
                                           file ("tone.wav") });
    for (auto [from, to] : { std::pair { "output_FL", "test-line-in:input_FL" }, std::pair { "output_FR", "test-line-in:input_FR" } })
        EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", std::string ("olvex-tone:") + from, to }) == 0; })) << "no link to " << to;
    float peak = 0.0f;
    EXPECT_TRUE (waitUntil ([&] {
        settle();
        peak = std::max (peak, meter.getPeakValue());
        return peak > 1.0f || Session::ended (player, 10);
    },
                            15000));
    EXPECT_GT (peak, 1.0f) << "the knob's input meter (0..100) while the tone played";
    Session::end (player);
}
