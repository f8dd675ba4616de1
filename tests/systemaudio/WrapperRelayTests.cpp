// The device hub's microphone-wrapper and studio-link slots against the real plug-in: what the
// plug-in receives ('ovwr', 'ovst'), when the relays start, and the audio they move between the
// simulated Mic or Studio and the plug-in's wrapper and link devices, sample-exact.
#include "DeviceHubTestSupport.h"

#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/OlvexDeviceUIDs.h"
#include "systemaudio/WrapperStateDictionaries.h"

#include <os/log_capture.h>

using namespace olvex::test;
using olvex::cf::makeString;
namespace proto = olvex::mixscreen;

namespace
{
using Access = OlvexDeviceHubTestAccess;
const auto kTone = casim::Signal::sine (437.3, 0.5f);
constexpr const char* kPlugInGotWrapper = "SetOlvexMicAndStudioWrapperState: ";
constexpr const char* kPlugInGotLinks = "SetOlvexStudioLinkWrapperState: ";

/** A device of the maker at the plug-in's rate, so its samples pass the relays unchanged. */
void addDevice (const std::string& name, const std::string& uid, UInt32 inputs, UInt32 outputs)
{
    auto description = casim::stereoDevice (name, uid);
    description.input.streams = { inputs };
    description.output.streams = { outputs };
    description.sampleRate = kPlugInRate;
    ASSERT_NE (casim::addDevice (description), 0u) << uid;
}

class WrapperSlots : public DeviceHubTest
{
protected:
    void SetUp() override
    {
        DeviceHubTest::SetUp();
        ASSERT_TRUE (initializeHub());
    }

    /** Enables the wrapper of a Mic in a plug-in slot under a name. */
    void enable (const std::string& serial, const std::string& slot, const std::string& name)
    {
        auto state = createMicAndStudioWrapperDriverStateDictionary (true, slot, name);
        hub->OlvexMicWrapperEnable (state.get(), makeString (micWrapperRelayUID (serial)).get(), olvexMicSerialNumberToCoreAudioUID (serial).get());
    }
    void disable (const std::string& serial, const std::string& slot)
    {
        auto state = createMicAndStudioWrapperDriverStateDictionary (false, slot, std::nullopt);
        hub->OlvexMicWrapperDisable (state.get(), makeString (micWrapperRelayUID (serial)).get());
    }

    /** The relay UID each slot holds, "" for a free one. */
    std::vector<std::string> slots()
    {
        std::vector<std::string> held;
        for (int i = 0; i < OlvexDeviceHub::kMicWrapperSlots; ++i)
        {
            auto& slot = Access::micSlot (*hub, i);
            held.push_back (slot.relay != nullptr ? CFStringToCPPString (slot.relay->getRelayUID()) : "");
        }
        return held;
    }

    static std::string nameOf (const std::string& uid)
    {
        return hal_test::getString (casim::deviceForUID (uid), kAudioObjectPropertyName);
    }
};

TEST_F (WrapperSlots, AWrapperRelayStartsOnceThePlugInShowsTheWrapperAndCarriesTheMicSampleExact)
{
    const auto mic = CFStringToCPPString (olvexMicSerialNumberToCoreAudioUID ("MIC0001").get());
    addDevice ("OLVEX Mic", mic, 2, 2);
    settle();
    ASSERT_TRUE (casim::setInputSignal (mic, -1, kTone));

    olvex::oslog::Capture log;
    enable ("MIC0001", "MIC1", "Podcast Mic");
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 1);
    auto& slot = Access::micSlot (*hub, 0);
    ASSERT_NE (slot.relay, nullptr);
    EXPECT_FALSE (slot.relay->isRunning()) << "not before the plug-in has shown the wrapper";
    settle(); // the plug-in's device-list change reaches the hub
    EXPECT_TRUE (slot.relay->isRunning());
    EXPECT_EQ (nameOf (micWrapperDeviceUID ("MIC1", "IN")), "Podcast Mic (Stereo)");

    const auto wrapper = micWrapperDeviceUID ("MIC1", "IN");
    auto recorder = client ("com.example.recorder");
    ASSERT_TRUE (recorder->startIO (wrapper, {}, 24 * kServerFrames));
    run (24);
    auto heard = recorder->recording (wrapper);
    ASSERT_EQ (heard.channels.size(), 2u);
    for (auto& channel : heard.channels)
        EXPECT_TRUE (isDelayed (channel, heard.startSampleTime, 4 * kServerFrames, [] (double t) { return kTone.sampleAt (t, kPlugInRate); }));

    // Disabled: the slot is free, the relay and its aggregate gone, the plug-in told.
    disable ("MIC0001", "MIC1");
    EXPECT_EQ (slots(), std::vector<std::string> (4));
    EXPECT_EQ (casim::deviceForUID (micWrapperRelayUID ("MIC0001")), 0u);
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 2);
}

TEST_F (WrapperSlots, SlotsFillInOrderAndKeepWhatThePlugInLastReceived)
{
    olvex::oslog::Capture log;
    for (auto serial : { "MIC0001", "MIC0002", "MIC0003", "MIC0004" })
        enable (serial, "MIC1", serial);
    EXPECT_EQ (slots(), (std::vector { micWrapperRelayUID ("MIC0001"), micWrapperRelayUID ("MIC0002"), micWrapperRelayUID ("MIC0003"),
                                       micWrapperRelayUID ("MIC0004") }));
    log.clear();
    enable ("MIC0005", "MIC1", "fifth");
    EXPECT_TRUE (log.contains ("Tried to add more than 4 microphones!"));
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 0) << "nothing sent";

    // Disabling one no slot holds sends nothing; a real disable frees its slot.
    log.clear();
    disable ("MIC0009", "MIC1");
    EXPECT_TRUE (log.contains ("OlvexMicWrapperDisable failed to find mic wrapper"));
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 0);
    disable ("MIC0002", "MIC2");
    EXPECT_EQ (slots()[1], "");

    // Without "out" the value is still sent, and the slot stays free.
    log.clear();
    auto incomplete = olvex::cf::makeDictionary ({ { proto::kEnabledKey, kCFBooleanTrue } });
    hub->OlvexMicWrapperEnable (incomplete.get(), makeString (micWrapperRelayUID ("MIC0006")).get(),
                                olvexMicSerialNumberToCoreAudioUID ("MIC0006").get());
    EXPECT_TRUE (log.contains ("OlvexMicWrapperEnable: Incomplete mic wrapper dictionary"));
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 1);
    EXPECT_EQ (slots()[1], "");
    // A Mic whose serial is too long for a UID: shown, without a relay.
    auto named = createMicAndStudioWrapperDriverStateDictionary (true, "MIC2", "Long");
    hub->OlvexMicWrapperEnable (named.get(), makeString (micWrapperRelayUID ("MIC0007")).get(),
                                olvexMicSerialNumberToCoreAudioUID (std::string (80, '7')).get());
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 2);
    EXPECT_EQ (slots()[1], "");

    // The same relay UID again only re-sends: a rename, which the slot keeps for the next rebuild.
    log.clear();
    enable ("MIC0003", "MIC3", "Renamed");
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 1);
    EXPECT_EQ (nameOf (micWrapperDeviceUID ("MIC3", "IN")), "Renamed (Stereo)");
    EXPECT_EQ (slots()[2], micWrapperRelayUID ("MIC0003"));

    // A rebuild re-sends every wrapper and moves them down to the free slot.
    log.clear();
    hub->recreateAudioObjects();
    EXPECT_EQ (countLogged (log, kPlugInGotWrapper), 3);
    EXPECT_EQ (slots(), (std::vector<std::string> { micWrapperRelayUID ("MIC0001"), micWrapperRelayUID ("MIC0003"),
                                                    micWrapperRelayUID ("MIC0004"), "" }));
    EXPECT_EQ (nameOf (micWrapperDeviceUID ("MIC3", "IN")), "Renamed (Stereo)") << "the rename survived the rebuild";

    // A rebuild whose re-send fails leaves slots, values and relays as they were.
    auto* relay = Access::micSlot (*hub, 0).relay.get();
    casim::setPropertyFailure (hub->getControlDevice(), proto::kMicWrapperStateProperty, kAudioHardwareUnspecifiedError);
    log.clear();
    hub->recreateAudioObjects();
    EXPECT_TRUE (logged (log, "setOlvexMicAndStudioWrapperState failed: "));
    EXPECT_EQ (Access::micSlot (*hub, 0).relay.get(), relay);
    EXPECT_EQ (slots()[1], micWrapperRelayUID ("MIC0003"));
    casim::setPropertyFailure (hub->getControlDevice(), proto::kMicWrapperStateProperty, kAudioHardwareNoError);
    hub->recreateAudioObjects();
    EXPECT_EQ (nameOf (micWrapperDeviceUID ("MIC3", "IN")), "Renamed (Stereo)");
    EXPECT_EQ (slots()[2], micWrapperRelayUID ("MIC0004"));
}

//==============================================================================
// Studio links

class StudioLinkSlots : public WrapperSlots
{
protected:
    static std::string linkDevice (MacAudioDeviceDiscovery::StudioLinkWrapperType type, int index)
    {
        std::string uid;
        MacAudioDeviceDiscovery::CreateStudioLinkWrapperDeviceUid (type == MacAudioDeviceDiscovery::USB1 ? kFirstPortLinkSetCode
                                                                                                         : kSecondPortLinkSetCode,
                                                                   type, index, uid);
        return uid;
    }

    void enableLinks (MacAudioDeviceDiscovery::StudioLinkWrapperType type, const std::string& studioUID, const std::string& serial, int links,
                      const std::string& name = "Studio")
    {
        auto state = createStudioLinkWrapperStateDictionary (links, type == MacAudioDeviceDiscovery::USB1 ? kFirstPortLinkSetCode : kSecondPortLinkSetCode,
                                                             name, type);
        hub->OlvexStudioLinkRelayWrapperEnable (state.get(), type, makeString (studioUID).get(),
                                                makeString (studioLinkRelayUID (type, serial)).get());
    }
};

TEST_F (StudioLinkSlots, LinkRelaysMoveTheLinkChannelsBetweenTheStudioAndTheMultiLinkDeviceInTheirMapsOrder)
{
    struct Case
    {
        MacAudioDeviceDiscovery::StudioLinkWrapperType type;
        const char* studioUID;
        UInt32 inputs, outputs;
        // Studio input channel heard on link 1 and link 4; Studio output channel of link 1 and link 4.
        int inputOfLink1, inputOfLink4, outputOfLink1, outputOfLink4;
        bool outputMap;
    };
    const Case cases[] = {
        { MacAudioDeviceDiscovery::USB1, "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU0001C:1,2", 12, 11, 4, 10, 3, 9, true },
        { MacAudioDeviceDiscovery::USB2, "AppleUSBAudioEngine:OLVEX:OLVEX Studio Port 2:STU0001:1,2", 8, 8, 0, 6, 0, 6, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.studioUID);
        addDevice ("OLVEX Studio", c.studioUID, c.inputs, c.outputs);
        settle();
        // A tone of its own on every Studio input.
        for (int channel = 0; channel < (int) c.inputs; ++channel)
            ASSERT_TRUE (casim::setInputSignal (c.studioUID, channel, casim::Signal::sine (300.0 + 37.1 * channel, 0.25f)));

        enableLinks (c.type, c.studioUID, "STU0001", 4);
        auto& slot = Access::linkSlot (*hub, c.type);
        ASSERT_NE (slot.relay, nullptr);
        EXPECT_TRUE (slot.relay->isRunning()) << "started at once: the devices exist";
        EXPECT_EQ (RecreatableMacStudioLinkRelay::outputChannelMap (c.type).empty(), ! c.outputMap);

        const auto link1 = linkDevice (c.type, 0), link4 = linkDevice (c.type, 3);
        auto talker = client ("com.example.talker");
        const auto a = casim::Signal::sine (523.3, 0.5f), b = casim::Signal::sine (659.3, 0.5f);
        ASSERT_TRUE (talker->startIO (link1, { a, a }, 24 * kServerFrames));
        ASSERT_TRUE (talker->startIO (link4, { b, b }, 24 * kServerFrames));
        run (8);
        ASSERT_TRUE (casim::startRecording (c.studioUID, 24 * kServerFrames));
        run (25);

        // From the Studio to the link devices' inputs.
        for (auto [device, first] : { std::pair { link1, c.inputOfLink1 }, std::pair { link4, c.inputOfLink4 } })
        {
            auto heard = talker->recording (device);
            ASSERT_EQ (heard.channels.size(), 2u) << device;
            for (int k = 0; k < 2; ++k)
            {
                const auto tone = casim::Signal::sine (300.0 + 37.1 * (first + k), 0.25f);
                EXPECT_TRUE (isDelayed (heard.channels[(size_t) k], heard.startSampleTime, 8 * kServerFrames,
                                        [&] (double t) { return tone.sampleAt (t, kPlugInRate); }))
                    << device << " channel " << k;
            }
        }
        // From the link devices' outputs to the Studio.
        auto played = casim::recording (c.studioUID);
        ASSERT_EQ (played.channels.size(), (size_t) c.outputs);
        for (auto [tone, first] : { std::pair { a, c.outputOfLink1 }, std::pair { b, c.outputOfLink4 } })
            for (int k = 0; k < 2; ++k)
                EXPECT_TRUE (isDelayed (played.channels[(size_t) (first + k)], played.startSampleTime, 4 * kServerFrames,
                                        [&] (double t) { return tone.sampleAt (t, kPlugInRate); }))
                    << "Studio output " << first + k;
        talker->exit();
        // The two ports' multi-link devices write the same Link In rings: one port at a time.
        auto off = createStudioLinkWrapperStateDictionary (0, c.type == MacAudioDeviceDiscovery::USB1 ? kFirstPortLinkSetCode : kSecondPortLinkSetCode,
                                                           std::nullopt, c.type);
        hub->OlvexStudioLinkRelayWrapperDisable (off.get(), c.type, makeString (studioLinkRelayUID (c.type, "STU0001")).get());
    }
}

TEST_F (StudioLinkSlots, EnablingAgainKeepsTheRunningRelayAndADisableLeavesAnotherStudiosSlotAlone)
{
    const std::string studio = "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU0001C:1,2";
    addDevice ("OLVEX Studio", studio, 12, 11);
    settle();
    olvex::oslog::Capture log;
    enableLinks (MacAudioDeviceDiscovery::USB1, studio, "STU0001", 1);
    auto& slot = Access::linkSlot (*hub, MacAudioDeviceDiscovery::USB1);
    ASSERT_TRUE (slot.relay != nullptr && slot.relay->isRunning());
    auto* relay = slot.relay.get();
    const auto link2 = linkDevice (MacAudioDeviceDiscovery::USB1, 1);
    EXPECT_TRUE (hal_test::getUInt32 (casim::deviceForUID (link2), kAudioDevicePropertyIsHidden)) << "one link enabled";

    // The same relay UID with four links: re-sent, the relay kept, and a rebuild keeps the four.
    log.clear();
    enableLinks (MacAudioDeviceDiscovery::USB1, studio, "STU0001", 4, "Renamed");
    EXPECT_EQ (countLogged (log, kPlugInGotLinks), 1);
    EXPECT_EQ (slot.relay.get(), relay);
    EXPECT_TRUE (relay->isRunning());
    EXPECT_FALSE (hal_test::getUInt32 (casim::deviceForUID (link2), kAudioDevicePropertyIsHidden));
    hub->recreateAudioObjects();
    EXPECT_EQ (countLogged (log, kPlugInGotLinks), 2);
    EXPECT_EQ (slot.relay.get(), relay);
    EXPECT_FALSE (hal_test::getUInt32 (casim::deviceForUID (link2), kAudioDevicePropertyIsHidden)) << "the rebuild sent four links";
    EXPECT_EQ (nameOf (link2), "Link 2 (Renamed) ");

    // Another Studio's disable: its value is sent, this Studio's relay runs on.
    log.clear();
    auto off = createStudioLinkWrapperStateDictionary (0, kFirstPortLinkSetCode, "Other", MacAudioDeviceDiscovery::USB1);
    hub->OlvexStudioLinkRelayWrapperDisable (off.get(), MacAudioDeviceDiscovery::USB1,
                                             makeString (studioLinkRelayUID (MacAudioDeviceDiscovery::USB1, "STU0002")).get());
    EXPECT_EQ (countLogged (log, kPlugInGotLinks), 1);
    EXPECT_EQ (slot.relay.get(), relay);
    EXPECT_TRUE (relay->isRunning());

    // Its own disable empties the slot and destroys the aggregate; a second one logs.
    hub->OlvexStudioLinkRelayWrapperDisable (off.get(), MacAudioDeviceDiscovery::USB1,
                                             makeString (studioLinkRelayUID (MacAudioDeviceDiscovery::USB1, "STU0001")).get());
    EXPECT_EQ (slot.relay, nullptr);
    EXPECT_FALSE (slot.linkState);
    EXPECT_EQ (casim::deviceForUID (studioLinkRelayUID (MacAudioDeviceDiscovery::USB1, "STU0001")), 0u);
    hub->OlvexStudioLinkRelayWrapperDisable (off.get(), MacAudioDeviceDiscovery::USB1,
                                             makeString (studioLinkRelayUID (MacAudioDeviceDiscovery::USB1, "STU0001")).get());
    EXPECT_TRUE (log.contains ("OlvexStudioLinkRelayWrapperDisable: no link relay! (0)"));
}

TEST_F (StudioLinkSlots, ALinkRelayWaitsForItsStudioAndStartsOnTheDeviceListChangeThatBringsIt)
{
    const std::string studio = "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU0001C:1,2";
    enableLinks (MacAudioDeviceDiscovery::USB1, studio, "STU0001", 4);
    auto& slot = Access::linkSlot (*hub, MacAudioDeviceDiscovery::USB1);
    ASSERT_NE (slot.relay, nullptr);
    EXPECT_FALSE (slot.relay->isRunning());
    EXPECT_FALSE (slot.relay->hasLiveRelay());
    addDevice ("OLVEX Studio", studio, 12, 11);
    settle();
    EXPECT_TRUE (slot.relay->isRunning());

    // Unplugged and back: the relay is only started again by a rebuild or a new enable.
    ASSERT_TRUE (casim::removeDevice (studio));
    settle();
    hub->recreateAudioObjects();
    EXPECT_TRUE (slot.relay->isRunning()) << "a running relay is kept by the rebuild";
}
} // namespace
