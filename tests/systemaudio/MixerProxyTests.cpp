// The matrix mixer proxy on a mixer relay built by the hub over the simulated mixer devices: the
// crosspoint numbering and the gain law as the mixer unit holds them, values stored while no relay
// is attached, and mutes.
#include "DeviceHubTestSupport.h"

namespace
{
// Builds a mixer relay through the hub and returns the proxy that drives it, without setting any
// virtual device mode. Calling an attach again rebuilds the relay for the same proxy, which is how
// the tests see what the proxy itself has kept.
struct MixerRelayAccess
{
    static MixerProxy& attachMixScreen (OlvexDeviceHub& hub)
    {
        // The slot, the proxy and the UID must name the same mixer: true picks the Mix Screen slot
        // here, false the Mix slot below.
        hub.recreateMixMixerRelay (OlvexDeviceHubTestAccess::slot (hub, true), hub.getMixScreenProxy(), olvex::mixscreen::kMixScreenMixerUID);
        return hub.getMixScreenProxy();
    }
    static MixerProxy& attachMix (OlvexDeviceHub& hub)
    {
        hub.recreateMixMixerRelay (OlvexDeviceHubTestAccess::slot (hub, false), hub.getMixProxy(), olvex::mixscreen::kMixMixerUID);
        return hub.getMixProxy();
    }
};

class MixerProxyTest : public olvex::test::SystemAudioTest
{
protected:
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        // The simulated devices have to be there before a hub is made and a relay looks for its
        // mixer device.
        loadTable ("plugin-devices");
        hub = OlvexDeviceHubTestAccess::make();
    }
    void TearDown() override
    {
        // Destroying the hub stops its relays on the simulated devices, so it goes before the base
        // class ends the simulation.
        hub.reset();
        SystemAudioTest::TearDown();
    }

    // Reads the gain back from the relay's mixer unit, not from the proxy, so a value counts only
    // once it has reached the mixer.
    static float parameter (MacMixerRelay* relay, AudioUnitScope scope, AudioUnitElement element)
    {
        // Starts at -1, which no test expects, so a failed read cannot pass for a silent or an
        // open channel.
        AudioUnitParameterValue value = -1;
        EXPECT_EQ (AudioUnitGetParameter (relay->getMixerUnit(), kMatrixMixerParam_Volume, scope, element, &value), noErr) << element;
        return value;
    }
    // Takes single channel numbers, not stereo pair numbers: pair 3 is channels 6 and 7.
    float crosspoint (int inputChannel, int outputChannel)
    {
        return parameter (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), kAudioUnitScope_Global,
                          MixerProxy::crosspointElement (inputChannel, outputChannel));
    }

    std::unique_ptr<OlvexDeviceHub> hub;
};
} // namespace

// The proxy counts in stereo pairs and the mixer unit in channels. An element holds the input
// channel in the high 16 bits and the output channel in the low ones: input 3 to output 2 gives (6
// << 16) | 4 for the left side. The gain is the volume to the fourth power, so 0.75 becomes
// 0.31640625.
TEST_F (MixerProxyTest, CrosspointsAreAddressedPerChannelPairWithTheFourthPowerLaw)
{
    auto& proxy = MixerRelayAccess::attachMixScreen (*hub);
    ASSERT_NE (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), nullptr);
    struct Case
    {
        int input, output;
        float volume;
        AudioUnitElement left, right;
        float gain;
    };
    // These volumes are multiples of a quarter, so their fourth powers are exact floats and can be
    // compared for equality. The second row is the last crosspoint of 12 inputs and 6 outputs:
    // channels 22 and 23 to 10 and 11.
    const Case cases[] = {
        { 0, 0, 0.5f, 0, 65537, 0.0625f },
        { 11, 5, 1.0f, (22u << 16) | 10, (23u << 16) | 11, 1.0f },
        { 3, 2, 0.75f, (6u << 16) | 4, (7u << 16) | 5, 0.31640625f },
        { 1, 1, 0.25f, (2u << 16) | 2, (3u << 16) | 3, 0.00390625f },
    };
    for (auto& c : cases)
    {
        // One call has to set two crosspoints, left to left and right to right, and leave the two
        // crossed ones at 0.
        proxy.setCrossoverVolume (c.input, c.output, c.volume);
        EXPECT_EQ (MixerProxy::crosspointElement (2 * c.input, 2 * c.output), c.left);
        EXPECT_EQ (crosspoint (2 * c.input, 2 * c.output), c.gain) << c.input << "," << c.output;
        EXPECT_EQ (crosspoint (2 * c.input + 1, 2 * c.output + 1), c.gain) << c.input << "," << c.output;
        EXPECT_EQ (crosspoint (2 * c.input, 2 * c.output + 1), 0.0f) << "no cross-feed";
        EXPECT_EQ (crosspoint (2 * c.input + 1, 2 * c.output), 0.0f) << "no cross-feed";
    }
    EXPECT_NEAR (crosspoint (2, 2), 0.0039f, 0.0001f);

    // Outside the proxy's size nothing changes, in the mixer or in what a later attach applies.
    for (auto [input, output] : { std::pair { 12, 0 }, { 0, 6 }, { -1, 0 }, { 0, -1 } })
    {
        proxy.setCrossoverVolume (input, output, 1.0f);
        proxy.setCrossoverMute (input, output);
    }
    proxy.setOutputVolume (6, 0.5f);
    // The new relay gets its gains from what the proxy stored, so a stored out-of-range value
    // would show in the checks below.
    MixerRelayAccess::attachMixScreen (*hub);
    EXPECT_EQ (crosspoint (0, 0), 0.0625f);
    EXPECT_EQ (crosspoint (22, 10), 1.0f);
    // Twelve channels are the six stereo outputs. None was given a valid volume, so each is still
    // at 1.0.
    for (AudioUnitElement channel = 0; channel < 12; ++channel)
        EXPECT_EQ (parameter (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), kAudioUnitScope_Output, channel), 1.0f) << channel;

    // The Mix proxy has one output; its System input starts on the personal mix at full volume.
    auto& mix = MixerRelayAccess::attachMix (*hub);
    auto* mixRelay = OlvexDeviceHubTestAccess::mixMixer (*hub);
    ASSERT_NE (mixRelay, nullptr);
    // Channels 8 and 9 are stereo input 4, here fed to the left and right channel of output 0.
    EXPECT_EQ (parameter (mixRelay, kAudioUnitScope_Global, MixerProxy::crosspointElement (8, 0)), 1.0f);
    EXPECT_EQ (parameter (mixRelay, kAudioUnitScope_Global, MixerProxy::crosspointElement (9, 1)), 1.0f);
    mix.setOutputVolume (1, 0.2f);
    // Output volumes reach the mixer as they are, without the fourth power: 0.5 is read back as
    // 0.5 on both channels.
    mix.setOutputVolume (0, 0.5f);
    EXPECT_EQ (parameter (mixRelay, kAudioUnitScope_Output, 0), 0.5f);
    EXPECT_EQ (parameter (mixRelay, kAudioUnitScope_Output, 1), 0.5f);

    // The lookups give a stereo index that fits the crossover calls, or -1 for a knob or recording
    // device that has no place in that mixer.
    EXPECT_EQ (MixerProxy::mixInputForKnob (olvexMixerKnobTypes::Chat), 0);
    EXPECT_EQ (MixerProxy::mixInputForKnob (olvexMixerKnobTypes::Aux1), -1);
    EXPECT_EQ (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Hardware2), 7);
    EXPECT_EQ (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::ListeningDevice), -1);
    EXPECT_EQ (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::OlvexMic), -1);
    EXPECT_EQ (MixerProxy::outputForRecordingDevice (mixerRecordingDevice::VodTrack3), 5);
    EXPECT_EQ (MixerProxy::outputForRecordingDevice (mixerRecordingDevice::None), -1);
}

// The proxy keeps volumes and mutes itself, so they outlive any relay. A mute holds through a
// rebuild and ends with the next volume for that crosspoint, even an unchanged one.
TEST_F (MixerProxyTest, ValuesSetWithoutARelayAreAppliedOnAttachAndAMuteLastsUntilTheNextVolume)
{
    auto& proxy = hub->getMixScreenProxy();
    proxy.setCrossoverVolume (1, 0, 0.5f);
    proxy.setCrossoverVolume (2, 0, 0.5f);
    proxy.setCrossoverMute (2, 0);
    proxy.setOutputVolume (1, 0.8f);
    // Starting at 1 shows that the proxy writes zeros when it has no relay, rather than leaving
    // the caller's values alone.
    float left = 1, right = 1;
    proxy.getInputMeterStereo (1, left, right);
    EXPECT_EQ (left + right, 0.0f);
    proxy.getOutputMeterStereo (0, left, right);
    EXPECT_EQ (left + right, 0.0f);

    MixerRelayAccess::attachMixScreen (*hub);
    EXPECT_EQ (crosspoint (2, 0), 0.0625f);
    EXPECT_EQ (crosspoint (3, 1), 0.0625f);
    EXPECT_EQ (crosspoint (4, 0), 0.0f) << "muted at attach";
    EXPECT_EQ (crosspoint (5, 1), 0.0f);
    auto* relay = OlvexDeviceHubTestAccess::mixScreenMixer (*hub);
    // Output 1 is channels 2 and 3.
    EXPECT_EQ (parameter (relay, kAudioUnitScope_Output, 2), 0.8f);
    EXPECT_EQ (parameter (relay, kAudioUnitScope_Output, 3), 0.8f);
    EXPECT_EQ (parameter (relay, kAudioUnitScope_Input, 23), 1.0f) << "every input channel open";

    // The same 0.5 as before the mute: the call itself unmutes, not a change of value.
    proxy.setCrossoverVolume (2, 0, 0.5f);
    EXPECT_EQ (crosspoint (4, 0), 0.0625f) << "a volume unmutes";
    proxy.setCrossoverMute (1, 0);
    EXPECT_EQ (crosspoint (2, 0), 0.0f);
    MixerRelayAccess::attachMixScreen (*hub); // rebuilt, as after a rate change
    EXPECT_EQ (crosspoint (2, 0), 0.0f) << "still muted";
    EXPECT_EQ (crosspoint (4, 0), 0.0625f);
    proxy.setCrossoverVolume (1, 0, 1.0f);
    EXPECT_EQ (crosspoint (2, 0), 1.0f);
}

TEST_F (MixerProxyTest, AHubThatGoesStopsBothMixerRelaysWhateverItsMode)
{
    MixerRelayAccess::attachMixScreen (*hub);
    MixerRelayAccess::attachMix (*hub);
    const auto running = [] (const char* uid)
    {
        // The UID is looked up on each call, so the same lambda still works after the hub has
        // gone; the devices stay in the simulation and report 0 when stopped.
        AudioObjectID device = kAudioObjectUnknown;
        EXPECT_EQ (hal_test::translate (uid, device), noErr) << uid;
        return hal_test::getUInt32 (device, kAudioDevicePropertyDeviceIsRunning);
    };
    ASSERT_EQ (running (olvex::mixscreen::kMixScreenMixerUID), 1u);
    ASSERT_EQ (running (olvex::mixscreen::kMixMixerUID), 1u);

    hub.reset(); // no mode was ever set
    EXPECT_EQ (running (olvex::mixscreen::kMixScreenMixerUID), 0u);
    EXPECT_EQ (running (olvex::mixscreen::kMixMixerUID), 0u);
}
