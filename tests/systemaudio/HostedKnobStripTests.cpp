// Knob strips over the plug-in that olvex-audio-server hosts, in a private PipeWire session: the
// session's null source ticked on a Hardware strip (of the Mix Screen page, and of a Mic page with
// the plug-in in the Mic mode) is routed into Aux 1, and a tone played into it lights the strip's
// input meter. Waits follow the session's audio, with limits.
#include "HostedHubTestSupport.h"

#include "mixerpages/MicMixerKnobUI.h"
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
    explicit HostedKnobStrip (OlvexDriverEventManager::VirtualDeviceMode m = OlvexDriverEventManager::mixScreen)
        : HostedHubTest ({ proto::kAux1OutUID }, m)
    {
    }

    std::shared_ptr<faderData> hardwareFader()
    {
        auto f = std::make_shared<faderData>();
        f->tolvanKnobType = olvexMixerKnobTypes::Hardware;
        f->mixerName = "Hardware";
        f->firstTimeFaderLoad = false;
        return f;
    }

    /** Ticks the session's null source in the strip's list and plays a tone into it: the peak the
        Hardware input's meter showed meanwhile (0..100). */
    template <typename Strip>
    float tickedLineInPeak (Strip& strip, const SharedMixerControl& shared)
    {
        MixScreenInputPeakMeter meter ("Hardware", olvexMixerKnobTypes::Hardware, shared);
        auto& list = strip.getSourceList();
        if (list.findRow ("Line In") == nullptr)
        {
            ADD_FAILURE() << "the session's null source is not among the capture devices";
            return 0.0f;
        }
        list.mixScreenInfoListItemClicked ("Line In");
        EXPECT_TRUE (list.findRow ("Line In")->isChecked());
        EXPECT_TRUE (waitUntil ([&] {
            settle();
            return ! hub->getMixerInputRelays().empty() && hub->getMixerInputRelays().back()->isRunning();
        })) << "the line input's relay into Aux 1";
        EXPECT_EQ (meter.getPeakValue(), 0.0f) << "silence before the tone";

        EXPECT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), pipewire_test::stereoTestTone(), 2, kRate));
        // The session manager links no stream to a source: the player's ports are linked by hand.
        const pid_t player = session->spawn ({ "pw-cat", "--playback", "-P", "{ node.name=olvex-tone node.autoconnect=false }", "--channels",
                                               "2", file ("tone.wav") });
        for (auto [from, to] : { std::pair { "output_FL", "test-line-in:input_FL" }, std::pair { "output_FR", "test-line-in:input_FR" } })
            EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", std::string ("olvex-tone:") + from, to }) == 0; }))
                << "no link to " << to;
        float peak = 0.0f;
        EXPECT_TRUE (waitUntil ([&] {
            settle();
            peak = std::max (peak, meter.getPeakValue());
            return peak > 1.0f || Session::ended (player, 10);
        },
                                15000));
        Session::end (player);
        return peak;
    }
};

class HostedMicPageStrip : public HostedKnobStrip
{
protected:
    HostedMicPageStrip() : HostedKnobStrip (OlvexDriverEventManager::mic) {}
};
} // namespace

TEST_F (HostedKnobStrip, ANullSourceTickedOnAHardwareKnobLightsItsInputMeter)
{
    CustomLookAndFeel look;
    auto mixer = std::make_shared<CorvadineMixer> ("Mix Screen", HardwareType::MixScreen);
    SharedMixerControl shared (mixer);
    MixScreenMixerKnobAppUI strip (hardwareFader(), &look, HardwareType::MixScreen, nullptr, nullptr, olvexMixerKnobTypes::Hardware, shared,
                                   std::make_shared<SourceNameList>(), nullptr, nullptr);
    EXPECT_GT (tickedLineInPeak (strip, shared), 1.0f) << "the knob's input meter while the tone played";
}

TEST_F (HostedMicPageStrip, ANullSourceTickedOnAHardwareStripLightsItsInputMeter)
{
    CustomLookAndFeel look;
    auto mixer = std::make_shared<CorvadineMixer> ("Mic", HardwareType::Mic);
    SharedMixerControl shared (mixer);
    MicMixerKnobUI strip (hardwareFader(), &look, nullptr, olvexMixerKnobTypes::Hardware, shared, std::make_shared<SourceNameList>(), nullptr,
                          nullptr);
    EXPECT_GT (tickedLineInPeak (strip, shared), 1.0f) << "the strip's input meter while the tone played";
}
