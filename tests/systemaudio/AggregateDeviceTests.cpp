// The relay aggregate descriptions, and creating, reusing and destroying aggregates in the simulated
// audio system.
#include "SystemAudioTestSupport.h"

#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/RelayAggregateDescriptions.h"

#include <AppEnvironment/EnvironmentTesting.h>
#include <CoreAudio/AudioHardwareTapping.h>
#include <CoreAudio/CATapDescription.h>
#include <os/log_capture.h>

using namespace hal_test;
using olvex::cf::Owned;

namespace
{
/** What a description holds, in a form tests compare whole. */
struct Described
{
    // master is the UID of the sub-device that gives the aggregate its clock.
    std::string name, uid, master;
    std::vector<std::string> subDevices;
    // Also demands that a sub-device entry has exactly two keys, so an added key in an entry turns
    // this false. It stays true for a description without sub-devices.
    bool everyDriftIsTheInteger1 = false;
    bool privateIsTheInteger1 = false;
    bool linkHack = false;
    // Number of keys at the top level. It makes a comparison fail on a key that none of the other
    // fields covers.
    CFIndex keys = 0;

    bool operator== (const Described&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator; without it the message
// would show raw bytes.
std::ostream& operator<< (std::ostream& out, const Described& d)
{
    out << "{" << d.name << ", " << d.uid << ", [";
    for (auto& s : d.subDevices)
        out << s << " ";
    return out << "], master " << d.master << ", drift " << d.everyDriftIsTheInteger1 << ", private " << d.privateIsTheInteger1
               << ", linkHack " << d.linkHack << ", " << d.keys << " keys}";
}

// Strict about the type: a CFBoolean true has another type ID and a floating-point 1.0 is turned
// down, so both give false although they would read as 1 elsewhere. Null gives false too.
bool isTheInteger1 (CFTypeRef value)
{
    SInt32 n = 0;
    return value != nullptr && CFGetTypeID (value) == CFNumberGetTypeID() && ! CFNumberIsFloatType ((CFNumberRef) value)
           && CFNumberGetValue ((CFNumberRef) value, kCFNumberSInt32Type, &n) && n == 1;
}

// Reads a description back into plain values. A null description gives the default Described with
// 0 keys and false flags, which equals nothing that relay() builds, so a failed creation shows up
// as a mismatch and not as a crash.
Described describe (CFDictionaryRef description)
{
    Described d;
    if (description == nullptr)
        return d;
    d.name = CFStringToCPPString (olvex::cf::stringOf (description, "name"));
    d.uid = CFStringToCPPString (olvex::cf::stringOf (description, "uid"));
    d.master = CFStringToCPPString (olvex::cf::stringOf (description, "master"));
    // Starts true because the loop narrows it with "and": one wrong entry makes it false for good.
    d.everyDriftIsTheInteger1 = true;
    auto entries = olvex::cf::arrayOf (description, "subdevices");
    for (CFIndex i = 0; entries != nullptr && i < CFArrayGetCount (entries); ++i)
    {
        auto entry = (CFDictionaryRef) CFArrayGetValueAtIndex (entries, i);
        d.subDevices.push_back (CFStringToCPPString (olvex::cf::stringOf (entry, "uid")));
        d.everyDriftIsTheInteger1 = d.everyDriftIsTheInteger1 && isTheInteger1 (olvex::cf::valueOf (entry, "drift", CFNumberGetTypeID()))
                                    && CFDictionaryGetCount (entry) == 2;
    }
    d.privateIsTheInteger1 = isTheInteger1 (olvex::cf::valueOf (description, "private", CFNumberGetTypeID()));
    auto hack = (CFBooleanRef) olvex::cf::valueOf (description, "linkHack", CFBooleanGetTypeID());
    // A missing key and a key set to false both read as false here; the key count tells them
    // apart.
    d.linkHack = hack != nullptr && CFBooleanGetValue (hack);
    d.keys = CFDictionaryGetCount (description);
    return d;
}

// Builds the expected value for a relay. The five keys are name, uid, master, subdevices and
// private; linkHack is present only when set and makes the sixth. The two flags passed as true are
// the integer checks on drift and private.
Described relay (std::string name, std::string uid, std::vector<std::string> subDevices, std::string master, bool linkHack = false)
{
    return { std::move (name), std::move (uid), std::move (master), std::move (subDevices), true, true, linkHack, linkHack ? 6 : 5 };
}

// The result owns its string. In str ("x").get() the temporary lives to the end of the full
// expression, so the pointer is good for the call it is passed to but must not be kept in a
// variable.
Owned<CFStringRef> str (const std::string& text)
{
    return olvex::cf::makeString (text);
}

// Describes one of the table's relays, with listeningUID as the device that plays it. The entry is
// used without a null check, so kind must be 0, 1 or 2; other values have no entry.
Owned<CFDictionaryRef> listeningRelay (int kind, const std::string& listeningUID)
{
    auto* entry = listeningDeviceRelayEntry (kind);
    return OlvexMix_CreateMixToListeningDeviceRelayAggregateDescription (str (entry->name).get(), str (entry->uid).get(),
                                                                         str (entry->pluginInputUID).get(), str (listeningUID).get());
}

const std::string micUID = olvex::test::usbUID ("OLVEX Mic", "MIC0001B:1,2");
// Frames in one buffer of the simulated devices as these tests count them; the expected delay of
// two buffers is 2 * 512 = 1024 samples.
constexpr UInt32 kFrames = 512;

// One number per stream, the stream's channel count, in the device's order: { 2, 2 } is two stereo
// streams, not four channels in one. A device without streams in the scope gives an empty vector.
std::vector<UInt32> streamsOf (AudioObjectID device, AudioObjectPropertyScope scope)
{
    OwnedAudioBufferList list;
    EXPECT_EQ (getAudioDeviceStreamConfiguration (device, scope, list), noErr);
    std::vector<UInt32> streams;
    for (UInt32 i = 0; list != nullptr && i < list->mNumberBuffers; ++i)
        streams.push_back (list->mBuffers[i].mNumberChannels);
    return streams;
}

/** Copies input channel 0 of the IO proc's input into both channels of its first output stream. */
OSStatus copyFirstInputToFirstOutput (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                                      AudioBufferList* output, const AudioTimeStamp*, void*)
{
    const auto& in = input->mBuffers[0];
    auto& out = output->mBuffers[0];
    // Samples are interleaved floats, so a buffer's bytes are divided by the size of one frame:
    // 2048 bytes of mono are 2048 / (4 * 1) = 512 frames, while the same bytes in stereo are 256.
    // Input and output may differ in channel count, which is why each side is indexed with its
    // own.
    const UInt32 frames = in.mDataByteSize / (sizeof (float) * in.mNumberChannels);
    for (UInt32 i = 0; i < frames; ++i)
        for (UInt32 c = 0; c < out.mNumberChannels; ++c)
            static_cast<float*> (out.mData)[i * out.mNumberChannels + c] = static_cast<const float*> (in.mData)[i * in.mNumberChannels];
    return noErr;
}

// Fixture for creating aggregates and listening to them. A test makes a device with create, runs
// it with playThrough and hands the recording to expectDelayedCopy.
struct AggregateTest : olvex::test::SystemAudioTest
{
    // A failure is recorded but does not end the test, so callers that go on to use the device
    // check for 0 themselves.
    AudioObjectID create (CFDictionaryRef description)
    {
        AudioObjectID device = 0;
        EXPECT_EQ (createAggregateDevice (description, device), noErr);
        return device;
    }

    /** Runs copyFirstInputToFirstOutput on the device for a while and returns what reached the
        recorded device. */
    casim::Recording playThrough (AudioObjectID device, const std::string& recordedUID)
    {
        // Recording begins before the device starts, so the first buffers are captured too. The
        // length is 8 * 512 = 4096 frames.
        EXPECT_TRUE (casim::startRecording (recordedUID, 8 * kFrames));
        AudioDeviceIOProcID proc = nullptr;
        EXPECT_EQ (AudioDeviceCreateIOProcID (device, copyFirstInputToFirstOutput, nullptr, &proc), noErr);
        EXPECT_EQ (AudioDeviceStart (device, proc), noErr);
        // Simulated time moves only as far as it is told to here, so the IO proc runs within this
        // call and the test needs no sleep.
        casim::advanceFrames (8 * kFrames);
        AudioDeviceStop (device, proc);
        AudioDeviceDestroyIOProcID (device, proc);
        return casim::recording (recordedUID);
    }

    /** Every sample from the third buffer on is the signal, two buffers late. */
    static void expectDelayedCopy (const casim::Recording& rec, casim::Signal signal, double rate)
    {
        // An ASSERT leaves only this helper, not the test that called it; it also needs the
        // function to return void.
        ASSERT_EQ (rec.channels.size(), 2u);
        // More than 2048 samples, so that after the 1024 skipped ones the loop has over 1024 left
        // to compare. A short recording would otherwise pass with little or nothing checked.
        ASSERT_GT (rec.channels[0].size(), 4u * kFrames);
        for (size_t i = 2 * kFrames; i < rec.channels[0].size(); ++i)
        {
            // The sample at index i was produced 1024 frames earlier: index 1024 must hold the
            // signal at startSampleTime itself, index 1025 the one after. The rate must be the one
            // the source device runs at, or the sine drifts away from the recording.
            const auto expected = signal.sampleAt (rec.startSampleTime + (double) i - 2 * kFrames, rate);
            // Compared for exact equality: the samples are copied and not resampled or scaled, so
            // no tolerance is needed.
            ASSERT_EQ (rec.channels[0][i], expected) << i;
            ASSERT_EQ (rec.channels[1][i], expected) << i;
        }
    }
};
} // namespace

// Compares each builder's whole description with an expected one, so a wrong order, a wrong clock
// device or an extra key fails its case. The order of sub-devices matters because it sets the
// order of the aggregate's streams.
TEST_F (AggregateTest, EveryRelayDescriptionNamesItsSubDevicesInOrderWithItsClockDevice)
{
    struct Case
    {
        const char* what;
        Owned<CFDictionaryRef> description;
        Described expected;
    };
    auto arrayOf = [] (std::vector<std::string> uids)
    {
        // Holds the strings until the array is made; values has only bare pointers. Growth of this
        // vector moves the owners but not the strings they point to, so pointers taken earlier
        // stay good.
        std::vector<Owned<CFStringRef>> strings;
        std::vector<CFTypeRef> values;
        for (auto& uid : uids)
            values.push_back (strings.emplace_back (str (uid)).get());
        return olvex::cf::makeArray (values);
    };
    // Takes an int so that a value such as 7, beyond the three styles named below, can be passed
    // as well.
    auto micRelay = [] (int style)
    {
        return createMicRelayAggregateDescription ((MicRelayStyle) style, str ("source").get(), str ("target").get(), str ("relay").get(),
                                                   str ("OLVEX Mic Relay").get());
    };
    // In the microphone relays the target comes first and the source second, whatever the style.
    // The style changes only the clock: styles 0 and 1 take the source, 2 and 7 the target. For
    // mixer inputs the aggregate's UID is "_OLVEX:", the input's UID, ":" and the output's name,
    // and the name "Link 3 Out" brings the linkHack key where "Aux 1" does not.
    Case cases[] = {
        { "mixer input, style 0", micRelay (0), relay ("OLVEX Mic Relay", "relay", { "target", "source" }, "source") },
        { "microphone wrapper, style 1", micRelay (1), relay ("OLVEX Mic Relay", "relay", { "target", "source" }, "source") },
        { "studio link, style 2", micRelay (2), relay ("OLVEX Mic Relay", "relay", { "target", "source" }, "target") },
        { "any higher style", micRelay (7), relay ("OLVEX Mic Relay", "relay", { "target", "source" }, "target") },
        { "mixer input to Aux 1", createMixerInputRelayAggregateDescription (str (micUID).get(), str ("OlvexMixScreen_Aux1_Out_UID").get(), "Aux 1"),
          relay ("OLVEX Mic Relay", "_OLVEX:" + micUID + ":Aux 1", { "OlvexMixScreen_Aux1_Out_UID", micUID }, micUID) },
        { "mixer input to a studio link output",
          createMixerInputRelayAggregateDescription (str (micUID).get(), str ("link-2").get(), "Link 3 Out"),
          relay ("OLVEX Mic Relay", "_OLVEX:" + micUID + ":Link 3 Out", { "link-2", micUID }, micUID, true) },
        { "Mix personal mix", listeningRelay (0, "speakers"),
          relay ("OLVEX Mix LD Relay", "_OLVEX_OlvexMix_LDRelayDevice_UID", { "OlvexMix_ImplicitPersonalMix_In_UID", "speakers" },
                 "OlvexMix_ImplicitPersonalMix_In_UID") },
        { "Mix Screen audience mix", listeningRelay (1, "speakers"),
          relay ("OLVEX MixScreen Audience Mix Relay", "_OLVEX_OlvexMixScreen_AudienceMixRelayDevice_UID",
                 { "OlvexMixScreen_AudienceMix_In_UID", "speakers" }, "OlvexMixScreen_AudienceMix_In_UID") },
        { "Mix Screen chat microphone", listeningRelay (2, "speakers"),
          relay ("OLVEX MixScreen Chat Mic Relay", "_OLVEX_OlvexMixScreen_ChatMicRelayDevice_UID",
                 { "OlvexMixScreen_ChatMic_In_UID", "speakers" }, "OlvexMixScreen_ChatMic_In_UID") },
        { "Mix Screen listening device",
          CreateVirtualToListeningDeviceRelayAggregateDescription (str ("OLVEX MixScreen LD Relay").get(),
                                                                  str ("_OLVEX_OlvexMixScreen_LDRelayDevice_UID").get(),
                                                                  arrayOf ({ "OlvexMixScreen_PM_AM_In_UID" }).get(), arrayOf ({ "speakers" }).get()),
          relay ("OLVEX MixScreen LD Relay", "_OLVEX_OlvexMixScreen_LDRelayDevice_UID", { "OlvexMixScreen_PM_AM_In_UID", "speakers" },
                 "OlvexMixScreen_PM_AM_In_UID") },
        { "inputs before outputs, clocked by the first input",
          CreateVirtualToListeningDeviceRelayAggregateDescription (str ("n").get(), str ("u").get(), arrayOf ({ "in-1", "in-2" }).get(),
                                                                  arrayOf ({ "out-1", "out-2" }).get()),
          relay ("n", "u", { "in-1", "in-2", "out-1", "out-2" }, "in-1") },
    };
    for (auto& c : cases)
        EXPECT_EQ (describe (c.description.get()), c.expected) << c.what;

    EXPECT_EQ (kMixScreenListeningDeviceRelay.uid, std::string ("_OLVEX_OlvexMixScreen_LDRelayDevice_UID"));
    // The table has entries for 0 to 2; the values just outside on both sides must give null.
    EXPECT_EQ (listeningDeviceRelayEntry (3), nullptr);
    EXPECT_EQ (listeningDeviceRelayEntry (-1), nullptr);
    // The clock is the first input, so without inputs no description is made, even though an
    // output is given.
    EXPECT_FALSE (CreateVirtualToListeningDeviceRelayAggregateDescription (str ("n").get(), str ("u").get(), arrayOf ({}).get(),
                                                                          arrayOf ({ "out" }).get()))
        << "a relay needs a clock device";
}

// Checked key by key, because this description uses CFBooleans where the relays use the integer 1:
// describe would report private as false here. The second half creates the aggregate around a real
// tap.
TEST_F (AggregateTest, TheHeadphoneLoopbackIsATapAggregateDescribedWithBooleans)
{
    auto description = createHeadphoneLoopbackAggregateDescription (str ("4F1C-TAP").get());
    EXPECT_EQ (describe (description.get()).name, "OLVEX Headphone Loopback");
    EXPECT_EQ (describe (description.get()).uid, "com.olvex.headphone-loopback.4F1C-TAP");
    // The five are name, uid, private, tapautostart and taps. A sub-device list or a clock device
    // would raise the count.
    EXPECT_EQ (CFDictionaryGetCount (description.get()), 5);
    // Comparing pointers is enough, as Core Foundation has a single object each for true and
    // false.
    EXPECT_EQ (olvex::cf::valueOf (description.get(), "private", CFBooleanGetTypeID()), (CFTypeRef) kCFBooleanTrue);
    EXPECT_EQ (olvex::cf::valueOf (description.get(), "tapautostart", CFBooleanGetTypeID()), (CFTypeRef) kCFBooleanFalse);
    auto taps = olvex::cf::arrayOf (description.get(), "taps");
    ASSERT_NE (taps, nullptr);
    ASSERT_EQ (CFArrayGetCount (taps), 1);
    auto tap = (CFDictionaryRef) CFArrayGetValueAtIndex (taps, 0);
    EXPECT_EQ (CFStringToCPPString (olvex::cf::stringOf (tap, "uid")), "4F1C-TAP");
    EXPECT_EQ (olvex::cf::valueOf (tap, "drift", CFBooleanGetTypeID()), (CFTypeRef) kCFBooleanTrue);

    // Made with a real tap, it reads what the tapped device plays.
    loadTable ("computer-audio");
    CATapDescription tapDescription ({}, CFSTR ("usb-headphones-7a31"), 0);
    AudioObjectID tapID = 0;
    ASSERT_EQ (AudioHardwareCreateProcessTap (&tapDescription, &tapID), noErr);
    // The tap's UUID is what ties the aggregate to it, so the description is built from the tap
    // that was just created.
    auto loopback = createHeadphoneLoopbackAggregateDescription (tapDescription.UUIDString());
    const auto aggregate = create (loopback.get());
    ASSERT_NE (aggregate, 0u);
    // One stereo input stream and no output: the aggregate can listen to the headphones but not
    // play on them.
    EXPECT_EQ (streamsOf (aggregate, kAudioObjectPropertyScopeInput), std::vector<UInt32> { 2 });
    EXPECT_TRUE (streamsOf (aggregate, kAudioObjectPropertyScopeOutput).empty());
}

// Creates relays from their descriptions and runs audio through them, to show that the order of
// sub-devices becomes the order of streams. copyFirstInputToFirstOutput uses only the first stream
// of each side, so sound on the expected device proves that its stream comes first.
TEST_F (AggregateTest, RelayAggregatesCarryAudioInTheChannelOrderTheyDescribe)
{
    loadAllTables();
    const auto sine = casim::Signal::sine (1000.0, 0.5f); // what the Mic of the table produces

    // A microphone-wrapper relay: the wrapper's output device first, clocked by the Mic.
    auto wrapper = createMicRelayAggregateDescription (MicRelayStyle::micWrapper, str (micUID).get(),
                                                       str ("OlvexMixScreen_MicSpecial_Out_UID").get(),
                                                       str ("_OLVEX_OlvexMicWrapperRelay:MIC0001").get(), str ("OLVEX Mic Relay").get());
    const auto micRelay = create (wrapper.get());
    ASSERT_NE (micRelay, 0u);
    EXPECT_EQ (getString (micRelay, kAudioAggregateDevicePropertyMainSubDevice), micUID);
    // The Mic brings a single mono input, which the IO proc doubles into both channels of the
    // target's first output.
    EXPECT_EQ (streamsOf (micRelay, kAudioObjectPropertyScopeInput), std::vector<UInt32> { 1 });
    EXPECT_EQ (streamsOf (micRelay, kAudioObjectPropertyScopeOutput), (std::vector<UInt32> { 2, 2 })) << "target's outputs, then the Mic's";
    expectDelayedCopy (playThrough (micRelay, "OlvexMixScreen_MicSpecial_Out_UID"), sine, 48000.0);

    // A listening-device relay: the plug-in's chat microphone first, then the headphones.
    casim::setInputSignal ("OlvexMixScreen_ChatMic_In_UID", -1, casim::Signal::sine (700.0, 0.25f));
    auto chat = listeningRelay (2, "usb-headphones-7a31");
    const auto chatRelay = create (chat.get());
    // This relay is clocked by the plug-in's device and not by the headphones, the reverse of a
    // relay whose clock is its second sub-device.
    EXPECT_EQ (getString (chatRelay, kAudioAggregateDevicePropertyMainSubDevice), "OlvexMixScreen_ChatMic_In_UID");
    EXPECT_EQ (streamsOf (chatRelay, kAudioObjectPropertyScopeInput), std::vector<UInt32> { 2 });
    EXPECT_EQ (streamsOf (chatRelay, kAudioObjectPropertyScopeOutput), std::vector<UInt32> { 2 });
    // The headphones follow the plug-in device's rate.
    expectDelayedCopy (playThrough (chatRelay, "usb-headphones-7a31"), casim::Signal::sine (700.0, 0.25f), 96000.0);

    // The key the relay reads back survives creation.
    auto link = createMixerInputRelayAggregateDescription (str (micUID).get(), str ("OlvexMixScreen_Aux2_Out_UID").get(), "Link Out");
    const auto linkRelay = create (link.get());
    // Reads the description back from the created device and not from the dictionary passed in,
    // which would show the key in any case.
    CFDictionaryRef composition = nullptr;
    ASSERT_EQ (get (linkRelay, address (kAudioAggregateDevicePropertyComposition), composition), noErr);
    // The property hands the caller a reference of its own, which this releases when the test
    // ends.
    Owned<CFDictionaryRef> owned (composition);
    EXPECT_TRUE (describe (composition).linkHack);
}

// Uses a HAL output unit in place of a raw IO proc. Input-only configuration is checked first
// through the unit's properties, then the same unit is set up for input and output and plays
// through the graph.
TEST_F (AggregateTest, AHalUnitConfiguredOnAListeningRelayPlaysThePlugInsMixOnTheListeningDevice)
{
    loadAllTables();
    const auto mix = casim::Signal::sine (300.0, 0.5f);
    casim::setInputSignal ("OlvexMixScreen_AudienceMix_In_UID", -1, mix);
    auto description = listeningRelay (1, "builtin-speakers");
    const auto aggregate = create (description.get());

    AUGraph graph = nullptr;
    AUNode node = 0;
    AudioUnit unit = nullptr;
    const AudioComponentDescription hal { kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0, 0 };
    ASSERT_EQ (NewAUGraph (&graph), noErr);
    ASSERT_EQ (AUGraphAddNode (graph, &hal, &node), noErr);
    ASSERT_EQ (AUGraphOpen (graph), noErr);
    ASSERT_EQ (AUGraphNodeInfo (graph, node, nullptr, &unit), noErr);
    // Joins the unit to itself: element 1 delivers what the device records and element 0 takes
    // what it plays. The aggregate's input therefore goes straight to its output without a render
    // callback.
    ASSERT_EQ (AUGraphConnectNodeInput (graph, node, 1, node, 0), noErr);

    // 4242 is no device here. The refusal comes first, and the valid configuration after it must
    // still succeed on the same unit.
    EXPECT_EQ (configureAUHALAudioUnitForIOWithDevice (unit, 4242), kAudioOutputUnitErr_InvalidDevice);
    ASSERT_EQ (configureAUHALAudioUnitForInputOnlyWithDevice (unit, aggregate), noErr);
    // 7 is neither on nor off, so a read that left the variables untouched could not pass for a
    // right answer.
    UInt32 output = 7, input = 7, size = sizeof (UInt32);
    AudioObjectID current = 0;
    ASSERT_EQ (AudioUnitGetProperty (unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &output, &size), noErr);
    ASSERT_EQ (AudioUnitGetProperty (unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &input, &size), noErr);
    // The size is both input and output of the call, so it is set again before reading into
    // another variable.
    size = sizeof (current);
    ASSERT_EQ (AudioUnitGetProperty (unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &current, &size), noErr);
    EXPECT_EQ (output, 0u);
    EXPECT_EQ (input, 1u);
    EXPECT_EQ (current, aggregate);

    // Turns on the output that the input-only setup had switched off. It comes before
    // AUGraphInitialize because a HAL unit's input and output are enabled while it is
    // uninitialised.
    ASSERT_EQ (configureAUHALAudioUnitForIOWithDevice (unit, aggregate), noErr);
    ASSERT_EQ (AUGraphInitialize (graph), noErr);
    ASSERT_TRUE (casim::startRecording ("builtin-speakers", 8 * kFrames));
    ASSERT_EQ (AUGraphStart (graph), noErr);
    casim::advanceFrames (4 * kFrames);
    AUGraphStop (graph);
    DisposeAUGraph (graph);

    // The aggregate runs at the plug-in device's rate; its two channels reach the speakers.
    const auto rec = casim::recording ("builtin-speakers");
    ASSERT_EQ (rec.channels.size(), 2u);
    ASSERT_GT (rec.channels[0].size(), 4u * kFrames);
    for (size_t i = 2 * kFrames; i < rec.channels[0].size(); ++i)
    {
        // The signal is computed at 96000, the rate of the plug-in device that clocks this relay,
        // and is compared two buffers late as in expectDelayedCopy.
        const auto expected = mix.sampleAt (rec.startSampleTime + (double) i - 2 * kFrames, 96000.0);
        ASSERT_EQ (rec.channels[0][i], expected) << i;
        ASSERT_EQ (rec.channels[1][i], expected) << i;
    }
}

// Asks three times for the relay of kind 1, whose UID is the same each time. The same speakers
// give the existing device back; other headphones make the old aggregate go and a new one take its
// UID, so a matching UID alone is not enough for reuse.
TEST_F (AggregateTest, AnExistingAggregateIsReusedOnlyWhileItJoinsTheDescribedDevices)
{
    loadAllTables();
    olvex::oslog::Capture log;
    auto toSpeakers = listeningRelay (1, "builtin-speakers");
    const auto first = create (toSpeakers.get());
    ASSERT_NE (first, 0u);
    EXPECT_FALSE (log.contains ("aggregate already exists!"));

    EXPECT_EQ (create (toSpeakers.get()), first);
    EXPECT_TRUE (log.contains ("aggregate already exists!"));

    // The user picks other headphones: the audience mix must not keep playing on the speakers.
    log.clear();
    // Differs from toSpeakers only in the listening device, so the UID lookup still finds the
    // first aggregate.
    auto toHeadphones = listeningRelay (1, "usb-headphones-7a31");
    const auto rebuilt = create (toHeadphones.get());
    ASSERT_NE (rebuilt, 0u);
    EXPECT_NE (rebuilt, first);
    EXPECT_FALSE (log.contains ("aggregate already exists!"));
    EXPECT_TRUE (log.contains ("Destroying old aggregate device _OLVEX_OlvexMixScreen_AudienceMixRelayDevice_UID"));
    EXPECT_EQ (getString (rebuilt, kAudioObjectPropertyName), "OLVEX MixScreen Audience Mix Relay");
    EXPECT_EQ (streamsOf (rebuilt, kAudioObjectPropertyScopeOutput), std::vector<UInt32> { 2 });
    CFArrayRef subDevices = nullptr;
    ASSERT_EQ (get (rebuilt, address (kAudioAggregateDevicePropertyFullSubDeviceList), subDevices), noErr);
    // As with the composition, the caller owns the list it is given and has to release it.
    Owned<CFArrayRef> owned (subDevices);
    ASSERT_EQ (CFArrayGetCount (subDevices), 2);
    // Index 1 is the listening device; index 0 is the plug-in's device, which both descriptions
    // share.
    EXPECT_EQ (CFStringToCPPString ((CFStringRef) CFArrayGetValueAtIndex (subDevices, 1)), "usb-headphones-7a31");
    EXPECT_EQ (getUInt32 (first, kAudioDevicePropertyDeviceIsAlive), 0u) << "the old aggregate is gone";
}

// Unlike the audience mix relay, these two are destroyed and created again even when the
// description has not changed, so the second create must give another device ID under the same
// UID.
TEST_F (AggregateTest, TheTwoListeningDeviceRelaysAreMadeAnewOnEveryUse)
{
    loadAllTables();
    // s is released when the lambda returns, so the array must hold its own reference to the
    // string.
    auto mixScreenArray = [] (const char* uid) { auto s = str (uid); return olvex::cf::makeArray ({ s.get() }); };
    auto mixScreen = CreateVirtualToListeningDeviceRelayAggregateDescription (
        str ("OLVEX MixScreen LD Relay").get(), str ("_OLVEX_OlvexMixScreen_LDRelayDevice_UID").get(),
        mixScreenArray ("OlvexMixScreen_PM_AM_In_UID").get(), mixScreenArray ("builtin-speakers").get());
    auto mix = listeningRelay (0, "builtin-speakers");

    for (auto* description : { mixScreen.get(), mix.get() })
    {
        const auto uid = CFStringToCPPString (olvex::cf::stringOf (description, "uid"));
        const auto first = create (description);
        // Starts after the first create, so the messages checked below can only come from the
        // second.
        olvex::oslog::Capture log;
        const auto second = create (description);
        EXPECT_NE (second, first) << uid;
        EXPECT_TRUE (log.contains ("Destroying old aggregate device " + uid)) << uid;
        // The line break after the 0 pins the whole status: a longer number that starts with 0 or
        // a text after it would not match.
        EXPECT_TRUE (log.contains ("AudioHardwareDestroyAggregateDevice: 0\n")) << uid;
        EXPECT_FALSE (log.contains ("aggregate already exists!"));
        // The UID now leads to the new device, which shows that the old one no longer answers to
        // it.
        EXPECT_EQ (casim::deviceForUID (uid), second);
    }
}

// Covers lookups by UID and reads that fail: an unknown or empty UID does not exist, an unknown
// device gives an empty string, and a failed read changes nothing.
TEST_F (AggregateTest, UtilitiesAnswerForDevicesThatAreNotThere)
{
    loadAllTables();
    EXPECT_TRUE (audioDeviceExists ("builtin-speakers"));
    EXPECT_TRUE (audioDeviceExists ("OlvexMixScreen_Mixer_UID")) << "hidden devices are found by UID";
    EXPECT_FALSE (audioDeviceExists ("no-such-device"));
    EXPECT_FALSE (audioDeviceExists (""));

    // Taken before the call, so that destroying an unknown UID can be shown to leave the devices
    // as they were, without a message in the log.
    const auto devices = deviceList();
    olvex::oslog::Capture log;
    destroyAggregateDevice (str ("no-such-device").get());
    EXPECT_TRUE (log.messages().empty());
    EXPECT_EQ (deviceList(), devices);

    const auto speakers = casim::deviceForUID ("builtin-speakers");
    EXPECT_EQ (getAudioObjectStringProperty (speakers, kAudioDevicePropertyModelUID), "Speakers");
    EXPECT_EQ (getAudioObjectStringProperty (4242, kAudioDevicePropertyDeviceUID), "");

    OwnedAudioBufferList list;
    ASSERT_EQ (getAudioDeviceStreamConfiguration (speakers, kAudioObjectPropertyScopeOutput, list), noErr);
    // The address is kept along with the content check below: a list that was freed and built
    // again with equal content would still be noticed in most runs by its new address.
    auto* kept = list.get();
    // Set only after a first successful read, since the test needs a filled list that the failing
    // read could damage.
    casim::setPropertyFailure (speakers, kAudioDevicePropertyStreamConfiguration, kAudioHardwareUnspecifiedError);
    EXPECT_EQ (getAudioDeviceStreamConfiguration (speakers, kAudioObjectPropertyScopeOutput, list), kAudioHardwareUnspecifiedError);
    EXPECT_EQ (list.get(), kept) << "a failed read leaves the caller's list alone";
    EXPECT_EQ (channelCountOf (*list), 2u);
}
