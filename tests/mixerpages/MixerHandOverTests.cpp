// The Mix Screen page moving to another software mixer, the Studio link's channel change and the
// second computer's applications on the Link In strips, over the plug-in in the simulated server.
#include "MixerPageFixture.h"

#include "../platform/coreaudio/HalTestSupport.h"
#include "systemaudio/CorvadineAudioRouter.h"

#include <optional>

using namespace olvex::test;

namespace
{
/** A mixer that counts its stops. */
struct StoppingMixer : PageMixer
{
    using PageMixer::PageMixer;
    // Counts the call before passing it on, so the base mixer still stops as it would without the
    // counter.
    void stop() override
    {
        ++stops;
        PageMixer::stop();
    }
    int stops = 0;
};

/** A mixer that keeps, per knob and output, the last level it was given. */
struct LevelsMixer : PageMixer
{
    using PageMixer::PageMixer;
    // Overwrites the entry for this knob and output, so only the latest level is kept, then
    // forwards the call so the base class handles it as usual.
    void setInputVolume (const K& knob, const float& v, Out o, const volumeSources& tag) override
    {
        levels[{ knob, o }] = v;
        PageMixer::setInputVolume (knob, v, o, tag);
    }
    // A pair that was never written has no entry, which lets a test tell an output left alone from
    // one set to a level.
    std::map<std::pair<K, Out>, float> levels;
};

} // namespace

TEST_F (MixerPageTest, AHandOverMovesStripsPanelsAndRoutesToTheNewMixerAndTheLineInIsHeardAgain)
{
    const auto tone = casim::Signal::sine (437.3, 0.5f);
    ASSERT_TRUE (playOnLineIn (tone));
    settle();
    auto model = screenModel (unlocked ({ K::Hardware, K::Chat, K::Game }));
    // Personal and audience levels differ on purpose: a crosspoint that reads 0.5 took the
    // personal level, one that reads 0.4 the audience level.
    for (auto& f : model->faders)
    {
        f->mixerHPLevel = 0.5f;
        f->mixerBroadcastLevel = 0.4f;
    }
    model->faders[1]->mixerChatMute = true;
    model->faders[2]->mixerBroadcastMute = true;
    table.held.insert ({ K::Game, Out::VodTrack2 });
    auto& p = makePage (model);
    strip (0).getSourceList().mixScreenInfoListItemClicked ("Line In");
    ASSERT_TRUE (strip (0).hasRouterFor ("Line In"));

    // Carries the personal mix to the headphones device, which is where the recordings below
    // listen.
    CorvadineAudioRouter listening (HardwareType::MixScreen);
    ASSERT_EQ (listening.startRoutingOutputMixToListeningDevice (Out::PersonalMix, "Studio Headphones"), "Studio Headphones");
    // Records the headphones and expects the tone on the first two channels, scaled by the fader
    // law at 0.5, the personal level set above. A failed ASSERT_GE returns from this lambda only,
    // so the test body goes on; the text passed in tells which stage failed.
    auto heardWith = [&] (const char* when) {
        run (8);
        auto heard = record (kHeadphones, 16);
        ASSERT_GE (heard.channels.size(), 2u) << when;
        for (size_t c = 0; c < 2; ++c)
            EXPECT_TRUE (isDelayed (heard.channels[c], heard.startSampleTime, 4 * kServerFrames,
                                    [&] (double t) { return faderLaw (0.5f) * tone.sampleAt (t, kPlugInRate); }))
                << when << ", channel " << c;
    };
    heardWith ("before the hand-over");

    // A Studio-clocked mixer: everything starts from silence and the records are applied again.
    auto studio = std::make_shared<LevelsMixer> (HardwareType::Studio);
    p.handOverToMixer (studio);
    EXPECT_TRUE (p.usesMixer (studio.get()));
    EXPECT_EQ (studio->zeroed, 1);
    EXPECT_EQ (p.getMixingDeviceType(), HardwareType::Studio);
    EXPECT_EQ (p.getStripLimit(), MixerComponent::studioStripLimit);
    EXPECT_EQ (p.getAddSourceButton()->getHardwareType(), HardwareType::Studio);
    EXPECT_EQ (p.getListeningDevicePanel().getHardwareType(), HardwareType::Studio);
    EXPECT_NE (p.getListeningDevicePanel().getStudioListeningDeviceInfo(), nullptr) << "a Studio mixer hears of the listening device";
    EXPECT_EQ (p.getAudienceMonitorPanel()->getHardwareType(), HardwareType::Studio);
    EXPECT_EQ (p.getRoutingCoordinator()->getHardwareType(), HardwareType::Studio);
    EXPECT_TRUE (p.getCentralTiming().isThreadRunning()) << "the tick runs again";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (strip (i).getPageHardwareType(), HardwareType::Studio) << i;
    // The levels applied again by the hand-over must carry the same tag as a change made by the
    // user.
    for (auto& call : studio->calls)
        EXPECT_EQ (call.tag, volumeSources::userChange);

    struct Expected
    {
        const char* what;
        K knob;
        Out output;
        // With no value, the map must hold no entry for the crosspoint at all; an entry of 0 would
        // fail too.
        std::optional<float> level; // none: left silent
    };
    // Chat has its chat output muted and Game its audience, so each strip shows one muted output
    // beside others that still get a level. Game's audience mute silences AudienceMix but not the
    // tracks: VodTrack3 still gets 0.4, while VodTrack2 is silent because the table holds it.
    const Expected crosspoints[] = {
        { "personal level", K::Chat, Out::PersonalMix, 0.5f },
        { "a muted chat output stays muted", K::Chat, Out::ChatMix, std::nullopt },
        { "audience level", K::Chat, Out::AudienceMix, 0.4f },
        { "the chat output of an unmuted strip takes the personal level", K::Game, Out::ChatMix, 0.5f },
        { "a muted audience stays muted", K::Game, Out::AudienceMix, std::nullopt },
        { "a track the routing table blocks stays silent", K::Game, Out::VodTrack2, std::nullopt },
        { "an open track gets the audience level", K::Game, Out::VodTrack3, 0.4f },
    };
    for (auto& c : crosspoints)
    {
        auto it = studio->levels.find ({ c.knob, c.output });
        if (c.level.has_value())
        {
            // Fatal, because the next line dereferences the iterator and must not do so at the end
            // of the map.
            ASSERT_NE (it, studio->levels.end()) << c.what;
            EXPECT_FLOAT_EQ (it->second, *c.level) << c.what;
        }
        else
            EXPECT_EQ (it, studio->levels.end()) << c.what;
    }
    heardWith ("after the hand-over, on a new router");

    // The same mixer again changes nothing; a Mic-clocked one drops the Studio's share.
    const auto calls = studio->calls.size();
    // Neither another zeroing nor one more recorded call is allowed here, so a repeated hand-over
    // cannot interrupt the sound.
    p.handOverToMixer (studio);
    EXPECT_EQ (studio->zeroed, 1);
    EXPECT_EQ (studio->calls.size(), calls);
    auto mic = std::make_shared<PageMixer> (HardwareType::Mic);
    p.handOverToMixer (mic);
    EXPECT_EQ (p.getStripLimit(), MixerComponent::stripLimit);
    EXPECT_EQ (p.getListeningDevicePanel().getStudioListeningDeviceInfo(), nullptr);
    heardWith ("after a second hand-over");
}

TEST_F (MixerPageTest, TheStudioLinksChannelChangeStopsTheTickAndMixerOnlyOnAStudioMixer)
{
    auto model = screenModel (unlocked ({ K::Mic, K::Chat }));
    auto& p = makePage (model);
    auto mixScreenMixer = std::make_shared<StoppingMixer> (HardwareType::MixScreen);
    // Handing over a counting mixer first makes its stops visible and has the tick running before
    // the channel change.
    p.handOverToMixer (mixScreenMixer);
    p.stopForStudioLinkChannelChange();
    EXPECT_TRUE (p.getCentralTiming().isThreadRunning()) << "not a Studio: nothing stops";
    EXPECT_EQ (mixScreenMixer->stops, 0);

    auto studio = std::make_shared<StoppingMixer> (HardwareType::Studio);
    p.handOverToMixer (studio);
    p.stopForStudioLinkChannelChange();
    EXPECT_FALSE (p.getCentralTiming().isThreadRunning());
    // Exactly one stop: the hand-over itself must not have stopped the mixer it was given.
    EXPECT_EQ (studio->stops, 1);

    // The next mixer starts everything again.
    auto next = std::make_shared<StoppingMixer> (HardwareType::Studio);
    // A different object is needed, since handing over the mixer already in use changes nothing.
    p.handOverToMixer (next);
    EXPECT_TRUE (p.getCentralTiming().isThreadRunning());
}

TEST_F (MixerPageTest, SecondComputerApplicationsMoveBetweenTheLinkInStripsOfAStudioMixer)
{
    // Link In strips exist on a Studio mixer; the page keeps them when another mixer takes over.
    mixer = std::make_shared<PageMixer> (HardwareType::Studio);
    auto model = screenModel (unlocked ({ K::LinkIn1, K::LinkIn2, K::Chat }));
    auto& p = makePage (model);
    ASSERT_EQ (stripTypes(), (std::vector<K> { K::LinkIn1, K::LinkIn2, K::Chat }));
    p.handOverToMixer (std::make_shared<PageMixer> (HardwareType::MixScreen));
    // Reads the strip again on every call, so one lambda serves before and after each update; the
    // set makes the order of the names irrelevant.
    auto names = [&] (int i) {
        auto listed = strip (i).getListOfItemNames();
        return std::set<juce::String> (listed.begin(), listed.end());
    };
    // The number is the link channel: 1 belongs to LinkIn1, which is strip 0, and 2 to LinkIn2,
    // which is strip 1.
    const std::map<juce::String, int> first { { "Browser A", 1 }, { "Player", 1 }, { "Chat App", 2 } };
    p.showSecondPCApplications (first);
    EXPECT_FALSE (names (0).count ("Browser A")) << "not a Studio mixer: the strips stay as they are";

    p.handOverToMixer (std::make_shared<PageMixer> (HardwareType::Studio));
    p.showSecondPCApplications (first);
    EXPECT_TRUE (names (0).count ("Browser A") && names (0).count ("Player"));
    EXPECT_TRUE (names (1).count ("Chat App"));

    // Player moves to channel 2, Browser A is no longer listed, channel 7 is no link.
    p.showSecondPCApplications ({ { "Player", 2 }, { "Chat App", 2 }, { "Odd", 7 } });
    EXPECT_FALSE (names (0).count ("Player"));
    EXPECT_FALSE (names (0).count ("Browser A"));
    EXPECT_TRUE (names (1).count ("Player") && names (1).count ("Chat App"));
    EXPECT_FALSE (names (0).count ("Odd") || names (1).count ("Odd"));
}
