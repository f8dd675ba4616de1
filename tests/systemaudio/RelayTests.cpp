// The relays on simulated devices: the microphone relay's channel maps, the Mix Screen switching
// relay and its mixes, the listening-device relays following their device, and the restartable
// duplex unit, each heard on the device it feeds.
#include "SystemAudioTestSupport.h"

#include "systemaudio/AUHALRestartableWrapper.h"
#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/MacSwitchingRelayWrapper.h"
#include "systemaudio/OlvexMixListeningDeviceRelaySingleton.h"
#include "systemaudio/RecreatableMacMicRelay.h"
#include "systemaudio/RelayAggregateDescriptions.h"

#include <os/log_capture.h>

using olvex::test::isDelayed;

namespace
{
constexpr Float64 kRate = 48000.0;
constexpr UInt32 kFrames = 512;

// Frequency and level both depend on n, so a channel that carries the wrong tone cannot pass for
// the right one: tone (2) is 506.3 Hz at 0.2, tone (3) is 603.6 Hz at 0.25.
casim::Signal tone (int n)
{
    return casim::Signal::sine (311.7 + 97.3 * n, 0.1f + 0.05f * (float) n);
}

// Each vector has one entry per stream, the entry being its channel count: { 2 } is one stereo
// stream, {} no stream in that direction. The UID serves as the name too.
casim::DeviceSpec device (const std::string& uid, std::vector<UInt32> inputs, std::vector<UInt32> outputs, Float64 rate = kRate)
{
    casim::DeviceSpec description;
    description.name = uid;
    description.uid = uid;
    description.input.streams = std::move (inputs);
    description.output.streams = std::move (outputs);
    description.sampleRate = rate;
    return description;
}

class RelayTest : public olvex::test::SystemAudioTest
{
protected:
    // Advances one buffer more than it records, so the recording can fill: 12 buffers are 6144
    // frames, the clock moves 6656. The rate has to be the one the device runs at, because the
    // frames are counted at it.
    static casim::Recording record (const std::string& uid, Float64 rate = kRate, int buffers = 12)
    {
        EXPECT_TRUE (casim::startRecording (uid, (uint32_t) buffers * kFrames));
        casim::advanceFrames ((uint64_t) (buffers + 1) * kFrames, rate);
        return casim::recording (uid);
    }

    /** Each recorded channel is the signal given for it (an empty signal: silence). */
    static void expectChannels (const casim::Recording& rec, const std::vector<casim::Signal>& signals, Float64 rate, const char* what)
    {
        // A device may have more channels than signals given; the extra ones are not checked. The
        // assertion ends only this helper, and the calling test goes on.
        ASSERT_GE (rec.channels.size(), signals.size()) << what;
        for (size_t c = 0; c < signals.size(); ++c)
            EXPECT_TRUE (isDelayed (rec.channels[c], rec.startSampleTime, 4 * kFrames,
                                    [&] (double t) { return signals[c].sampleAt (t, rate); }))
                << what << ", channel " << c;
    }

    // The result owns the string. Used as str (...).get() inside a call, it lives until the end of
    // that full expression, so the callee has to keep its own reference if it needs the string
    // longer.
    static olvex::cf::Owned<CFStringRef> str (const std::string& text) { return olvex::cf::makeString (text); }
};

/** Copies its first input (device channel 2) to its output; counts its calls. */
struct DuplexUser
{
    static void callback (void* user, const float* const* inputs, float* output, int frames)
    {
        // The callback is a plain function pointer, so the object comes back through the user
        // pointer; wrapper.userData must therefore point to a DuplexUser.
        auto& self = *static_cast<DuplexUser*> (user);
        for (int i = 0; i < frames; ++i)
            output[i] = inputs[0][i];
        self.calls.fetch_add (1);
    }
    // Atomic, so the test may read the count while a callback on another thread adds to it.
    std::atomic<int> calls { 0 };
};
} // namespace

TEST_F (RelayTest, AMicRelayMapsOneStereoPairPerInputStreamAndSkipsTheTargetsOwnWithTheLinkHack)
{
    casim::addDevice (device ("target", {}, { 2 }));
    casim::addDevice (device ("link", { 2 }, { 2 })); // a link device has an input of its own
    casim::addDevice (device ("stereo-mic", { 2 }, {}));
    casim::addDevice (device ("mono-mic", { 1 }, {}));
    // The link's own input carries tones 0 and 1, which no case expects to hear: they would show
    // up if the relay mapped the target's input instead of the microphone's.
    casim::setInputSignal ("link", 0, tone (0));
    casim::setInputSignal ("link", 1, tone (1));
    casim::setInputSignal ("stereo-mic", 0, tone (2));
    casim::setInputSignal ("stereo-mic", 1, tone (3));
    casim::setInputSignal ("mono-mic", 0, tone (4));

    struct Case
    {
        const char* what;
        olvex::cf::Owned<CFDictionaryRef> description;
        const char* target;
        std::vector<casim::Signal> heard;
    };
    // With the link as target, the aggregate's input channels 0 and 1 are the link's own and 2 and
    // 3 the microphone's, so the map must start at 2. A mono microphone has a single channel,
    // which feeds both sides.
    Case cases[] = {
        { "one stereo stream: [0, 1]",
          createMicRelayAggregateDescription (MicRelayStyle::mixerInput, str ("stereo-mic").get(), str ("target").get(), str ("r1").get(),
                                              str (kMicRelayAggregateName).get()),
          "target", { tone (2), tone (3) } },
        { "one mono stream: [0, 0]",
          createMicRelayAggregateDescription (MicRelayStyle::micWrapper, str ("mono-mic").get(), str ("target").get(), str ("r2").get(),
                                              str (kMicRelayAggregateName).get()),
          "target", { tone (4), tone (4) } },
        { "link hack over 2 + 2: [2, 3]", createMixerInputRelayAggregateDescription (str ("stereo-mic").get(), str ("link").get(), "Link Out"),
          "link", { tone (2), tone (3) } },
    };
    for (auto& c : cases)
    {
        // Read from the description, so the relay, the lookup and the destruction below all use
        // the UID the aggregate was really made with.
        auto uid = olvex::cf::stringOf (c.description.get(), "uid");
        RecreatableMacMicRelay relay (uid, c.description.get());
        relay.recreate();
        ASSERT_TRUE (relay.isRunning()) << c.what;
        expectChannels (record (c.target), c.heard, kRate, c.what);
        // Ends the relay but leaves its aggregate device in place, which is why the loop destroys
        // that separately before the next case.
        relay.destroyRelay();
        EXPECT_FALSE (relay.isRunning());
        EXPECT_NE (casim::deviceForUID (CFStringToCPPString (uid)), 0u) << "the aggregate is its owner's to destroy";
        destroyAggregateDevice (uid);
    }

    // A source that is not there: logged, not running. Its owner makes the aggregate again once
    // the source is there.
    olvex::oslog::Capture log;
    auto missing = createMicRelayAggregateDescription (MicRelayStyle::mixerInput, str ("later-mic").get(), str ("target").get(),
                                                       str ("r3").get(), str (kMicRelayAggregateName).get());
    RecreatableMacMicRelay relay (str ("r3").get(), missing.get());
    relay.recreate();
    EXPECT_FALSE (relay.isRunning());
    ASSERT_EQ (log.messages().size(), 1u);
    // A search from the end limited to position 0 matches only at the start, so this tests the
    // prefix and leaves the error text after it open.
    EXPECT_EQ (log.messages()[0].rfind ("failed to initialise mic relay: ", 0), 0u) << log.messages()[0];
    casim::addDevice (device ("later-mic", { 1 }, {}));
    casim::setInputSignal ("later-mic", 0, tone (5));
    // The aggregate under this UID goes first, so that recreate makes it again from the same
    // description, now with the microphone present.
    destroyAggregateDevice (relay.getRelayUID());
    relay.recreate();
    EXPECT_TRUE (relay.isRunning());
    expectChannels (record ("target"), { tone (5), tone (5) }, kRate, "after the source arrived");
}

TEST_F (RelayTest, TheSwitchingRelayPicksTheMixByChannelMapAndRebuildsOnlyForAnotherDeviceOrWhenForced)
{
    loadTable ("plugin-devices");
    loadTable ("computer-audio");
    const char* pmam = "OlvexMixScreen_PM_AM_In_UID";
    // Channels 0 and 1 carry the personal mix, 2 and 3 the audience mix. Four different tones show
    // which pair the relay has picked.
    for (int c = 0; c < 4; ++c)
        casim::setInputSignal (pmam, c, tone (c));
    const auto relayUID = std::string (kMixScreenListeningDeviceRelay.uid);

    MacSwitchingRelayWrapper relay;
    // These mixes are turned away before anything is stored, unlike a supported mix with an
    // unknown device at the end of this test.
    for (auto ignored : { mixerRecordingDevice::None, mixerRecordingDevice::ChatMix, mixerRecordingDevice::VodTrack3 })
        relay.switchInputAndOutput_ (ignored, "usb-headphones-7a31", false);
    EXPECT_FALSE (relay.hasRelay());
    EXPECT_EQ (relay.getListeningDeviceUID(), "") << "not even the UID is stored";

    relay.switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, "usb-headphones-7a31", false);
    ASSERT_TRUE (relay.hasRelay());
    // The device ID identifies this particular aggregate: one made again under the same UID gets
    // another ID, so comparing IDs tells a rebuild from a new channel map.
    const auto aggregate = casim::deviceForUID (relayUID);
    expectChannels (record ("usb-headphones-7a31", 96000.0), { tone (0), tone (1) }, 96000.0, "personal mix");

    relay.switchInputAndOutput_ (mixerRecordingDevice::AudienceMix, "usb-headphones-7a31", false);
    EXPECT_EQ (casim::deviceForUID (relayUID), aggregate) << "same device: only re-mapped";
    expectChannels (record ("usb-headphones-7a31", 96000.0), { tone (2), tone (3) }, 96000.0, "audience mix");

    relay.switchInputAndOutput_ (mixerRecordingDevice::AudienceMix, "usb-headphones-7a31", true);
    // A missing aggregate would pass this check too; the recording that follows proves that a new
    // relay is running.
    EXPECT_NE (casim::deviceForUID (relayUID), aggregate) << "forced: made anew";
    expectChannels (record ("usb-headphones-7a31", 96000.0), { tone (2), tone (3) }, 96000.0, "audience mix after a forced rebuild");

    // Not forced, yet the relay must be rebuilt, because the output device is part of the
    // aggregate.
    relay.switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, "builtin-speakers", false);
    expectChannels (record ("builtin-speakers", 96000.0), { tone (0), tone (1) }, 96000.0, "another device");

    // Drops the relay only; the chosen mix and device stay stored.
    relay.destroy();
    EXPECT_FALSE (relay.hasRelay());
    EXPECT_EQ (relay.getMix(), mixerRecordingDevice::PersonalMix);
    EXPECT_EQ (relay.getListeningDeviceUID(), "builtin-speakers");

    // The choice is stored although no relay can be made for it.
    relay.switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, "no-such-device", false);
    EXPECT_FALSE (relay.hasRelay());
    EXPECT_EQ (relay.getListeningDeviceUID(), "no-such-device");
}

TEST_F (RelayTest, TheSwitchingRelayRefusesAPersonalAndAudienceInputOfFewerThanFourChannels)
{
    // Takes the UID of the plug-in's four-channel device, so the "plugin-devices" table is not
    // loaded here. The personal mix alone would fit into two channels, but the relay also has to
    // be able to switch to channels 2 and 3.
    casim::addDevice (device ("OlvexMixScreen_PM_AM_In_UID", { 2 }, {}, 96000.0));
    loadTable ("computer-audio");
    olvex::oslog::Capture log;
    MacSwitchingRelayWrapper relay;
    relay.switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, "usb-headphones-7a31", false);
    EXPECT_FALSE (relay.hasRelay());
    EXPECT_TRUE (log.contains ("unable to initialize relay: -50"));
}

TEST_F (RelayTest, AListeningDeviceRelayFollowsItsDeviceAwayAndBack)
{
    loadTable ("plugin-devices");
    casim::setInputSignal ("OlvexMixScreen_ChatMic_In_UID", 0, tone (1));
    casim::setInputSignal ("OlvexMixScreen_ChatMic_In_UID", 1, tone (2));
    OlvexMixListeningDeviceRelaySingleton relay (OlvexMixListeningDeviceRelaySingleton::mixScreenChatMic);

    // Without a chosen device both calls leave the relay unmade.
    relay.recreate();
    relay.deviceListChanged();
    EXPECT_FALSE (relay.hasRelay()) << "no device chosen";

    // A device that is absent is remembered, and the next deviceListChanged that finds it makes
    // the relay.
    relay.switchListeningDevice ("phones");
    EXPECT_FALSE (relay.hasRelay()) << "not plugged in yet";
    casim::addDevice (device ("phones", {}, { 2 }));
    relay.deviceListChanged();
    ASSERT_TRUE (relay.hasRelay());
    const auto aggregate = casim::deviceForUID ("_OLVEX_OlvexMixScreen_ChatMicRelayDevice_UID");
    // The device was added at 48000 Hz but is expected to run at 96000 Hz here; at the old rate
    // the tones would not match.
    expectChannels (record ("phones", 96000.0), { tone (1), tone (2) }, 96000.0, "chat microphone mix");

    // Starts only now, so messages from the setup above cannot upset the check for an empty log.
    olvex::oslog::Capture log;
    relay.switchListeningDevice ("phones");
    EXPECT_EQ (casim::deviceForUID ("_OLVEX_OlvexMixScreen_ChatMicRelayDevice_UID"), aggregate) << "the same device changes nothing";
    EXPECT_TRUE (log.messages().empty());

    ASSERT_TRUE (casim::removeDevice ("phones"));
    // The relay goes but the UID is kept, which lets the later deviceListChanged bring the relay
    // back without another switchListeningDevice.
    relay.deviceListChanged();
    EXPECT_TRUE (log.contains ("relay LD device gone: phones"));
    EXPECT_FALSE (relay.hasRelay());
    EXPECT_EQ (relay.getListeningDeviceUID(), "phones");
    casim::addDevice (device ("phones", {}, { 2 }));
    relay.deviceListChanged();
    EXPECT_TRUE (relay.hasRelay());
    relay.destroy();

    // No aggregate description exists for kind 3, so choosing a device that is present still gives
    // no relay.
    OlvexMixListeningDeviceRelaySingleton unknown (3);
    unknown.switchListeningDevice ("phones");
    EXPECT_FALSE (unknown.hasRelay());
    EXPECT_TRUE (log.contains ("failed to get aggregate description"));
}

TEST_F (RelayTest, TheDuplexUnitRunsTheUsersCallbackUntilItsDeviceDies)
{
    casim::addDevice (device ("interface", { 3 }, { 3 }));
    casim::setInputSignal ("interface", 0, tone (0));
    casim::setInputSignal ("interface", 2, tone (2));
    DuplexUser user;
    AUHALRestartableWrapper wrapper;

    olvex::oslog::Capture log;
    // Without a device, and then without a callback, create returns quietly: no unit and no log
    // line.
    wrapper.create();
    wrapper.deviceUID = olvex::cf::makeString ("interface");
    wrapper.create();
    EXPECT_FALSE (wrapper.hasUnit()) << "no callback";
    EXPECT_TRUE (log.messages().empty());

    // Differs from the device's 48000 Hz on purpose: the mismatch is logged for input and output,
    // and the unit is made all the same.
    wrapper.sampleRate = 44100.0;
    wrapper.callback = &DuplexUser::callback;
    wrapper.userData = &user;
    wrapper.create();
    ASSERT_TRUE (wrapper.hasUnit());
    EXPECT_TRUE (log.contains ("AUHAL hw input sample rate (48000) doesn't match requested: 44100"));
    EXPECT_TRUE (log.contains ("AUHAL hw output sample rate (48000) doesn't match requested: 44100"));
    // Device input 2 comes back on device output 2; outputs 0 and 1 stay silent.
    expectChannels (record ("interface"), { {}, {}, tone (2) }, kRate, "duplex");

    ASSERT_TRUE (casim::setDeviceAlive ("interface", false));
    // The unit stops in answer to a notification, so the checks below must wait until it has been
    // delivered.
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_TRUE (log.contains ("Stopping AUHAL due to device not being alive"));
    EXPECT_TRUE (wrapper.getUnit()->isStopped());
    // Read once the unit has stopped; the 2048 frames that follow would raise the count if it were
    // still running.
    const int calls = user.calls.load();
    casim::advanceFrames (4 * kFrames, kRate);
    EXPECT_EQ (user.calls.load(), calls) << "the callback is not called once the device died";

    // Releases the stopped unit and clears the callback, so a later create needs the callback set
    // again.
    wrapper.stop();
    EXPECT_TRUE (log.contains ("AUHAL device gone"));
    EXPECT_FALSE (wrapper.hasUnit());
    EXPECT_EQ (wrapper.callback, nullptr);
    // No IO procedure may stay registered on the device after the unit is gone.
    EXPECT_EQ (casim::ioProcCount (casim::deviceForUID ("interface")), 0u);
}
