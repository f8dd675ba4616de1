// The device hub and its driver event manager against the real plug-in: the control device found by
// its UID, modes sent, the default output kept on the mode's System device, restarts and a dead
// control device survived, and audio from client processes through the mixer relay, the matrix
// mixer and the listening relays, sample-exact.
#include "DeviceHubTestSupport.h"

#include "systemaudio/RelayAggregateDescriptions.h"

#include <os/log_capture.h>

using namespace olvex::test;
namespace proto = olvex::mixscreen;

namespace
{
// Frequencies whose phase does not repeat within a recording, so only the true delay matches.
const auto kTone = casim::Signal::sine (437.3, 0.5f);


// Asks the system's device list and not just the UID lookup, so a device that is known by its UID
// but not listed in the current mode counts as absent.
bool isListed (const std::string& uid)
{
    const auto visible = hal_test::deviceList();
    return std::find (visible.begin(), visible.end(), casim::deviceForUID (uid)) != visible.end();
}

// The base fixture makes the hub without initializing it, so each test calls initializeHub()
// itself and can prepare the audio system first. Its TearDown also fails a test whose IO path
// locked or allocated.
class DeviceHub : public DeviceHubTest
{
protected:
    /** Both channels are the tone at the gain, sample-exact, after the path's delay. */
    static void expectTone (const casim::Recording& rec, float gain, const char* what)
    {
        // An ASSERT in a helper leaves only the helper: the test itself goes on after a wrong
        // channel count. A gain of 0 is valid and makes the expected signal plain silence.
        ASSERT_EQ (rec.channels.size(), 2u) << what;
        for (auto& channel : rec.channels)
            EXPECT_TRUE (isDelayed (channel, rec.startSampleTime, 4 * kServerFrames,
                                    [gain] (double t) { return gain * kTone.sampleAt (t, kPlugInRate); }))
                << what;
    }
};
} // namespace

TEST_F (DeviceHub, FindsTheControlDeviceSendsModesAndKeepsTheDefaultOutputOnTheModesSystemDevice)
{
    // Set before the hub is initialized, so that the hub finds the speakers as the user's own
    // choice and saves them.
    setDefaultOutput (kSpeakers);
    settle();
    olvex::oslog::Capture log;
    ASSERT_TRUE (initializeHub());
    EXPECT_EQ (hub->getControlDevice(), casim::deviceForUID (proto::kControlDeviceUID));
    EXPECT_TRUE (logged (log, "got control device: "));
    EXPECT_EQ (OlvexDeviceHubTestAccess::savedUserOutput (*hub), kSpeakers);

    EXPECT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    settle();
    EXPECT_EQ (hub->getCurrentMode(), OlvexDriverEventManager::mix);
    EXPECT_TRUE (isListed (proto::kMixSystemOutUID));
    EXPECT_EQ (defaultOutputUID(), proto::kMixSystemOutUID);
    EXPECT_EQ (OlvexDeviceHubTestAccess::savedUserOutput (*hub), kSpeakers) << "the plug-in's System device is never the user's";

    // The user picks other headphones: they are remembered, and the mode's device comes back a
    // little later, without the main queue waiting for it.
    setDefaultOutput (kHeadphones);
    settle();
    EXPECT_EQ (OlvexDeviceHubTestAccess::savedUserOutput (*hub), kHeadphones);
    EXPECT_EQ (defaultOutputUID(), kHeadphones);
    // The delayed call falls due at exactly 100 on the manual clock. At 99 the headphones are
    // still the default, and one step later the mode's System device is back.
    clock.advance (99);
    settle();
    EXPECT_EQ (defaultOutputUID(), kHeadphones);
    clock.advance (1);
    settle();
    EXPECT_EQ (defaultOutputUID(), proto::kMixSystemOutUID);

    // Cleared so that the two checks below see only what the repeated request logs. A mode already
    // in force is cut short, so the default output is not set again either.
    log.clear();
    EXPECT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    EXPECT_TRUE (log.contains ("shortcutting redundant mode change: 1"));
    EXPECT_FALSE (log.contains ("resetting default output device"));

    // The default moves from one System device of the plug-in to another. Neither may replace the
    // saved headphones, or there would be nothing to return to when mixing goes off.
    EXPECT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::studioUSB2), 0);
    settle();
    EXPECT_EQ (defaultOutputUID(), proto::kStudioUSB2SystemOutUID);
    EXPECT_EQ (OlvexDeviceHubTestAccess::savedUserOutput (*hub), kHeadphones);
    EXPECT_FALSE (isListed (proto::kMixSystemOutUID));

    EXPECT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::off), 0);
    settle();
    // Twice the delay of 100 seen above, so a return to a mode's System device that was still
    // waiting would have run by now and taken the default away from the headphones.
    clock.advance (200);
    settle();
    EXPECT_EQ (defaultOutputUID(), kHeadphones) << "mixing off gives the user's device back";
    EXPECT_FALSE (isListed (proto::kStudioUSB2SystemOutUID));

    // Other system properties cause no work.
    log.clear();
    // The default input is a property of the same system object as the default output. The empty
    // log shows that the hub does not react to it.
    AudioObjectID input = casim::deviceForUID ("line-in-2c90");
    ASSERT_EQ (hal_test::set (kAudioObjectSystemObject, hal_test::address (kAudioHardwarePropertyDefaultInputDevice), input), noErr);
    settle();
    EXPECT_TRUE (log.messages().empty());
}

TEST_F (DeviceHub, AModeOtherThanOffRunsTheVoiceIsolationCheckOnTheMainQueue)
{
    // Two counters tell the two ways of supplying a check apart: one is installed for the whole
    // interface, the other is given to this hub.
    struct Counting : IVoiceIsolationCheck
    {
        void checkVoiceIsolation() override { ++runs; }
        int runs = 0;
    } installed, own;
    // Takes the check out again in its destructor, even when an ASSERT ends the test early.
    // Otherwise a pointer to a local object would stay installed for later tests. It is declared
    // after the counters, so it is destroyed before them.
    struct Installed
    {
        explicit Installed (IVoiceIsolationCheck& check) { IVoiceIsolationCheck::install (&check); }
        ~Installed() { IVoiceIsolationCheck::install (nullptr); }
    } installation (installed);

    ASSERT_TRUE (initializeHub());
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mic), 0);
    // The count moves only once settle() drains the main queue, so a caller of the mode change
    // never waits for the check.
    EXPECT_EQ (installed.runs, 0) << "queued, not run in the mode change";
    settle();
    EXPECT_EQ (installed.runs, 1);
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::off), 0);
    settle();
    EXPECT_EQ (installed.runs, 1) << "off needs no check";

    hub->setVoiceIsolationCheck (&own);
    // The mode was off, so this is a real change and not one cut short as redundant. A redundant
    // request would tell nothing about which check runs.
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    settle();
    EXPECT_EQ (own.runs, 1);
    EXPECT_EQ (installed.runs, 1) << "the hub's own check stands in for the installed one";
}

TEST_F (DeviceHub, AModeThePlugInNeverGotIsReportedAndNotRecorded)
{
    ASSERT_TRUE (initializeHub());
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
    settle();
    // Gives the mode a listening relay as well as its mixer, so the failed change below has
    // objects it could wrongly take down.
    hub->getMixScreenListeningRelay().switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, kHeadphones, false);
    ASSERT_NE (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), nullptr);

    olvex::oslog::Capture log;
    // Only the mode property fails. The control device itself stays present, so this is a refused
    // request and not a lost device.
    casim::setPropertyFailure (hub->getControlDevice(), proto::kMixerModeProperty, kAudioHardwareUnspecifiedError);
    // The caller gets the system's own error code. The log holds the same code in hexadecimal,
    // followed by the number of the mode asked for, which is 1 for mix.
    EXPECT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), kAudioHardwareUnspecifiedError);
    EXPECT_TRUE (log.contains ("failed to set virtual device mode: " + juce::String::toHexString ((int) kAudioHardwareUnspecifiedError).toStdString()
                               + ", 1"));
    EXPECT_EQ (hub->getCurrentMode(), OlvexDriverEventManager::mixScreen);
    // The default output must not move to the mix's System device, since the plug-in never entered
    // that mode.
    EXPECT_EQ (defaultOutputUID(), proto::kSystemOutUID);
    EXPECT_NE (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), nullptr) << "the mode still in force keeps its objects";
    EXPECT_TRUE (hub->getMixScreenListeningRelay().hasRelay());
    EXPECT_EQ (OlvexDeviceHubTestAccess::mixMixer (*hub), nullptr);

    // Setting the failure to "no error" lifts it. The same request then goes through: had the
    // failed attempt been recorded as the current mode, it would be cut short as redundant and no
    // mix mixer would appear.
    casim::setPropertyFailure (hub->getControlDevice(), proto::kMixerModeProperty, kAudioHardwareNoError);
    EXPECT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    EXPECT_EQ (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), nullptr);
    EXPECT_NE (OlvexDeviceHubTestAccess::mixMixer (*hub), nullptr);
}

TEST_F (DeviceHub, SurvivesAServiceRestartAndADeadControlDeviceBySendingTheModeAgain)
{
    ASSERT_TRUE (initializeHub());
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
    settle();

    // One row for each way of losing the control device: how it is lost, how it returns and the
    // message that must be logged. Both rows then go through the same checks.
    struct Loss
    {
        const char* what;
        std::function<void()> lose, comeBack;
        const char* logged;
    };
    // The restart needs no second step, so its comeBack is empty. The dead device is made alive
    // again and a new device is added, which changes the device list too.
    const Loss losses[] = {
        { "service restart", [] { casim::restartService(); }, [] {}, "service restart!" },
        { "dead control device", [] { casim::setDeviceAlive (proto::kControlDeviceUID, false); },
          [] { casim::setDeviceAlive (proto::kControlDeviceUID, true); casim::addDevice (casim::stereoDevice ("Dock", "dock-1")); },
          "Control device no longer alive, probable driver crash :(" },
    };
    for (auto& loss : losses)
    {
        olvex::oslog::Capture log;
        // Settling between the loss and the return makes the hub handle the loss on its own first.
        // Otherwise both could reach it together and the state in between would go untested.
        loss.lose();
        settle();
        loss.comeBack();
        settle();
        EXPECT_TRUE (log.contains (loss.logged)) << loss.what;
        EXPECT_EQ (hub->getControlDevice(), casim::deviceForUID (proto::kControlDeviceUID)) << loss.what;
        EXPECT_TRUE (log.contains ("set mixer mode to 3 (mixScreen)")) << loss.what << ": the mode went to the plug-in again";
        EXPECT_TRUE (isListed (proto::kChatOutUID)) << loss.what;
        // The log is new for each row, so this counts one recovery. A second rebuild would
        // interrupt the audio again for nothing.
        EXPECT_EQ (countLogged (log, "OlvexDeviceHub::recreateAudioObjects"), 1) << loss.what;
        EXPECT_NE (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), nullptr) << loss.what;
    }

    // The plug-in's rate changing rebuilds the mode's objects once; an unreadable rate nothing.
    const AudioObjectPropertyAddress rate { proto::kAggregateSampleRateProperty, kAudioObjectPropertyScopeGlobal,
                                            kAudioObjectPropertyElementMain };
    olvex::oslog::Capture log;
    // Only the announcement is sent and the rate stays at 96000. The hub reads the value itself
    // and rebuilds once.
    casim::notifyPropertyChanged (hub->getControlDevice(), rate);
    settle();
    EXPECT_TRUE (log.contains ("new aggregate sample rate: 96000.000000"));
    EXPECT_EQ (countLogged (log, "OlvexDeviceHub::recreateAudioObjects"), 1);
    log.clear();
    // If the rate cannot be read, the hub has no new value to build with, so it logs the failure
    // and leaves the running objects in place.
    casim::setPropertyFailure (hub->getControlDevice(), proto::kAggregateSampleRateProperty, kAudioHardwareUnspecifiedError);
    casim::notifyPropertyChanged (hub->getControlDevice(), rate);
    settle();
    EXPECT_TRUE (logged (log, "aggregate sample rate fetch failed: "));
    EXPECT_EQ (countLogged (log, "OlvexDeviceHub::recreateAudioObjects"), 0);
}

TEST_F (DeviceHub, InMixScreenModeAChatClientReachesTheHeadphonesThroughTheMixerAndTheListeningRelay)
{
    ASSERT_TRUE (initializeHub());
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
    settle();
    auto& proxy = hub->getMixScreenProxy();
    // The matrix is addressed by input and output numbers. The proxy's helpers turn a knob or a
    // mix into its number, so the test does not depend on their layout.
    const int chat = MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Chat);
    const int personal = MixerProxy::outputForRecordingDevice (mixerRecordingDevice::PersonalMix);
    const int audience = MixerProxy::outputForRecordingDevice (mixerRecordingDevice::AudienceMix);
    // Different volumes for the two mixes make the recorded level show which one the relay
    // carries.
    proxy.setCrossoverVolume (chat, personal, 0.5f);
    proxy.setCrossoverVolume (chat, audience, 1.0f);
    auto& listening = hub->getMixScreenListeningRelay();
    listening.switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, kHeadphones, false);
    ASSERT_TRUE (listening.hasRelay());

    auto voip = client ("com.example.voip");
    ASSERT_TRUE (voip->startIO (proto::kChatOutUID, { kTone, kTone }));
    // Lets 8 buffers of 512 frames, 4096 in all, pass before recording, so that the path from the
    // client to the headphones is already running.
    run (8);
    // The gain is the fourth power of the volume: 0.5 x 0.5 x 0.5 x 0.5 = 0.0625. A volume of 1
    // stays 1, as the audience mix shows further down.
    expectTone (record (kHeadphones, 16), 0.0625f, "personal mix, volume 0.5");
    float left = 0, right = 0;
    proxy.getInputMeterStereo (chat, left, right);
    EXPECT_GT (left, 0.0f);
    EXPECT_GT (right, 0.0f);
    proxy.getInputMeterStereo (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Game), left, right);
    EXPECT_EQ (left, 0.0f) << "nothing plays on Game";

    // The audience mix on the same device: the running unit is only re-mapped.
    olvex::oslog::Capture log;
    // Same device, other mix. The empty log shows that the relay was not stopped and built again.
    listening.switchInputAndOutput_ (mixerRecordingDevice::AudienceMix, kHeadphones, false);
    EXPECT_TRUE (log.messages().empty());
    expectTone (record (kHeadphones, 16), 1.0f, "audience mix, volume 1");
    // The whole request is ignored, the device included: the speakers are not taken over although
    // they are present.
    listening.switchInputAndOutput_ (mixerRecordingDevice::ChatMix, kSpeakers, false);
    EXPECT_EQ (listening.getListeningDeviceUID(), kHeadphones) << "the chat mix is not the listening relay's";

    // Headphones unplugged and back: the relay goes and comes back with the mix chosen.
    ASSERT_TRUE (casim::removeDevice (kHeadphones));
    settle();
    EXPECT_TRUE (log.contains (std::string ("switching relay LD device gone: ") + kHeadphones));
    EXPECT_FALSE (listening.hasRelay());
    // Added again under the same UID. The relay must return by itself, and with the audience mix:
    // the personal mix would come out at 0.0625 and not at 1.
    ASSERT_NE (casim::addDevice (casim::stereoDevice ("Headphones", kHeadphones)), 0u);
    settle();
    ASSERT_TRUE (listening.hasRelay());
    expectTone (record (kHeadphones, 16), 1.0f, "audience mix after the headphones returned");
}

TEST_F (DeviceHub, ARebuiltMixerRelayGetsTheMixBackAndModeFamiliesKeepToTheirOwnObjects)
{
    ASSERT_TRUE (initializeHub());
    auto& proxy = hub->getMixScreenProxy();
    // No mode has been set yet, so there is no mixer relay to take this value. The proxy has to
    // keep it and hand it over once the relay is built. Output 0 is the personal mix, which the
    // listening relay is given next.
    proxy.setCrossoverVolume (MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes::Chat), 0, 0.5f);
    hub->getMixScreenListeningRelay().switchInputAndOutput_ (mixerRecordingDevice::PersonalMix, kHeadphones, false);
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
    auto voip = client ("com.example.voip");
    ASSERT_TRUE (voip->startIO (proto::kChatOutUID, { kTone, kTone }));
    run (8);
    expectTone (record (kHeadphones, 16), 0.0625f, "values set before the relay existed");

    // mixScreen to studio rebuilds the Mix Screen objects once and leaves the Mix alone.
    olvex::oslog::Capture log;
    // mixScreen and studio belong to the same family, yet the change still rebuilds. The volume of
    // 0.5 must survive, so the tone has to come out at 0.0625 again.
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::studio), 0);
    EXPECT_EQ (countLogged (log, "OlvexDeviceHub::recreateAudioObjects"), 1);
    EXPECT_EQ (OlvexDeviceHubTestAccess::mixMixer (*hub), nullptr);
    ASSERT_TRUE (voip->startIO (proto::kChatOutUID, { kTone, kTone }));
    run (8);
    expectTone (record (kHeadphones, 16), 0.0625f, "studio");

    // studioUSB2 lies outside the Mix Screen family, so both the mixer and the listening relay of
    // that family go.
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::studioUSB2), 0);
    EXPECT_EQ (OlvexDeviceHubTestAccess::mixScreenMixer (*hub), nullptr);
    EXPECT_FALSE (hub->getMixScreenListeningRelay().hasRelay());
    // Starting at 1 proves that the call writes zeros itself when there is no relay, and does not
    // leave the caller's values standing.
    float left = 1, right = 1;
    proxy.getInputMeterStereo (1, left, right);
    EXPECT_EQ (left + right, 0.0f) << "meters of a proxy without relay";
}

TEST_F (DeviceHub, InMixModeASystemClientReachesTheListeningDeviceThroughThePersonalMix)
{
    ASSERT_TRUE (initializeHub());
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    settle();
    // Only a device is given here, no mix: the Mix's listening relay plays the personal mix, as
    // the levels below show.
    hub->getMixListeningRelay().switchListeningDevice (kHeadphones);
    ASSERT_TRUE (hub->getMixListeningRelay().hasRelay());

    auto player = client ("com.example.music");
    ASSERT_TRUE (player->startIO (proto::kMixSystemOutUID, { kTone, kTone }));
    run (8);
    // No volume has been set in this test, so 1.0 is the starting value of System in the personal
    // mix.
    expectTone (record (kHeadphones, 16), 1.0f, "System at 1.0 in the personal mix from the start");

    hub->getMixProxy().setCrossoverVolume (MixerProxy::mixInputForKnob (olvexMixerKnobTypes::System), 0, 0.5f);
    expectTone (record (kHeadphones, 16), 0.0625f, "System at 0.5");
    // The mute must win over the volume of 0.5 still set. Comparing with gain 0 expects exact
    // zeros, not just a quiet signal.
    hub->getMixProxy().setCrossoverMute (MixerProxy::mixInputForKnob (olvexMixerKnobTypes::System), 0);
    expectTone (record (kHeadphones, 16), 0.0f, "muted");
}

TEST_F (DeviceHub, RouterRelaysAndTheDuplexUnitStopOutsideTheirModeAndFollowTheirDevices)
{
    ASSERT_TRUE (initializeHub());
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mixScreen), 0);
    settle();
    // What a router would have set up: the chat microphone on the speakers, Aux 1 fed by the
    // headphones' own input device.
    auto& chatMic = hub->getChatMicListeningRelay();
    // The hub hands out a reference to its own pointer, so the relay made here belongs to the hub,
    // and the hub can stop and restart it with the mode.
    chatMic = std::make_unique<OlvexMixListeningDeviceRelaySingleton> (OlvexMixListeningDeviceRelaySingleton::mixScreenChatMic);
    chatMic->switchListeningDevice (kSpeakers);
    ASSERT_TRUE (chatMic->hasRelay());
    auto line = olvex::cf::makeString ("line-in-2c90");
    auto description = createMixerInputRelayAggregateDescription (line.get(), olvex::cf::makeString (proto::kAux1OutUID).get(), "Aux 1");
    // The UID is read back from the description, so the relay and the aggregate it creates cannot
    // disagree about it. The hub's list owns the relay from here on.
    hub->getMixerInputRelays().push_back (
        std::make_unique<RecreatableMacMicRelay> (olvex::cf::stringOf (description.get(), "uid"), description.get()));
    // Adding the relay to the list does not start it. This call does, so there is something
    // running for the mode change to stop.
    hub->getMixerInputRelays().back()->recreate();
    ASSERT_TRUE (hub->getMixerInputRelays().back()->isRunning());

    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mix), 0);
    EXPECT_FALSE (chatMic->hasRelay()) << "stopped outside the Mix Screen family";
    EXPECT_FALSE (hub->getMixerInputRelays().back()->isRunning());
    // mic counts with the Mix Screen family here. The relays were stopped but not forgotten: both
    // run again without the test touching them.
    ASSERT_EQ (hub->setVirtualDeviceMode (OlvexDriverEventManager::mic), 0);
    EXPECT_TRUE (chatMic->hasRelay()) << "and back with it";
    EXPECT_TRUE (hub->getMixerInputRelays().back()->isRunning());

    // The microphone pages' unit on the headphones: gone with them, back on the next device change.
    struct Silence
    {
        // The output is one plain run of samples, so filling as many floats as there are frames
        // covers the whole buffer. It allocates nothing and takes no lock, as the fixture's
        // real-time check demands.
        static void callback (void*, const float* const*, float* output, int frames) { std::fill (output, output + frames, 0.0f); }
    };
    auto& duplex = hub->getDuplexUnit();
    casim::DeviceSpec interface = casim::stereoDevice ("Interface", "interface-1");
    interface.input.streams = { 3 };
    interface.output.streams = { 3 };
    ASSERT_NE (casim::addDevice (interface), 0u);
    settle();
    // The unit is set up by writing its fields, which starts nothing. The interface's arrival was
    // already settled above, before the unit had a device, so deviceListChanged() is called by
    // hand to bring it up.
    duplex.deviceUID = olvex::cf::makeString ("interface-1");
    duplex.sampleRate = 48000.0;
    duplex.callback = &Silence::callback;
    hub->deviceListChanged();
    ASSERT_TRUE (duplex.hasUnit());
    olvex::oslog::Capture log;
    ASSERT_TRUE (casim::removeDevice ("interface-1"));
    settle();
    EXPECT_TRUE (log.contains ("AUHAL device gone"));
    EXPECT_FALSE (duplex.hasUnit());
    // The same interface returns, and this time the system's own announcement is enough: the unit
    // kept its UID, rate and callback while the device was away.
    ASSERT_NE (casim::addDevice (interface), 0u);
    settle();
    EXPECT_TRUE (duplex.hasUnit());
    // Ends the unit's IO here, before TearDown destroys the hub that owns it.
    duplex.stop();
}
