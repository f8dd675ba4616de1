// The mixer controls, the routers and the application session volumes over the device hub and the
// real plug-in in the simulated audio server: knob channels and mixes on the Mix Screen mixer, the
// Studio's Link In monitoring on a simulated Studio, input routes and mix routes as relays heard on
// simulated devices, sample-exact.
#include "DeviceHubTestSupport.h"

#include "../devices/StudioTestSupport.h"
#include "devices/MicParameterInterface.h"
#include "shell/LinkMixingAndMonitorManagement.h"
#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/CorvadineAMRelayRouter.h"
#include "systemaudio/CorvadineAudioRouter.h"
#include "systemaudio/CorvadineMixer.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacAudioSessionVolumeControl.h"
#include "systemaudio/OlvexDeviceUIDs.h"
#include "systemaudio/RelayAggregateDescriptions.h"
#include "systemaudio/StudioMixerControl.h"
#include "usb/IWinUsbDeviceInterfaceProvider.h"

#include <os/log_capture.h>

#include <cmath>

using namespace olvex::test;
namespace proto = olvex::mixscreen;

namespace
{
const auto kTone = casim::Signal::sine (437.3, 0.5f);

/** The hub of each test is the one the controls, routers and session volumes use. */
class ControlsOverTheHub : public DeviceHubTest
{
protected:
    // The controls find the hub through useForControls, so it is registered only after it has been
    // initialised and before a test builds any control.
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        ASSERT_TRUE (initializeHub());
        OlvexDeviceHub::useForControls (hub.get());
    }
    void TearDown() override
    {
        // The controls were given a bare pointer, so it is withdrawn before the base class tears
        // the hub down.
        OlvexDeviceHub::useForControls (nullptr);
        DeviceHubTest::TearDown();
    }

    // Brings up the Mix Screen mixer that gain() reads. The mixer is looked for only after
    // settle(). A failed assertion leaves just this helper, not the test that called it.
    void mixScreenMode()
    {
        ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
        settle();
        ASSERT_NE (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), nullptr);
    }

    /** The gain of a crosspoint's left channel pair in the running Mix Screen (or Mix) mixer. */
    float gain (int input, int output, bool mixScreen = true)
    {
        // The mixer of the chosen mode must exist, as the relay is used without a null check.
        // Inputs and outputs are stereo pairs, so crosspoint (6, 1) is read at channels (12, 2).
        // The start value of -1 cannot pass for a gain if the read fails.
        auto* relay = mixScreen ? OlvexDeviceHubTestAccess::mixScreenMixer (*hub) : OlvexDeviceHubTestAccess::mixMixer (*hub);
        AudioUnitParameterValue value = -1;
        EXPECT_EQ (AudioUnitGetParameter (relay->getMixerUnit(), kMatrixMixerParam_Volume, kAudioUnitScope_Global,
                                          MixerProxy::crosspointElement (2 * input, 2 * output), &value),
                   noErr);
        return value;
    }

    // Snapshot of the 12 x 6 = 72 crosspoints of the Mix Screen mixer, input by input, so that two
    // snapshots can be compared as a whole to show that nothing moved.
    std::vector<float> allCrosspoints()
    {
        std::vector<float> gains;
        for (int input = 0; input < 12; ++input)
            for (int output = 0; output < 6; ++output)
                gains.push_back (gain (input, output));
        return gains;
    }

    // Checks the first two channels, each on its own, against the tone scaled by the gain. Fewer
    // than two channels is a failure rather than an index out of range, so an empty recording is
    // reported properly.
    static ::testing::AssertionResult isTone (const std::vector<std::vector<float>>& channels, double start, float gain,
                                              const casim::Signal& tone = kTone)
    {
        if (channels.size() < 2)
            return ::testing::AssertionFailure() << channels.size() << " channels";
        for (size_t c = 0; c < 2; ++c)
            if (auto result = isDelayed (channels[c], start, 4 * kServerFrames, [&] (double t) { return gain * tone.sampleAt (t, kPlugInRate); });
                ! result)
                return result << " (channel " << c << ")";
        return ::testing::AssertionSuccess();
    }
};

// Follows the control from its knobs to the crosspoints, then to recorded audio and to the meters.
// The parts share one mixer and run in order, so levels set early are still in place later.
TEST_F (ControlsOverTheHub, MixerControlSetsKnobCrosspointsAndReadsTheProxysMetersTimesAHundred)
{
    mixScreenMode();
    CorvadineMixer mixer ("Mix Screen", HardwareType::MixScreen);
    EXPECT_EQ (mixer.getHardwareType(), HardwareType::MixScreen);

    // Volume is raised to the fourth power: 0.5 * 0.5 * 0.5 * 0.5 = 0.0625. Both values are exact
    // in binary floating point, which is why plain equality can be asked for.
    mixer.setInputVolume (olvexMixerKnobTypes::Aux1, 0.5f, mixerRecordingDevice::AudienceMix, volumeSources::userChange);
    EXPECT_EQ (gain (6, 1), 0.0625f) << "crosspoint (6, 1) at the fourth power of 0.5";

    // The hardware inputs share Aux 1 and 2; the Mic knob is input 0; Link In 4 is input 11.
    struct Case
    {
        olvexMixerKnobTypes knob;
        mixerRecordingDevice mix;
        int input, output;
    };
    // Each case first opens its crosspoint to 1.0, since 1 to the fourth power is 1, and then
    // mutes it. The zero afterwards therefore comes from the mute and not from a crosspoint that
    // was closed all along.
    for (auto c : { Case { olvexMixerKnobTypes::Hardware, mixerRecordingDevice::PersonalMix, 6, 0 },
                    Case { olvexMixerKnobTypes::Hardware2, mixerRecordingDevice::ChatMix, 7, 2 },
                    Case { olvexMixerKnobTypes::Mic, mixerRecordingDevice::VodTrack3, 0, 5 },
                    Case { olvexMixerKnobTypes::LinkIn4, mixerRecordingDevice::VodTrack, 11, 3 } })
    {
        mixer.setInputVolume (c.knob, 1.0f, c.mix, volumeSources::userChange);
        EXPECT_EQ (gain (c.input, c.output), 1.0f) << (int) c.knob;
        mixer.setInputMute (c.knob, c.mix, volumeSources::userChange);
        EXPECT_EQ (gain (c.input, c.output), 0.0f) << (int) c.knob;
    }

    // Knobs without an input and mix 0 change nothing and meter 0.
    const auto before = allCrosspoints();
    for (auto knob : { olvexMixerKnobTypes::NotApplicable, olvexMixerKnobTypes::ListeningDevice, olvexMixerKnobTypes::OlvexMic,
                       olvexMixerKnobTypes (17) })
    {
        mixer.setInputVolume (knob, 1.0f, mixerRecordingDevice::PersonalMix, volumeSources::userChange);
        mixer.setInputMute (knob, mixerRecordingDevice::AudienceMix, volumeSources::userChange);
        EXPECT_EQ (mixer.getMeterFromZeroToOneHundredForVirtualInputDevice (knob), 0.0f);
    }
    // These calls have a valid knob but no mix, or act on outputs or on all nodes at once. None of
    // them may show in the crosspoints, which are compared with the snapshot taken before the
    // loop.
    mixer.setInputVolume (olvexMixerKnobTypes::Chat, 1.0f, mixerRecordingDevice::None, volumeSources::userChange);
    mixer.setInputMute (olvexMixerKnobTypes::Aux1, mixerRecordingDevice::None, volumeSources::userChange);
    mixer.setOutputVolume (0.2f, mixerRecordingDevice::None);
    mixer.setOutputMute (mixerRecordingDevice::AudienceMix);
    mixer.setAllNodeVolumesToZero();
    EXPECT_EQ (allCrosspoints(), before);
    EXPECT_EQ (mixer.getMeterFromZeroToOneHundredForVirtualOutputDevice (mixerRecordingDevice::None), 0.0f);

    // A client's tone into Aux 1 reaches a recorder of the audience mix at 0.0625, sample-exact.
    mixer.setInputVolume (olvexMixerKnobTypes::Aux1, 0.5f, mixerRecordingDevice::AudienceMix, volumeSources::userChange);
    // The audience mix was sent an output mute above, so its output is set to full volume here.
    // That leaves the crosspoint's 0.0625 as the only scaling expected in the recording.
    mixer.setOutputVolume (1.0f, mixerRecordingDevice::AudienceMix);
    auto player = client ("com.example.player");
    auto recorder = client ("com.example.recorder");
    ASSERT_TRUE (player->startIO (proto::kAux1OutUID, { kTone, kTone }));
    // The recorder is opened for 24 * kServerFrames frames, matching the run(24) that follows.
    ASSERT_TRUE (recorder->startIO (proto::kAudienceMixInUID, {}, 24 * kServerFrames));
    run (24);
    auto heard = recorder->recording (proto::kAudienceMixInUID);
    EXPECT_TRUE (isTone (heard.channels, heard.startSampleTime, 0.0625f));

    // Meters: the proxy's linear readings times 100 and their mean, not clamped (a loud Chat).
    auto loud = casim::Signal::sine (311.1, 2.0f);
    auto chat = client ("com.example.voip");
    ASSERT_TRUE (chat->startIO (proto::kChatOutUID, { loud, loud }));
    // Lets the louder signal reach the meters. The aux player is still running, so input 6 has a
    // level to read as well.
    run (4);
    float left = 0, right = 0;
    hub->getMixScreenProxy().getInputMeterStereo (6, left, right);
    ASSERT_GT (left, 0.0f);
    // Hardware and Aux 1 share input 6, the one just read from the proxy. Nothing runs between the
    // two readings, so the control must give exactly the same levels times 100.
    auto [l, r] = mixer.getStereoMeterFromZeroToOneHundredForVirtualInputDevice (olvexMixerKnobTypes::Hardware);
    EXPECT_EQ (l, left * 100.0f);
    EXPECT_EQ (r, right * 100.0f);
    EXPECT_EQ (mixer.getMeterFromZeroToOneHundredForVirtualInputDevice (olvexMixerKnobTypes::Aux1), (left * 100.0f + right * 100.0f) / 2.0f);
    // The signal has an amplitude of 2.0, so its level can pass 1.0 and the meter can pass 100. A
    // clamp at full scale would fail here.
    EXPECT_GT (mixer.getMeterFromZeroToOneHundredForVirtualInputDevice (olvexMixerKnobTypes::Chat), 100.0f) << "unclamped";
    hub->getMixScreenProxy().getOutputMeterStereo (1, left, right);
    ASSERT_GT (left, 0.0f);
    EXPECT_EQ (mixer.getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (mixerRecordingDevice::AudienceMix),
               std::make_pair (left * 100.0f, right * 100.0f));
}

//==============================================================================
// The Studio's Link In

/** The registry as the Studio control sees it: the one simulated Studio, or none. */
struct StudioLookup : IWinUsbDeviceInterfaceProvider
{
    std::shared_ptr<MicParameterInterface> getMicParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MicParameterInterface> getMicStudioParameterInterfaceForSN (const juce::String& serial) override
    {
        // Clearing connected hides the Studio from the control while the simulated device lives
        // on, so the tests can still read what it last received. A serial other than STU0001 finds
        // nothing.
        return connected && serial == "STU0001" ? studio : nullptr;
    }
    std::shared_ptr<HeadsetParameterInterface> getHeadsetParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<HeadsetParameterInterface> getDongleParameterInterfaceForHeadsetSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixParameterInterfaceForSN (const juce::String&) override { return nullptr; }
    std::shared_ptr<MixParameterInterface> getMixScreenParameterInterface() override { return nullptr; }

    std::shared_ptr<MicParameterInterface> studio;
    bool connected = true;
};

// Setting device tells nobody. The control learns of a change when the listening info is notified,
// which listenOn does.
struct ListeningPanel : ICurrentListeningDeviceProvider
{
    juce::String getActivePersonalListeningDevice() override { return device; }
    juce::String device;
};

// Puts a StudioMixerControl between two places where Link In can be monitored: crosspoint (8, 0)
// of the software mixer and the level and mute words on the simulated Studio. Tests change the
// listening device, the previewed mix or the Studio's presence and then look at both places.
class StudioLinkMonitor : public ControlsOverTheHub
{
protected:
    // The Studio's link-monitor level (float) and mute words on the simulated device.
    static constexpr unsigned kLevelAddress = 0x1500;
    static constexpr unsigned kMuteAddress = 0x1600;

    void SetUp() override
    {
        ControlsOverTheHub::SetUp();
        // The software mixer has to be running before the control is made, because the control
        // already sets the Link In crosspoint at the start.
        mixScreenMode();
        studioOnBus = std::make_unique<StudioOnBus>();
        studioOnBus->open();
        studioOnBus->file();
        lookup.studio = studioOnBus->device;
        control = std::make_unique<StudioMixerControl> ("Studio");
        // The info is built with plain pointers to the panel and the control, and the control is
        // then handed the info. Each side can reach the other, so the order in which they go
        // matters.
        info = std::make_shared<StudioListeningDeviceInfo> (&panel, control.get());
        control->setStudioListeningDeviceInfoInterface (info);
        control->setLinkMixingManagement (std::make_shared<LinkMixingAndMonitorManagement> (&lookup, "STU0001"));
    }
    void TearDown() override
    {
        // The control goes first, while the lookup, the panel and the hub it works with still
        // exist.
        control.reset();
        // The lookup shares the device: let it go too, so the device's thread ends before the
        // clock it waits on goes with the bus.
        lookup.studio.reset();
        studioOnBus.reset();
        ControlsOverTheHub::TearDown();
    }

    /** What the device holds once its writes went out: (mute, level). */
    std::pair<unsigned, float> studioLinkMonitor()
    {
        EXPECT_TRUE (studioOnBus->tick (8)); // the device thread writes on its ticks
        return { studioOnBus->studio->deviceValue (kMuteAddress), studioOnBus->studio->deviceFloat (kLevelAddress) };
    }

    // The panel is updated before the info is told, so code that asks the panel during the
    // notification already gets the new name.
    void listenOn (const juce::String& device)
    {
        panel.device = device;
        info->activeListeningDeviceChanged (device);
    }

    std::unique_ptr<StudioOnBus> studioOnBus;
    StudioLookup lookup;
    ListeningPanel panel;
    std::unique_ptr<StudioMixerControl> control;
    std::shared_ptr<StudioListeningDeviceInfo> info;
};

// Walks one control through a series of states without setting the volume again, so each change of
// crosspoint, mute or level has to come from the change of placement alone.
TEST_F (StudioLinkMonitor, LinkInIsMonitoredOnTheStudioOnlyWhileItIsHeardThereAndInSoftwareOtherwise)
{
    using Placement = StudioMixerControl::LinkMonitorPlacement;
    const float level = 20.0f * std::log10 (0.0625f); // about -24.08 dB
    struct Case
    {
        const char* what;
        const char* listening;
        mixerRecordingDevice preview;
        bool studioConnected;
        Placement placement;
        unsigned studioMute;
        float studioLevel;
        float linkInGain; // crosspoint (8, 0)
    };
    // The rows depend on their order. The fifth row expects onStudio because the fourth left it
    // so. In the last row the Studio cannot be reached, so its mute word is still the 0 of the row
    // before, although another device is heard.
    const Case cases[] = {
        { "Studio heard, personal mix", "OLVEX Studio", mixerRecordingDevice::PersonalMix, true, Placement::onStudio, 0, level, 0.0f },
        { "another listening device", "Studio Headphones", mixerRecordingDevice::PersonalMix, true, Placement::inSoftware, 1, level, 0.0625f },
        { "audience previewed on the Studio", "OLVEX Studio", mixerRecordingDevice::AudienceMix, true, Placement::onStudioMuted, 1, level, 0.0f },
        { "back to the personal mix", "OLVEX Studio", mixerRecordingDevice::PersonalMix, true, Placement::onStudio, 0, level, 0.0f },
        { "VOD track previewed keeps the placement", "OLVEX Studio 2", mixerRecordingDevice::VodTrack, true, Placement::onStudio, 0, level, 0.0f },
        { "absent Studio, other device", "Speakers", mixerRecordingDevice::PersonalMix, false, Placement::inSoftware, 0, level, 0.0625f },
    };
    // Set once for all rows: 0.5 gives a gain of 0.0625 in software, or the same gain in decibels
    // on the Studio. The level word holds that value in the muted rows too, as the mute is a
    // separate word.
    control->setInputVolume (olvexMixerKnobTypes::LinkIn1, 0.5f, mixerRecordingDevice::PersonalMix, volumeSources::userChange);
    for (auto& c : cases)
    {
        // Presence is changed before the two events, so the control finds the new state when they
        // make it decide on a placement.
        lookup.connected = c.studioConnected;
        listenOn (c.listening);
        MixPreviewEventManager::getInstance().mixPreviewChanged (c.preview);
        EXPECT_EQ (control->getLinkMonitorPlacement(), c.placement) << c.what;
        EXPECT_EQ (gain (8, 0), c.linkInGain) << c.what;
        const auto [mute, db] = studioLinkMonitor();
        EXPECT_EQ (mute, c.studioMute) << c.what;
        // The level is a logarithm rounded to float, hence a tolerance, while the mute word and
        // the crosspoint are compared exactly.
        EXPECT_NEAR (db, c.studioLevel, 0.005f) << c.what;
    }

    // A mute of Link In goes to the Studio while it is heard there; other knobs and mixes go to the
    // software mixer as for any control.
    lookup.connected = true;
    // The last row left the Studio absent and another device listening. Both are restored so that
    // Link In is heard on the Studio again.
    listenOn ("OLVEX Studio");
    MixPreviewEventManager::getInstance().mixPreviewChanged (mixerRecordingDevice::PersonalMix);
    control->setInputMute (olvexMixerKnobTypes::LinkIn1, mixerRecordingDevice::PersonalMix, volumeSources::userChange);
    EXPECT_EQ (studioLinkMonitor().first, 1u);
    // One volume call has to clear the mute and set the level: 1.0 becomes 20 * log10(1) = 0 dB,
    // so the device holds mute 0 and level 0.
    control->setInputVolume (olvexMixerKnobTypes::LinkIn1, 1.0f, mixerRecordingDevice::PersonalMix, volumeSources::unmuteLevel);
    EXPECT_EQ (studioLinkMonitor(), std::make_pair (0u, 0.0f));
    // Only the personal mix is monitored on the Studio. The same knob in the audience mix lands on
    // software crosspoint (8, 1) and must leave (8, 0) closed.
    control->setInputVolume (olvexMixerKnobTypes::LinkIn1, 0.5f, mixerRecordingDevice::AudienceMix, volumeSources::userChange);
    EXPECT_EQ (gain (8, 1), 0.0625f);
    EXPECT_EQ (gain (8, 0), 0.0f) << "still heard on the Studio";
}

// Covers both ends of the control's life: before a listening device is known, and after the panel
// or the control itself has gone.
TEST_F (StudioLinkMonitor, StartsSilentAndActsAsWithoutListeningInfoOnceThePanelHasGone)
{
    // Made with the record: Link In silent and unmuted in software (the listening device unknown).
    EXPECT_EQ (gain (8, 0), 0.0f);
    control->setInputVolume (olvexMixerKnobTypes::LinkIn1, 0.5f, mixerRecordingDevice::PersonalMix, volumeSources::userChange);
    EXPECT_EQ (control->getLinkMonitorPlacement(), StudioMixerControl::LinkMonitorPlacement::inSoftware);
    EXPECT_EQ (gain (8, 0), 0.0625f);

    // From here the info has no panel to ask. The new volume of 0.25 would give about 0.0039 if it
    // were applied, so an unchanged 0.0625 shows that the call had no effect.
    info->forgetProvider(); // the panel went first
    listenOn ("OLVEX Studio");
    MixPreviewEventManager::getInstance().mixPreviewChanged (mixerRecordingDevice::PersonalMix);
    control->setInputVolume (olvexMixerKnobTypes::LinkIn1, 0.25f, mixerRecordingDevice::PersonalMix, volumeSources::userChange);
    EXPECT_EQ (control->getLinkMonitorPlacement(), StudioMixerControl::LinkMonitorPlacement::inSoftware);
    EXPECT_EQ (gain (8, 0), 0.0625f) << "nothing applied without the panel";

    // A control that goes leaves the info and the preview events without it.
    control.reset();
    // The info was built with a plain pointer to the control that has just been destroyed. No
    // value is left to compare; the two notifications must simply return without reaching it.
    info->activeListeningDeviceChanged ("OLVEX Studio");
    MixPreviewEventManager::getInstance().mixPreviewChanged (mixerRecordingDevice::AudienceMix);
}

//==============================================================================
// Routers

struct PreviewRecorder : MixPreviewEventManager::Listener
{
    // Listens for exactly as long as it exists, so a test sees only the previews sent after it
    // made the recorder. Repeats are kept, in order.
    PreviewRecorder() { MixPreviewEventManager::getInstance().addListener (this); }
    ~PreviewRecorder() override { MixPreviewEventManager::getInstance().removeListener (this); }
    void mixPreviewChanged (mixerRecordingDevice mix) override { mixes.push_back (mix); }
    std::vector<mixerRecordingDevice> mixes;
};

// Gives each test a tone on the line input and a running Mix Screen mixer, so a route can be
// judged by what arrives at a simulated output.
class Routers : public ControlsOverTheHub
{
protected:
    void SetUp() override
    {
        ControlsOverTheHub::SetUp();
        ASSERT_TRUE (playOnLineIn (kTone));
        mixScreenMode();
        // The pages list the devices, which names them.
        MacAudioDeviceDiscovery discovery;
        // The returned lists are dropped on purpose. The routers are given display names such as
        // "Line In", and listing the devices is what makes those names known.
        discovery.getListOfCaptureDevices();
        discovery.getListOfRenderDevices();
    }

    static std::string relayUID (const RecreatableMacMicRelay& relay) { return CFStringToCPPString (relay.getRelayUID()); }
};

// Starts every route through a real router and also offers it to the audience router, which takes
// no input routes. The hub's relay list shows which calls had an effect.
TEST_F (Routers, InputRoutesResolveTheirTargetAndSourceIntoOneRelayPerUID)
{
    CorvadineAudioRouter router (HardwareType::MixScreen);
    CorvadineAMRelayRouter audienceRouter;
    struct Case
    {
        const char* input;
        const char* mixerInput;
        int status;
        const char* relayUID; // null: no relay
    };
    // A relay UID is a prefix, the source's UID and the mixer input's name joined by colons:
    // line-in-2c90 into Aux 1 gives _OLVEX:line-in-2c90:Aux 1. The two failing rows come first and
    // must leave the list as it was. The five others add one relay each.
    const Case cases[] = {
        { "Line In", "Aux 3", IAudioRouter::unknownMixerInput, nullptr },
        { "Nowhere In", "Aux 1", IAudioRouter::inputDeviceNotFound, nullptr },
        { "Line In", "Aux 1", IAudioRouter::routed, "_OLVEX:line-in-2c90:Aux 1" },
        { "Audience Mix (second)", "Mic", IAudioRouter::routed, "_OLVEX:OlvexMixScreen_AudienceMix_In_UID:Mic" },
        { "VOD Track 2 (second)", "Aux 2", IAudioRouter::routed, "_OLVEX:OlvexMixScreen_VODTrack2_In_UID:Aux 2" },
        { "VOD Track (second)", "Aux 2", IAudioRouter::routed, "_OLVEX:OlvexMixScreen_VODTrack_In_UID:Aux 2" },
        { "Voice Chat Mic (second)", "Link 2 Out", IAudioRouter::routed, "_OLVEX:OlvexMixScreen_ChatMic_In_UID:Link 2 Out" },
    };
    // A reference to the hub's own list, so its size and last element follow each route as it is
    // made or removed.
    auto& relays = hub->getMixerInputRelays();
    for (auto& c : cases)
    {
        const auto count = relays.size();
        EXPECT_EQ (router.startRoutingInputDeviceToMixerPlaybackDevice (c.input, c.mixerInput), c.status) << c.input;
        // Asked before the size is checked, so a relay wrongly added by the audience router would
        // make the count one too many.
        EXPECT_EQ (audienceRouter.startRoutingInputDeviceToMixerPlaybackDevice (c.input, c.mixerInput), IAudioRouter::noInputRoutes);
        if (c.relayUID == nullptr)
            EXPECT_EQ (relays.size(), count) << c.input;
        else
        {
            ASSERT_EQ (relays.size(), count + 1) << c.input;
            EXPECT_EQ (relayUID (*relays.back()), c.relayUID);
            EXPECT_EQ (router.getRouteUID(), c.relayUID);
        }
    }
    EXPECT_EQ (audienceRouter.startRoutingAudioForMicDevice ("Line In"), IAudioRouter::noInputRoutes);
    // Reports success, yet the last relay in the list must still be the link route, because the
    // checks below take its description from there.
    EXPECT_EQ (router.startRoutingAudioForMicDevice ("Line In"), IAudioRouter::routed);
    EXPECT_EQ (router.getRenderSampleUnderruns(), 0);

    // The line input runs at once; the link route targets link 2 of the first port with the hack.
    EXPECT_TRUE (relays[0]->isRunning());
    // The last row's route went to "Link 2 Out". Its aggregate description is read to see which
    // device the relay really targets.
    auto* link = relays.back()->getDescription();
    auto hack = (CFBooleanRef) olvex::cf::valueOf (link, kRelayLinkHackKey, CFBooleanGetTypeID());
    ASSERT_NE (hack, nullptr);
    EXPECT_TRUE (CFBooleanGetValue (hack));
    auto subDevices = olvex::cf::arrayOf (link, kAudioAggregateDeviceSubDeviceListKey);
    ASSERT_NE (subDevices, nullptr);
    std::string linkDevice;
    // Links are counted from 0 here, so index 1 is link 2. The UID built must equal that of the
    // first sub-device in the aggregate.
    MacAudioDeviceDiscovery::CreateStudioLinkWrapperDeviceUid (kFirstPortLinkSetCode, MacAudioDeviceDiscovery::USB1, 1, linkDevice);
    EXPECT_EQ (CFStringToCPPString (olvex::cf::stringOf ((CFDictionaryRef) CFArrayGetValueAtIndex (subDevices, 0), "uid")), linkDevice);

    // The same route again only warns; a second router shares it and whichever goes first removes it.
    olvex::oslog::Capture log;
    const auto count = relays.size();
    // A router of another hardware type asks for a UID that already exists. It gets the routed
    // status but no second relay, so the count stays the same.
    auto second = std::make_unique<CorvadineAudioRouter> (HardwareType::Studio);
    EXPECT_EQ (second->routeAudioToLinkOutputChannel ("Line In", "Aux 1"), IAudioRouter::routed);
    EXPECT_TRUE (log.contains ("WARNING: redundant route"));
    EXPECT_EQ (relays.size(), count);
    // The first router is still alive, but the shared relay goes with whichever router is
    // destroyed first. Routers do not count their users, so code that shares a route cannot rely
    // on its own router to keep it.
    second.reset();
    EXPECT_EQ (relays.size(), count - 1);
    EXPECT_TRUE (std::none_of (relays.begin(), relays.end(), [] (auto& r) { return relayUID (*r) == "_OLVEX:line-in-2c90:Aux 1"; }));
}

// Follows one line-input route through mode changes and the end of its router, judging it by the
// sound at the headphones and not only by the relay's state.
TEST_F (Routers, ARoutedLineInIsHeardAtTheCrosspointsGainWhileTheModeIsOfTheMixScreenFamily)
{
    CorvadineMixer mixer ("Mix Screen", HardwareType::MixScreen);
    // The crosspoint is the only gain expected on the way, so the line input's tone should arrive
    // at 0.0625 of its amplitude.
    mixer.setInputVolume (olvexMixerKnobTypes::Aux1, 0.5f, mixerRecordingDevice::PersonalMix, volumeSources::userChange);
    auto router = std::make_unique<CorvadineAudioRouter> (HardwareType::MixScreen);
    ASSERT_EQ (router->startRoutingInputDeviceToMixerPlaybackDevice ("Line In", "Aux 1"), IAudioRouter::routed);
    PreviewRecorder previews;
    ASSERT_EQ (router->startRoutingOutputMixToListeningDevice (mixerRecordingDevice::PersonalMix, "Studio Headphones"), "Studio Headphones");
    // An unknown output gives an empty name. It must not announce a preview either: the list
    // checked further down has one entry for each of the two successful calls and none for this
    // one.
    EXPECT_EQ (router->startRoutingOutputMixToListeningDevice (mixerRecordingDevice::PersonalMix, "Nowhere Out"), "");
    // Lets the relays and the mixer fill before recording, so the recording does not begin with
    // the silence of the start.
    run (8);
    auto heard = record (kHeadphones, 16);
    EXPECT_TRUE (isTone (heard.channels, heard.startSampleTime, 0.0625f)) << "the line input in the personal mix";

    // Mode mix stops the route, a Mix Screen family mode plays it again.
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    settle();
    // The relay is still in the list, only stopped. That is how the later mode can start it again
    // without the router asking.
    EXPECT_FALSE (hub->getMixerInputRelays().back()->isRunning());
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::studio), 0);
    settle();
    EXPECT_TRUE (hub->getMixerInputRelays().back()->isRunning());
    run (8);
    heard = record (kHeadphones, 16);
    EXPECT_TRUE (isTone (heard.channels, heard.startSampleTime, 0.0625f)) << "back in mode studio";

    // Mix 4 is no listening relay's: only the preview listeners hear of it.
    EXPECT_EQ (router->startRoutingOutputMixToListeningDevice (mixerRecordingDevice::VodTrack, "Speakers"), "Speakers");
    EXPECT_EQ (hub->getMixScreenListeningRelay().getMix(), mixerRecordingDevice::PersonalMix);
    EXPECT_EQ (hub->getMixScreenListeningRelay().getListeningDeviceUID(), kHeadphones);
    EXPECT_EQ (previews.mixes, (std::vector { mixerRecordingDevice::PersonalMix, mixerRecordingDevice::VodTrack }));

    // The route goes with its router.
    router.reset();
    EXPECT_TRUE (hub->getMixerInputRelays().empty());
    // Audio already on its way is played out first, so the silence checked next is that of the
    // removed route.
    run (8);
    EXPECT_TRUE (isSilent (record (kHeadphones, 16)));
}

// The hub holds a single relay for the chat mix and one for the audience mix, shared by all
// routers. The first request decides the device, and later ones change nothing until the relay is
// stopped.
TEST_F (Routers, TheChatAndAudienceMixesHaveOneListeningRelayEachWhoeverAsks)
{
    CorvadineAudioRouter first (HardwareType::MixScreen), second (HardwareType::Mic);
    olvex::oslog::Capture log;
    EXPECT_EQ (first.startRoutingOutputMixToListeningDevice (mixerRecordingDevice::ChatMix, "Speakers"), "Speakers");
    ASSERT_NE (hub->getChatMicListeningRelay(), nullptr);
    // Kept only to show that the second request did not replace the relay. It must not be used
    // after the stop below, which removes the object.
    auto* relay = hub->getChatMicListeningRelay().get();
    EXPECT_EQ (relay->getListeningDeviceUID(), kSpeakers);
    // The second router gets the name it asked for, although the relay goes on playing to the
    // speakers. The log line and the relay's own device show what really happened.
    EXPECT_EQ (second.startRoutingOutputMixToListeningDevice (mixerRecordingDevice::ChatMix, "Studio Headphones"), "Studio Headphones");
    EXPECT_TRUE (log.contains ("already routing chat mic, stop first"));
    EXPECT_EQ (hub->getChatMicListeningRelay().get(), relay);
    EXPECT_EQ (relay->getListeningDeviceUID(), kSpeakers);
    second.stopRoutingAudio();
    EXPECT_EQ (hub->getChatMicListeningRelay(), nullptr) << "either owner stops it";
    // The relay is already gone, stopped through the other router, so this stop has to cope with
    // finding nothing.
    first.stopRoutingAudio();

    CorvadineAMRelayRouter audience;
    // The audience router is asked for VOD track 2 here, but what it starts is the relay of the
    // audience mix kind. The request for the audience mix below therefore finds it already
    // running.
    EXPECT_EQ (audience.startRoutingOutputMixToListeningDevice (mixerRecordingDevice::VodTrack2, "Studio Headphones"), "Studio Headphones");
    ASSERT_NE (hub->getAudienceMixListeningRelay(), nullptr);
    EXPECT_EQ (hub->getAudienceMixListeningRelay()->getKind(), OlvexMixListeningDeviceRelaySingleton::mixScreenAudienceMix);
    EXPECT_TRUE (hub->getAudienceMixListeningRelay()->hasRelay());
    EXPECT_EQ (audience.startRoutingOutputMixToListeningDevice (mixerRecordingDevice::AudienceMix, "Speakers"), "Speakers");
    EXPECT_TRUE (log.contains ("already routing audience mix, stop first"));
    EXPECT_EQ (hub->getAudienceMixListeningRelay()->getListeningDeviceUID(), kHeadphones);
    // The device name is looked up even while a relay is running, so an unknown device gives an
    // empty name and not the one in use.
    EXPECT_EQ (audience.startRoutingOutputMixToListeningDevice (mixerRecordingDevice::AudienceMix, "Nowhere Out"), "");
    audience.stopRoutingAudio();
    EXPECT_EQ (hub->getAudienceMixListeningRelay(), nullptr);
}

//==============================================================================
// Application session volume

TEST_F (ControlsOverTheHub, SessionVolumeActsOnItsChannelsPersonalMixCrosspointUnlessMuted)
{
    // Session volumes are checked in mode mix, so the gains below are read from the Mix mixer,
    // with false as the last argument.
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    settle();
    // Channel 2 controls input 2 in the personal mix, crosspoint (2, 0), with the same
    // fourth-power curve as the knobs.
    MacAudioSessionVolumeControl game (2);
    EXPECT_EQ (game.getVolume(), 75.0f);
    game.setVolume (0.5f);
    EXPECT_EQ (gain (2, 0, false), 0.0625f);
    EXPECT_EQ (game.getVolume(), 75.0f) << "whatever was set";

    game.setMute (true);
    EXPECT_TRUE (game.getMute());
    EXPECT_EQ (gain (2, 0, false), 0.0f);
    // A volume set while muted is remembered but not applied. Unmuting then has to bring up 0.8 to
    // the fourth power, 0.4096, and not the 0.0625 from before the mute.
    game.setVolume (0.8f);
    EXPECT_EQ (gain (2, 0, false), 0.0f) << "stays muted";
    game.setMute (false);
    // 0.8 has no exact binary form, so this gain is compared with a tolerance, unlike the powers
    // of 0.5.
    EXPECT_NEAR (gain (2, 0, false), std::pow (0.8f, 4.0f), 1e-6f);
    // Input 4 was never touched, so its gain of 1.0 shows that the session changed its own channel
    // only.
    EXPECT_EQ (gain (4, 0, false), 1.0f) << "System keeps its start value";
}
} // namespace
