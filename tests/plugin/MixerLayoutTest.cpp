// The mixer devices' channel layouts, as the companion application reads and writes them: which
// ring each stereo pair carries, which rings a read leaves silent, where the outputs go.
#include <ControlDevice.h>
#include <IOHandlers.h>
#include <MixerIORequestHandler.h>
#include <PlugInStartUp.h>
#include <VirtualDeviceCatalogue.h>

#include <gtest/gtest.h>

using namespace olvex::mixscreen;
using K = olvexMixerKnobTypes;

namespace
{
constexpr UInt32 kFrames = 512;
// Sample time 48952: the first 200 frames of a request lie before the end of a 16384-frame ring
// and the other 312 wrap to its start, so both parts of a split copy are covered.
constexpr Float64 kTime = 3 * 16384.0 - 200; // the request wraps at the ring's end

/** What a source writes: left = its number, right = its number + 0.5. */
Float32 left (int source) { return (Float32) source; }
// The added half sets the sides apart, so swapped channels are caught as well as swapped pairs.
// These values are exact in Float32 and can be compared with `==`.
Float32 right (int source) { return (Float32) source + 0.5f; }

// The handlers are called directly, without a host driving the IO. Members are initialised in the
// order written, so `context` must stay above `control`, which is built from it.
struct MixerLayoutTest : ::testing::Test
{
    std::shared_ptr<aspl::Context> context = std::make_shared<aspl::Context> (std::make_shared<aspl::Tracer> (aspl::Tracer::Mode::Noop));
    std::shared_ptr<aspl::ControlDevice> control = std::make_shared<aspl::ControlDevice> (
        context, std::make_shared<aspl::Plugin> (context), StandardDeviceParameters ("Control", 96000.0, false));
    // Six separate rings, one `make_shared` each; copies of a single pointer would make all six
    // outputs share one ring.
    std::array<std::shared_ptr<StereoFloatBuffer>, 6> mixes { std::make_shared<StereoFloatBuffer>(), std::make_shared<StereoFloatBuffer>(),
                                                              std::make_shared<StereoFloatBuffer>(), std::make_shared<StereoFloatBuffer>(),
                                                              std::make_shared<StereoFloatBuffer>(), std::make_shared<StereoFloatBuffer>() };

    std::shared_ptr<aspl::Stream> stream (aspl::Direction direction, UInt32 channels)
    {
        aspl::StreamParameters params;
        params.Direction = direction;
        params.Format = aspl::MakeFloatFormat (96000.0, channels);
        return std::make_shared<aspl::Stream> (context, params);
    }

    /** Writes `value`'s pattern into the ring through a writer of its own. */
    static void fill (StereoFloatBuffer& ring, int value)
    {
        std::vector<Float32> frames (2 * kFrames);
        for (UInt32 i = 0; i < kFrames; ++i)
        {
            frames[2 * i] = left (value);
            frames[2 * i + 1] = right (value);
        }
        ring.AddWriter()->Write (frames.data(), kFrames, kTime);
    }

    /** Whether the ring holds `value`'s pattern (or silence, for 0) over the request. */
    static bool holds (const StereoFloatBuffer& ring, int value)
    {
        std::vector<Float32> frames (2 * kFrames);
        ring.Read (frames.data(), kFrames, kTime);
        // Silence needs its own case: for value 0 the pattern would be 0 on the left but 0.5 on
        // the right, while a cleared ring is 0 on both.
        for (UInt32 i = 0; i < kFrames; ++i)
            if (frames[2 * i] != (value == 0 ? 0.0f : left (value)) || frames[2 * i + 1] != (value == 0 ? 0.0f : right (value)))
                return false;
        return true;
    }

    /** One read of the whole request: the value of each pair, or -1 where the pair is not constant. */
    std::vector<int> readPairs (MixerIORequestHandler& handler, UInt32 channels)
    {
        // Starts at -1 so that a pair the handler does not write comes back as -1 and cannot pass
        // for silence.
        std::vector<Float32> buffer (channels * kFrames, -1.0f);
        handler.OnReadClientInput (nullptr, stream (aspl::Direction::Input, channels), 0.0, kTime, buffer.data(),
                                   (UInt32) buffer.size() * 4);
        std::vector<int> pairs;
        for (UInt32 p = 0; p < channels / 2; ++p)
        {
            // The first left sample gives the candidate, then the whole pair is checked against
            // it: 103 requires 103 and 103.5 in all 512 frames, and one mismatch turns the result
            // into -1.
            int value = (int) buffer[2 * p];
            for (UInt32 i = 0; i < kFrames; ++i)
                if (buffer[i * channels + 2 * p] != (value == 0 ? 0.0f : left (value))
                    || buffer[i * channels + 2 * p + 1] != (value == 0 ? 0.0f : right (value)))
                    value = -1;
            pairs.push_back (value);
        }
        return pairs;
    }

    /** One write whose pair p carries the pattern of p + 1. */
    void writePairs (MixerIORequestHandler& handler, UInt32 channels)
    {
        std::vector<Float32> buffer (channels * kFrames);
        for (UInt32 i = 0; i < kFrames; ++i)
            for (UInt32 p = 0; p < channels / 2; ++p)
            {
                // Patterns start at 1, since 0 stands for silence in `holds`.
                buffer[i * channels + 2 * p] = left ((int) p + 1);
                buffer[i * channels + 2 * p + 1] = right ((int) p + 1);
            }
        handler.OnWriteMixedOutput (stream (aspl::Direction::Output, channels), 0.0, kTime, buffer.data(), (UInt32) buffer.size() * 4);
    }
};
} // namespace

TEST_F (MixerLayoutTest, MixerInputsCarryTheirKnobRingsAndLeaveTheConsumedOnesSilent)
{
    struct Case
    {
        const char* mixer;
        UInt32 channels;
        std::vector<K> pairs;
        std::vector<K> cleared;
    };
    // MixScreen reads twelve pairs but consumes the first eight: the four Link In rings must keep
    // their content. Mix consumes all five rings it reads.
    const Case cases[] = {
        { "MixScreen", 24,
          { K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2, K::LinkIn1, K::LinkIn2, K::LinkIn3, K::LinkIn4 },
          { K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 } },
        { "Mix", 10, { K::Chat, K::Music, K::Game, K::Browser, K::System }, { K::Chat, K::Music, K::Game, K::Browser, K::System } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.mixer);
        // All knob rings are filled, also those this mixer does not read, so that clearing a wrong
        // one shows. The 100 keeps knob 0 from looking like silence.
        for (int knob = 0; knob < kKnobCount; ++knob)
            fill (*control->getBuffer ((K) knob), knob + 100);
        // The constructor decides the layout: the array of six output rings makes the 24-channel
        // MixScreen mixer, a single ring the 10-channel Mix mixer.
        MixerIORequestHandler handler = c.channels == 24 ? MixerIORequestHandler (control, mixes) : MixerIORequestHandler (control, mixes[0]);

        std::vector<int> expected;
        for (auto knob : c.pairs)
            expected.push_back ((int) knob + 100);
        EXPECT_EQ (readPairs (handler, c.channels), expected);

        for (int knob = 0; knob < kKnobCount; ++knob)
        {
            const bool cleared = std::find (c.cleared.begin(), c.cleared.end(), (K) knob) != c.cleared.end();
            EXPECT_TRUE (holds (*control->getBuffer ((K) knob), cleared ? 0 : knob + 100)) << "knob " << knob;
            control->getBuffer ((K) knob)->ClearEverything();
        }
    }
}

TEST_F (MixerLayoutTest, MixerOutputsOverwriteTheirRingsPairByPair)
{
    MixerIORequestHandler mixScreen (control, mixes);
    writePairs (mixScreen, 12);
    for (int j = 0; j < 6; ++j)
        EXPECT_TRUE (holds (*mixes[(size_t) j], j + 1)) << "pair " << j;
    // If writes were added to the ring, pair 0 would now hold 2 on the left instead of 1.
    writePairs (mixScreen, 12); // a second write of the same frames replaces the first
    EXPECT_TRUE (holds (*mixes[0], 1));

    auto personalMix = std::make_shared<StereoFloatBuffer>();
    MixerIORequestHandler mix (control, personalMix);
    writePairs (mix, 2);
    EXPECT_TRUE (holds (*personalMix, 1));
}

TEST_F (MixerLayoutTest, ThePersonalAndAudienceMixDeviceReadsBothMixesAndClearsNothing)
{
    MixerIORequestHandler pmam (mixes[0], mixes[1]);
    fill (*mixes[0], 7);
    fill (*mixes[1], 9);
    EXPECT_EQ (readPairs (pmam, 4), (std::vector<int> { 7, 9 }));
    EXPECT_EQ (readPairs (pmam, 4), (std::vector<int> { 7, 9 })) << "the audience mix is also heard by its own device";
    // A write that got through would put pair 0's pattern, 1, into the first ring in place of 7.
    writePairs (pmam, 4); // it has no output: ignored
    EXPECT_TRUE (holds (*mixes[0], 7));
}

TEST_F (MixerLayoutTest, TheMultiLinkDeviceReadsTheLinksAndFeedsTheLinkInKnobs)
{
    // The state shares the control device's four Link In rings and has four link rings besides.
    // The multi-link device reads the link rings and writes the Link In rings; a single link
    // device is its mirror image, so link 2 reads Link In 2 and writes `links[1]`.
    auto state = std::make_shared<StudioLinkState> (std::array { control->getSharedBuffer (K::LinkIn1), control->getSharedBuffer (K::LinkIn2),
                                                                 control->getSharedBuffer (K::LinkIn3), control->getSharedBuffer (K::LinkIn4) });
    MixerIORequestHandler multiLink (state);
    InputOutputHandler link2 (state, control->getSharedBuffer (K::LinkIn2), state->links[1]);

    for (int i = 0; i < 4; ++i)
        fill (*state->links[(size_t) i], 20 + i);
    EXPECT_EQ (readPairs (multiLink, 8), (std::vector<int> { 20, 21, 22, 23 }));
    for (auto& link : state->links)
        EXPECT_TRUE (holds (*link, 0));

    writePairs (multiLink, 8);
    // Knob numbers 13 to 16 are Link In 1 to 4, so pair 0, written with pattern 1, is expected on
    // knob 13.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (holds (*control->getBuffer ((K) (13 + i)), i + 1)) << "Link In " << i + 1;

    // Link device 2 hears Link In 2 and plays into link ring 2.
    std::vector<Float32> heard (2 * kFrames);
    link2.OnReadClientInput (nullptr, stream (aspl::Direction::Input, 2), 0.0, kTime, heard.data(), (UInt32) heard.size() * 4);
    EXPECT_EQ (heard[0], left (2));
    // The buffer just heard is played back. The multi-link read had left link ring 2 silent, so
    // the 2 found there comes from this write.
    link2.OnWriteMixedOutput (stream (aspl::Direction::Output, 2), 0.0, kTime, heard.data(), (UInt32) heard.size() * 4);
    EXPECT_TRUE (holds (*state->links[1], 2));
}

TEST_F (MixerLayoutTest, ClearingAMixerSilencesEveryRingItReadsAndWrites)
{
    MixerIORequestHandler mixScreen (control, mixes);
    for (int knob = 0; knob < kKnobCount; ++knob)
        fill (*control->getBuffer ((K) knob), knob + 100);
    // Fills the six output rings as well, so that the clear has something to silence on both sides
    // of the mixer.
    writePairs (mixScreen, 12);

    mixScreen.MixScreenClearEverything();
    // The Link In rings go silent here although a read leaves them as they are: the clear covers
    // what the mixer reads, consumed or not.
    for (auto knob : { K::Mic, K::Chat, K::System, K::Aux2, K::LinkIn1, K::LinkIn4 })
        EXPECT_TRUE (holds (*control->getBuffer (knob), 0)) << "knob " << (int) knob;
    EXPECT_TRUE (holds (*control->getBuffer (K::ListeningDevice), 102)) << "no source of this mixer";
    for (auto& ring : mixes)
        EXPECT_TRUE (holds (*ring, 0));

    writePairs (mixScreen, 12); // IO goes on after a clear
    EXPECT_TRUE (holds (*mixes[5], 6));
}

// The studio-link state holds knob rings of the control device: the control device must not hold
// it back, or the plug-in's whole object graph outlives every owner (at each unload, for ever).
TEST (ControlDeviceLifetime, TheControlDeviceGoesWithItsPlugInAfterTheUSB2LinksArePublished)
{
    auto context = std::make_shared<aspl::Context> (std::make_shared<aspl::Tracer> (aspl::Tracer::Mode::Noop));
    auto plugin = std::make_shared<aspl::Plugin> (context);
    auto control = CreateControlDevice (*plugin, "Control", "ControlUID", 48000.0);
    CreateStudioUSB2Devices (*plugin, control, 48000.0); // a System device whose routes may reach the links
    plugin->AddDevice (control);
    // `names` and `uids` run in parallel: entry 0 is the multi-link device and the entries after
    // it are the links in order.
    std::vector<std::string> names { "Studio MultiLink" }, uids { kStudioUSB2MultiLinkUID };
    for (int i = 0; i < StudioLinkState::kLinks; ++i)
    {
        names.push_back ("Link " + std::to_string (i + 1));
        uids.push_back (std::string (kStudioLinkUSB2UIDPrefix) + "Link_" + std::to_string (i) + "_UID");
    }
    control->CreateOrUpdateStudioLinkWrapperDevices (48000.0, names, uids, 2);
    // Makes sure the link devices were published; without them the lifetime check below would pass
    // without testing the studio-link state.
    ASSERT_EQ (plugin->GetDevices().size(), 7u) << "System, control, multi-link and four links";

    std::weak_ptr<aspl::ControlDevice> weakControl = control;
    // The local pointer and the plug-in are the two owners let go here. If the studio-link state
    // or a device's routes held the control device strongly while it holds them, the cycle would
    // keep it alive and the weak pointer would not expire.
    control.reset();
    plugin.reset();
    EXPECT_TRUE (weakControl.expired());
}
