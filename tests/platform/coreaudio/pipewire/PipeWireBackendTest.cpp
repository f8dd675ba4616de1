// The PipeWire backend against a private PipeWire session: devices and their properties, sound in
// and out of null devices, aggregates and taps, volume and mute, defaults, devices that go.
// Real sound runs in real time here: waits are bounded and follow the audio, not a clock of ours.
#include "../HalTestSupport.h"
#include "PipeWireProbe.h"
#include "PipeWireSession.h"

#include <CoreAudio/CATapDescription.h>
#include <CoreAudioSim/AudioBackend.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <random>
#include <thread>

using namespace hal_test;
using pipewire_test::kHeadsetUID;
using pipewire_test::kUsbMicUID;
using pipewire_test::Probe;
using pipewire_test::readFloatWav;
using pipewire_test::Session;
using pipewire_test::waitUntil;

namespace
{
// Drives the PipeWire backend through the HAL's C interface and checks each result from the other
// side, with PipeWire's command line tools or a probe that plays into the graph. The fixture
// starts a private session first, then the backend, and waits until the expected devices are
// published before a test body runs. Sound tests feed seeded noise through an IO proc that records
// it, then search the recording for one unbroken copy. Changes cross between processes and
// threads, so tests poll with a bounded wait before they check them.
constexpr unsigned kRate = 48000;

/** Records the first input buffer of every cycle (interleaved) into preallocated storage, and the
    second when asked; with copy set, also copies the first to the first output buffer. Real-time
    safe. */
struct Recorder
{
    // All storage is allocated here, so the proc need not allocate. The second buffer stays empty
    // unless asked for, and its emptiness is what tells the proc to skip it.
    explicit Recorder (size_t samples, bool copyThrough = false, bool keepSecond = false)
        : storage (samples, 0.0f), second (keepSecond ? samples : 0, 0.0f), copy (copyThrough)
    {
    }

    static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output,
                          const AudioTimeStamp*, void* client)
    {
        auto& self = *static_cast<Recorder*> (client);
        // Counted before any early return, so a test can wait for cycles even on a device with no
        // input.
        self.cycles.fetch_add (1);
        // The cycle's length is taken from the input if there is one, otherwise from the output.
        // Bytes are divided by the size of one frame: 4096 bytes of stereo floats are 4096 / 8 =
        // 512 frames.
        const AudioBufferList* any = input != nullptr && input->mNumberBuffers > 0 ? input : output;
        if (any != nullptr && any->mNumberBuffers > 0 && any->mBuffers[0].mNumberChannels > 0)
            self.frames.store (any->mBuffers[0].mDataByteSize / (UInt32) (sizeof (float) * any->mBuffers[0].mNumberChannels));
        if (input == nullptr || input->mNumberBuffers == 0 || input->mBuffers[0].mData == nullptr)
            return noErr;
        const auto& in = input->mBuffers[0];
        const auto* samples = static_cast<const float*> (in.mData);
        const size_t count = in.mDataByteSize / sizeof (float);
        // Relaxed is enough here, because the proc is the one writer of this counter.
        const size_t at = self.written.load (std::memory_order_relaxed);
        // Clamped to the room left, so a full recording drops further samples while cycles go on
        // counting. It also keeps written from passing the storage size, which would make this
        // subtraction wrap.
        const size_t n = std::min (count, self.storage.size() - at);
        std::copy (samples, samples + n, self.storage.begin() + (std::ptrdiff_t) at);
        if (input->mNumberBuffers > 1 && input->mBuffers[1].mData != nullptr && ! self.second.empty())
        {
            const auto* more = static_cast<const float*> (input->mBuffers[1].mData);
            // Written at the same offset as the first buffer, which is what lets a test compare
            // the two by index. A shorter second buffer leaves zeros behind it and does not shift
            // later cycles.
            std::copy (more, more + std::min<size_t> (n, input->mBuffers[1].mDataByteSize / sizeof (float)),
                       self.second.begin() + (std::ptrdiff_t) at);
        }
        // Published after the samples are in place: a thread that loads this count sees finished
        // samples below it.
        self.written.store (at + n, std::memory_order_release);
        // Uses the whole input buffer rather than n, so the copy goes on when the recording is
        // full. The smaller of the two buffers sets the length.
        if (self.copy && output != nullptr && output->mNumberBuffers > 0 && output->mBuffers[0].mData != nullptr)
            std::memcpy (output->mBuffers[0].mData, in.mData, std::min (in.mDataByteSize, output->mBuffers[0].mDataByteSize));
        return noErr;
    }

    std::vector<float> storage;
    std::vector<float> second; // the second input buffer (a tap), when kept, on the same timeline
    const bool copy;
    std::atomic<size_t> written { 0 };
    std::atomic<uint64_t> cycles { 0 };
    std::atomic<UInt32> frames { 0 }; // of the last cycle
};

/** Repeatable noise: each sample is unlike its neighbours, so a match can only be at one offset. */
std::vector<float> noise (size_t samples, unsigned seed)
{
    // The same seed gives the same noise within a build. The standard leaves the distribution's
    // arithmetic to the library, so a test should compare with a reference made in the same run,
    // not with stored values.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);
    std::vector<float> v (samples);
    for (auto& s : v)
        s = level (generator);
    return v;
}

/** Where the whole reference lies in the recording, every sample equal, in one unbroken stretch;
    npos when it does not (a sample lost, repeated, changed or out of order anywhere). */
size_t exactlyAt (const std::vector<float>& recorded, const std::vector<float>& reference)
{
    constexpr size_t kKey = 32; // samples of noise that can only agree at one offset
    // A reference shorter than the key cannot be placed, and one longer than the recording cannot
    // lie in it.
    if (reference.size() < kKey || recorded.size() < reference.size())
        return std::string::npos;
    // The short key finds the candidate cheaply, and the first match settles the answer: either
    // the whole reference follows or the result is npos, with no search further on. A sample lost
    // after the key therefore counts as a failure rather than as a later start.
    for (size_t q = 0; q + reference.size() <= recorded.size(); ++q)
        if (std::equal (reference.begin(), reference.begin() + kKey, recorded.begin() + (std::ptrdiff_t) q))
            return std::equal (reference.begin(), reference.end(), recorded.begin() + (std::ptrdiff_t) q) ? q : std::string::npos;
    return std::string::npos;
}

/** How a round of sound went: every sample where it belongs, or not; and whether the graph itself
    lost a cycle meanwhile (a loaded machine), which no path could have kept. */
struct Round
{
    // A round starts as not exact, so one that sets nothing counts as failed.
    bool exact = false;
    uint64_t graphLosses = 0;
    std::string what; // what went wrong
};

/** Runs rounds until one has every sample: a round that is not exact although the graph lost no
    cycle is a fault of ours and fails; one in which the graph lost cycles is tried again, a few
    times. */
void expectEverySample (const std::function<Round()>& round)
{
#if defined(__SANITIZE_THREAD__)
    // The checker slows the process callbacks past the graph's clock, so samples go missing there
    // by design: one round still drives the whole path for the checker to watch.
    (void) round();
    // The round's own result is dropped in this build, but expectations made inside the round
    // still count.
    return;
#endif
    constexpr int kAttempts = 8; // a machine busy on every core loses cycles in most rounds of a few seconds
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        const auto r = round();
        // Exactness is judged first: a round with every sample passes even if the graph counted
        // losses meanwhile.
        if (r.exact)
            return;
        // With no loss in the graph there is no excuse for a missing sample, so this fails at
        // once. Trying again here would hide a fault that shows up now and then.
        if (r.graphLosses == 0)
        {
            ADD_FAILURE() << r.what << ", while the graph lost no cycle";
            return;
        }
        std::fprintf (stderr, "the graph lost %llu cycles in attempt %d (%s); again\n", (unsigned long long) r.graphLosses, attempt, r.what.c_str());
    }
    // Reached when every attempt was inexact and had losses, so overload fails the test instead of
    // passing unnoticed.
    ADD_FAILURE() << "the graph lost cycles in each of " << kAttempts << " attempts: the machine is overloaded";
}

// Starts from 0, the HAL's unknown object, which callers compare with. A failed lookup marks the
// test as failed but does not stop it.
AudioObjectID device (const std::string& uid)
{
    AudioObjectID id = 0;
    EXPECT_EQ (translate (uid, id), noErr);
    return id;
}

// Sums the channels over all buffers of one scope; two stereo buffers give 4. A failed call gives
// 0 and no test failure, so this can be polled while a device is still getting its ports.
UInt32 channels (AudioObjectID device, AudioObjectPropertyScope scope)
{
    auto a = address (kAudioDevicePropertyStreamConfiguration, scope);
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize (device, &a, 0, nullptr, &size) != noErr)
        return 0;
    // Raw bytes of the size asked for, because an AudioBufferList declares one buffer but is
    // followed in memory by as many as mNumberBuffers says.
    std::vector<uint8_t> storage (size);
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    if (AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, list) != noErr)
        return 0;
    UInt32 n = 0;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
        n += list->mBuffers[b].mNumberChannels;
    return n;
}

// The status is ignored on purpose of polling: while there is no answer the id stays 0 and the
// caller's comparison simply does not hold yet.
AudioObjectID defaultDevice (AudioObjectPropertySelector which)
{
    AudioObjectID id = 0;
    get (kAudioObjectSystemObject, address (which), id);
    return id;
}

/** A started IO proc, stopped and destroyed at the end of the scope. */
struct RunningProc
{
    // Declare the client before this object, so that it outlives the proc. Expectations are used
    // rather than assertions, since GoogleTest's fatal assertions return from the function and
    // cannot stand in a constructor.
    RunningProc (AudioObjectID d, AudioDeviceIOProc proc, void* client) : device (d)
    {
        EXPECT_EQ (AudioDeviceCreateIOProcID (device, proc, client, &id), noErr);
        EXPECT_EQ (AudioDeviceStart (device, id), noErr);
    }
    // Stops before destroying, and also runs when an assertion leaves the scope early. The results
    // go unchecked because a test may have removed the device in the meantime.
    ~RunningProc()
    {
        AudioDeviceStop (device, id);
        AudioDeviceDestroyIOProcID (device, id);
    }
    AudioObjectID device;
    AudioDeviceIOProcID id = nullptr;
};

class PipeWireBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping returns from SetUp, so the body does not run and session stays null. GoogleTest
        // still calls TearDown, where resetting a null pointer does nothing.
        if (const auto why = Session::skipReason(); ! why.empty())
            GTEST_SKIP() << why;
        casim::reset();
        session = std::make_unique<Session>();
        // The session has to be up before the backend starts, since the backend needs a daemon to
        // connect to. Each step is fatal, as the later ones mean nothing without it.
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start: " << session->problem();
        std::string error;
        ASSERT_TRUE (casim::startPipeWireBackend (&error)) << error;
        ASSERT_EQ (casim::audioBackend(), casim::AudioBackend::PipeWire);
        // The session manager gives the null devices their ports a moment after they appear.
        ASSERT_TRUE (waitUntil ([] {
            return casim::deviceForUID ("test-headphones") != 0 && casim::deviceForUID (kUsbMicUID) != 0
                   && casim::deviceForUID ("test-line-in") != 0 && channels (casim::deviceForUID (kHeadsetUID), kAudioObjectPropertyScopeInput) > 0;
        })) << "the null devices as devices";
        // Seeing the devices is not enough on its own: this waits for a full round trip to the
        // daemon, so tests begin from a published state.
        ASSERT_TRUE (casim::waitForPipeWireSync()) << "the daemon's answer, published";
    }

    // The reverse of SetUp: the HAL side is reset while the session still exists, and the session
    // goes last.
    void TearDown() override
    {
        casim::reset();
        session.reset();
    }

    /** A stereo player of the test process, its outputs linked to two ports of a node. */
    std::unique_ptr<Probe> playerInto (const std::string& node, const char* left, const char* right) const
    {
        // The node name given here is the one the link commands below use, so the two must stay
        // the same.
        auto player = std::make_unique<Probe> ("olvex-test-player", 2, 0, 0);
        EXPECT_TRUE (player->ready());
        // Ports may appear a little after the node, so each link command is repeated until it
        // exits with 0. A pair reads, for example, olvex-test-player:output_1 to
        // test-headphones:playback_FL.
        for (auto [from, to] : { std::pair { "output_1", left }, std::pair { "output_2", right } })
            EXPECT_TRUE (waitUntil ([&] { return session->run ({ "pw-link", "olvex-test-player:" + std::string (from), node + ":" + to }) == 0; }))
                << "no link to " << node << ":" << to;
        return player;
    }

    /** Holds the graph at this quantum (0: lets it go again) and waits until the player's cycles run at it. */
    bool forceQuantum (unsigned frames, const Probe* clockWatch = nullptr) const
    {
        // Written to PipeWire's settings metadata, so it holds for the whole graph and lasts until
        // it is set back to 0.
        if (session->run ({ "pw-metadata", "-n", "settings", "0", "clock.force-quantum", std::to_string (frames) }) != 0)
            return false;
        // Without a probe to watch, true means just that the command succeeded; the graph may
        // still run at its old quantum for a while.
        return clockWatch == nullptr || waitUntil ([&] { return clockWatch->quantum() == frames; });
    }

    std::unique_ptr<Session> session;
};

TEST_F (PipeWireBackendTest, AudioNodesAreDevicesWithTheirProperties)
{
    struct Expected
    {
        const char* uid;
        const char* name;
        const char* manufacturer;
        std::string modelUID;
        UInt32 transport;
        UInt32 inputs, outputs;
    };
    // Builds the expected model UID from the product name and both ids as four upper-case hex
    // digits: product 0x0010 ends in \":0010\". The suffix takes 10 characters and a terminator,
    // which fits the 16.
    auto makers = [] (const char* product, unsigned productId) {
        char ids[16];
        std::snprintf (ids, sizeof (ids), ":%04X:%04X", (unsigned) (OLVEX_USB_VENDOR_ID), productId);
        return product + std::string (ids);
    };
    // The maker's USB devices by the platform's USB audio UIDs, the headset's two nodes one device.
    const Expected table[] = {
        { "test-headphones", "Headphones", "", "test-headphones", kAudioDeviceTransportTypeVirtual, 0, 2 },
        { kUsbMicUID, "OLVEX Mic", "OLVEX", makers ("OLVEX Mic", 0x0001), kAudioDeviceTransportTypeUSB, 1, 0 },
        { "test-line-in", "Line In", "", "test-line-in", kAudioDeviceTransportTypeVirtual, 2, 0 },
        { kHeadsetUID, "OLVEX Headset", "OLVEX", makers ("OLVEX Headset", 0x0010), kAudioDeviceTransportTypeUSB, 1, 2 },
    };
    const auto listed = deviceList();
    // Together with the search for each id in the loop, an equal count shows that the list holds
    // the table's devices and nothing more.
    EXPECT_EQ (listed.size(), std::size (table)) << "our own streams are no devices";
    for (const auto& e : table)
    {
        SCOPED_TRACE (e.uid);
        const auto id = device (e.uid);
        ASSERT_NE (id, 0u);
        EXPECT_NE (std::find (listed.begin(), listed.end(), id), listed.end());
        EXPECT_EQ (getString (id, kAudioDevicePropertyDeviceUID), e.uid);
        EXPECT_EQ (getString (id, kAudioObjectPropertyName), e.name);
        EXPECT_EQ (getString (id, kAudioObjectPropertyManufacturer), e.manufacturer);
        EXPECT_EQ (getString (id, kAudioDevicePropertyModelUID), e.modelUID);
        EXPECT_EQ (getUInt32 (id, kAudioDevicePropertyTransportType), e.transport);
        EXPECT_EQ (getUInt32 (id, kAudioDevicePropertyDeviceIsAlive), 1u);
        EXPECT_EQ (channels (id, kAudioObjectPropertyScopeInput), e.inputs);
        EXPECT_EQ (channels (id, kAudioObjectPropertyScopeOutput), e.outputs);
        Float64 rate = 0;
        EXPECT_EQ (get (id, address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
        EXPECT_EQ (rate, 48000.0);
    }
    // The session manager's choice, by priority.
    EXPECT_EQ (defaultDevice (kAudioHardwarePropertyDefaultOutputDevice), device ("test-headphones"));
    EXPECT_EQ (defaultDevice (kAudioHardwarePropertyDefaultSystemOutputDevice), device ("test-headphones"));
    EXPECT_EQ (defaultDevice (kAudioHardwarePropertyDefaultInputDevice), device (kUsbMicUID));
}

TEST_F (PipeWireBackendTest, ANodeThatComesAndGoesIsAnnouncedAndItsRunningIOEnds)
{
    // Two logs keep system-wide news, the device list, apart from news about the one device.
    ListenerLog systemLog, deviceLog;
    auto devicesAddress = address (kAudioHardwarePropertyDevices);
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &devicesAddress, ListenerLog::proc, &systemLog), noErr);

    // object.linger keeps the node alive after pw-cli, the client that made it, has exited.
    ASSERT_EQ (session->run ({ "pw-cli", "create-node", "adapter",
                               "{ factory.name=support.null-audio-sink node.name=test-extra node.description=Extra "
                               "media.class=Audio/Sink audio.position=[FL FR] object.linger=true }" }),
               0);
    ASSERT_TRUE (waitUntil ([] { return casim::deviceForUID ("test-extra") != 0; })) << "the new node as a device";
    ASSERT_TRUE (casim::waitForPipeWireSync()) << "the daemon's answer, published";
    const auto extra = device ("test-extra");
    EXPECT_EQ (channels (extra, kAudioObjectPropertyScopeOutput), 2u);
    // Listener calls come asynchronously, so the queue is drained before the count is read.
    ASSERT_TRUE (casim::waitForNotifications()) << "the listeners' calls";
    EXPECT_GE (systemLog.countOf (kAudioHardwarePropertyDevices), 1u);

    auto aliveAddress = address (kAudioDevicePropertyDeviceIsAlive);
    ASSERT_EQ (AudioObjectAddPropertyListener (extra, &aliveAddress, ListenerLog::proc, &deviceLog), noErr);
    // The node is a sink, so this serves for its cycle count and not for a recording.
    Recorder tone (kRate);
    {
        RunningProc running (extra, Recorder::proc, &tone);
        ASSERT_TRUE (waitUntil ([&] { return tone.cycles.load() > 4; })) << "the proc's first cycles";
        std::string nodes;
        session->run ({ "pw-cli", "ls", "Node" }, &nodes);
        EXPECT_NE (nodes.find ("OLVEX App"), std::string::npos) << "a playback stream runs to the node";

        // Destroyed while the proc is still running: this is the case under test, and the reason
        // it sits inside the scope of the running proc.
        ASSERT_EQ (session->run ({ "pw-cli", "destroy", "test-extra" }), 0);
        ASSERT_TRUE (waitUntil ([&] { return deviceLog.countOf (kAudioDevicePropertyDeviceIsAlive) == 1; })) << "the device's death announced";
        ASSERT_TRUE (casim::waitForNotifications()) << "the listeners' calls";
        EXPECT_EQ (casim::deviceForUID ("test-extra"), 0u);
        // The old object id still answers after the UID is gone, so a client holding it can learn
        // that the device is dead.
        EXPECT_EQ (getUInt32 (extra, kAudioDevicePropertyDeviceIsAlive), 0u);
        // At least two, one for the node's arrival and one for its removal; the bound leaves room
        // for further announcements.
        EXPECT_GE (systemLog.countOf (kAudioHardwarePropertyDevices), 2u);
        // Taken after the death was announced, then compared after a round trip to the daemon,
        // which gives a proc that still ran the time to show itself.
        const auto cycles = tone.cycles.load();
        ASSERT_TRUE (casim::waitForPipeWireSync()) << "the daemon's answer, published";
        EXPECT_EQ (tone.cycles.load(), cycles) << "the proc runs no more";
    }
    std::string nodes;
    session->run ({ "pw-cli", "ls", "Node" }, &nodes);
    EXPECT_EQ (nodes.find ("OLVEX App"), std::string::npos) << "the stream went with the device";
    // The log lives on this stack frame, so its listener has to be removed before the function
    // returns.
    AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &devicesAddress, ListenerLog::proc, &systemLog);
}

TEST_F (PipeWireBackendTest, AToneIntoASinkComesBackThroughATapEverySample)
{
    // One second of mono noise, which the loop below doubles into both channels.
    const auto reference = noise (kRate, 7);
    std::vector<float> stereo;
    for (auto s : reference)
        stereo.insert (stereo.end(), { s, s });

    CATapDescription description ({}, CFSTR ("test-headphones"), 0);
    description.setPrivateTap (true);
    AudioObjectID tap = 0;
    ASSERT_EQ (AudioHardwareCreateProcessTap (&description, &tap), noErr);
    auto dict = tapAggregateDescription (CFSTR ("loopback"), description.UUIDString());
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (dict, &aggregate), noErr);
    // Released as soon as the device exists; the aggregate does not need the test's reference.
    CFRelease (dict);

    // Switched on before any proc starts, so the violations read at the end cover every round.
    casim::setRealTimeCheck (true);
    expectEverySample ([&] {
        Round r;
        auto player = playerInto ("test-headphones", "playback_FL", "playback_FR");
        // Room for ten seconds of stereo, 48000 * 2 * 10 = 960000 samples, for one second of noise
        // plus the waits around it.
        Recorder heard (kRate * 2 * 10);
        {
            RunningProc running (aggregate, Recorder::proc, &heard);
            // The proc has to be running before the player starts, or the first samples would pass
            // unheard and the reference could not be found whole.
            EXPECT_TRUE (waitUntil ([&] { return heard.cycles.load() > 8; })) << "the tap's proc did not run";
            // Taken as a difference, so cycles lost while the links were being made do not excuse
            // a missing sample.
            const auto before = player->graphLosses();
            player->start (stereo);
            EXPECT_TRUE (waitUntil ([&] { return player->finished(); })) << "the player did not play its part";
            const auto then = heard.written.load();
            // The player is done before its last samples have come through the tap. The extra
            // 24000 samples are 12000 stereo frames, a quarter of a second; the minimum ends the
            // wait if the storage fills first.
            EXPECT_TRUE (waitUntil ([&] { return heard.written.load() >= std::min (then + kRate / 2, heard.storage.size()); }));
            r.graphLosses = player->graphLosses() - before;
        }
        std::vector<float> left;
        // Steps by two to take the left channel of the interleaved pairs. The proc has already
        // stopped, so the count no longer moves.
        for (size_t i = 0; i < heard.written.load(); i += 2)
            left.push_back (heard.storage[i]);
        r.exact = exactlyAt (left, reference) != std::string::npos;
        r.what = "the tap did not hear every sample the player played";
        return r;
    });
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u);
    }
    // The aggregate goes before the tap it lists.
    EXPECT_EQ (AudioHardwareDestroyAggregateDevice (aggregate), noErr);
    EXPECT_EQ (AudioHardwareDestroyProcessTap (tap), noErr);
}

TEST_F (PipeWireBackendTest, ARelayCopiesASourceToASinkEverySampleOneQuantumLate)
{
    // The relay: the line-in's input copied to the headphones, with a tap of the headphones in the
    // same aggregate hearing what they played, on the relay's own timeline.
    CATapDescription tapDescription ({}, CFSTR ("test-headphones"), 0);
    AudioObjectID tap = 0;
    ASSERT_EQ (AudioHardwareCreateProcessTap (&tapDescription, &tap), noErr);
    auto devicesOnly = aggregateDescription ("relay", { "test-line-in", "test-headphones" }, "test-line-in");
    // The builder returns a dictionary typed as immutable, so a mutable copy is needed to add the
    // tap list.
    auto description = CFDictionaryCreateMutableCopy (kCFAllocatorDefault, 0, devicesOnly);
    CFRelease (devicesOnly);
    auto tapOnly = tapAggregateDescription (CFSTR ("unused"), tapDescription.UUIDString());
    // The tap list is borrowed from tapOnly and retained by the description, so tapOnly may be
    // released once this line is done but not before.
    CFDictionarySetValue (description, CFSTR (kAudioAggregateDeviceTapListKey), CFDictionaryGetValue (tapOnly, CFSTR (kAudioAggregateDeviceTapListKey)));
    AudioObjectID relay = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &relay), noErr);
    CFRelease (tapOnly);
    CFRelease (description);
    // Two channels from the line-in and two from the tap; the output is the headphones' two.
    EXPECT_EQ (channels (relay, kAudioObjectPropertyScopeInput), 4u);
    EXPECT_EQ (channels (relay, kAudioObjectPropertyScopeOutput), 2u);

    // The right channel carries the negated noise, so swapped channels would not match the
    // reference and a mix of both would cancel out.
    const auto reference = noise (kRate, 11);
    std::vector<float> interleaved;
    for (size_t i = 0; i < reference.size(); ++i)
        interleaved.insert (interleaved.end(), { reference[i], -reference[i] });

    casim::setRealTimeCheck (true);
    // Two sizes show that the delay follows the quantum. A fixed delay could pass at one of them
    // but not at both.
    for (const unsigned quantum : { 512u, 1024u })
    {
        SCOPED_TRACE ("quantum " + std::to_string (quantum));
        expectEverySample ([&] {
            Round r;
            auto player = playerInto ("test-line-in", "input_FL", "input_FR");
            // Done once the player runs, as its own cycles are what show that the new quantum has
            // taken effect.
            EXPECT_TRUE (forceQuantum (quantum, player.get())) << "the graph did not take the quantum";
            // Copies input to output, which makes the proc the relay, and keeps the second input
            // buffer, the tap.
            Recorder relayed (kRate * 2 * 10, true, true);
            {
                RunningProc running (relay, Recorder::proc, &relayed);
                EXPECT_TRUE (waitUntil ([&] { return relayed.cycles.load() > 8; })) << "the relay's proc did not run";
                EXPECT_EQ (relayed.frames.load(), quantum) << "the HAL's buffer is the graph's quantum";
                const auto before = player->graphLosses();
                player->start (interleaved);
                EXPECT_TRUE (waitUntil ([&] { return player->finished(); })) << "the player did not play its part";
                const auto then = relayed.written.load();
                // Waits for 48000 more samples, half a second of stereo, so the tail can also pass
                // through the headphones and back through the tap.
                EXPECT_TRUE (waitUntil ([&] { return relayed.written.load() >= std::min (then + kRate, relayed.storage.size()); }));
                r.graphLosses = player->graphLosses() - before;
            }
            std::vector<float> left, heard;
            for (size_t i = 0; i < relayed.written.load(); i += 2)
            {
                // Both buffers were recorded at the same offsets, so equal indices in these two
                // vectors mean the same moment.
                left.push_back (relayed.storage[i]);
                heard.push_back (relayed.second[i]);
            }
            // The line-in brought every sample the player played, and the headphones played each
            // of them one quantum later (the monitor's link closes a loop, so the tap reads what
            // the headphones took in the cycle before).
            const auto read = exactlyAt (left, reference), back = exactlyAt (heard, reference);
            // Both positions count frames. At quantum 512, noise read at 3000 must be heard at
            // 3512. The npos checks come first, because a difference with npos would mean nothing.
            r.exact = read != std::string::npos && back != std::string::npos && back - read == quantum;
            r.what = read == std::string::npos   ? "the relay did not read every sample the player played"
                     : back == std::string::npos ? "the headphones did not play every sample the relay read"
                                                 : "the relay's output came " + std::to_string (back - read) + " frames after its input";
            return r;
        });
    }
    // Lets the graph choose its quantum again.
    forceQuantum (0);
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u);
    }
    EXPECT_EQ (AudioHardwareDestroyAggregateDevice (relay), noErr);
    EXPECT_EQ (AudioHardwareDestroyProcessTap (tap), noErr);
}

TEST_F (PipeWireBackendTest, VolumeAndMuteAreTheNodesBothWays)
{
    const auto headphones = device ("test-headphones");
    ListenerLog log;
    // Element 2 is the second channel, the right one; element 0 is the main control for the whole
    // scope.
    auto volumeAddress = address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2);
    ASSERT_EQ (AudioObjectAddPropertyListener (headphones, &volumeAddress, ListenerLog::proc, &log), noErr);

    // Fetches a fresh dump at each call, so polling it sees the node's present state.
    auto nodeProps = [&] {
        std::string dump;
        session->run ({ "pw-dump", "test-headphones" }, &dump);
        return dump;
    };
    // Ours to PipeWire: the scalar is the cube root of PipeWire's linear volume.
    ASSERT_EQ (set (headphones, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0), Float32 (0.5f)), noErr);
    // A scalar of 0.5 becomes 0.5 * 0.5 * 0.5 = 0.125 on the node.
    EXPECT_TRUE (waitUntil ([&] { return nodeProps().find ("0.125") != std::string::npos; })) << "the node's volume 0.125";
    ASSERT_EQ (set (headphones, address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0), UInt32 (1)), noErr);
    EXPECT_TRUE (waitUntil ([&] {
        const auto d = nodeProps();
        return d.find ("\"mute\": true") != std::string::npos;
    })) << "the node muted";
    UInt32 muted = 0;
    EXPECT_EQ (get (headphones, address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0), muted), noErr);
    EXPECT_EQ (muted, 1u);

    // PipeWire's to ours: the right channel alone, then unmuted.
    ASSERT_EQ (session->run ({ "pw-cli", "set-param", "test-headphones", "Props", "{ channelVolumes = [ 0.125, 0.216 ], mute = false }" }), 0);
    Float32 right = 0, main = 0;
    EXPECT_TRUE (waitUntil ([&] {
        get (headphones, volumeAddress, right);
        // Compared with a tolerance, since a cube root in floating point seldom gives exactly 0.6.
        return std::abs (right - 0.6f) < 1e-4f;
    })) << "the right channel's volume 0.6";
    EXPECT_EQ (get (headphones, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0), main), noErr);
    EXPECT_NEAR (main, 0.6f, 1e-4f) << "the main element reads the loudest channel";
    EXPECT_TRUE (waitUntil ([&] {
        get (headphones, address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0), muted);
        return muted == 0;
    })) << "the mute set back through the node";
    ASSERT_TRUE (casim::waitForNotifications()) << "the listeners' calls";
    EXPECT_GE (log.countOf (kAudioDevicePropertyVolumeScalar), 1u);

    // What the hardware has not: a channel past the last, a value that is no number.
    EXPECT_EQ (set (headphones, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 3), Float32 (0.5f)),
               kAudioHardwareUnknownPropertyError);
    // Any error will do here; what matters is that a NaN is refused and does not reach the node.
    EXPECT_NE (set (headphones, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0), Float32 (NAN)), noErr);
    // The nominal rate is fixed at the graph's 48000: another rate is refused, while setting the
    // present one again succeeds.
    EXPECT_EQ (set (headphones, address (kAudioDevicePropertyNominalSampleRate), Float64 (44100.0)), kAudioDeviceUnsupportedFormatError);
    EXPECT_EQ (set (headphones, address (kAudioDevicePropertyNominalSampleRate), Float64 (48000.0)), noErr);
    AudioObjectRemovePropertyListener (headphones, &volumeAddress, ListenerLog::proc, &log);
}

TEST_F (PipeWireBackendTest, AUsbDeviceOfTheMakerIsOneDeviceWhoseDirectionsAreItsTwoNodes)
{
    auto nodeProps = [&] (const char* node) {
        std::string dump;
        session->run ({ "pw-dump", node }, &dump);
        return dump;
    };
    const auto headset = device (kHeadsetUID);
    ASSERT_NE (headset, 0u);
    // A node that belongs to the combined device must not be found under its own name as well, or
    // the same hardware would be listed twice.
    EXPECT_EQ (casim::deviceForUID ("test-headset"), 0u) << "its nodes are no devices of their own";
    EXPECT_EQ (casim::deviceForUID ("test-headset-mic"), 0u);

    // Each scope's volume is its own node's.
    ASSERT_EQ (set (headset, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput, 0), Float32 (0.5f)), noErr);
    EXPECT_TRUE (waitUntil ([&] { return nodeProps ("test-headset-mic").find ("0.125") != std::string::npos; }));
    ASSERT_EQ (set (headset, address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0), UInt32 (1)), noErr);
    EXPECT_TRUE (waitUntil ([&] { return nodeProps ("test-headset").find ("\"mute\": true") != std::string::npos; }));
    // Checked after the wait above, when the mute is known to have reached the output node.
    // Checked earlier, it would pass without proving anything.
    EXPECT_EQ (nodeProps ("test-headset-mic").find ("\"mute\": true"), std::string::npos);
    // The same path in the other direction: 0.216 set on the microphone's node reads as 0.6 on
    // element 1, the one input channel.
    ASSERT_EQ (session->run ({ "pw-cli", "set-param", "test-headset-mic", "Props", "{ channelVolumes = [ 0.216 ] }" }), 0);
    Float32 input = 0;
    EXPECT_TRUE (waitUntil ([&] {
        get (headset, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeInput, 1), input);
        return std::abs (input - 0.6f) < 1e-4f;
    }));

    // A default chosen here names the node of that direction to the session manager.
    auto defaultInput = address (kAudioHardwarePropertyDefaultInputDevice);
    // The HAL is given a device id, but the metadata holds a node name, so the backend has to pick
    // the node that serves this direction.
    ASSERT_EQ (set (kAudioObjectSystemObject, defaultInput, headset), noErr);
    EXPECT_TRUE (waitUntil ([&] {
        std::string out;
        session->run ({ "pw-metadata", "-n", "default", "0", "default.configured.audio.source" }, &out);
        return out.find ("test-headset-mic") != std::string::npos;
    }));
}

TEST_F (PipeWireBackendTest, AUsbNodeWithMalformedIdsOrSerialKeepsItsNodeNameAndIsLogged)
{
    char vendor[8];
    // Lower-case hex with a 0x prefix, six characters and a terminator, in the form the node
    // properties below use.
    std::snprintf (vendor, sizeof (vendor), "0x%04x", (unsigned) (OLVEX_USB_VENDOR_ID));
    struct Case
    {
        const char* node;
        std::string props;
        const char* logged; // null: nothing
    };
    const std::string maker = std::string ("device.bus=usb device.vendor.id=") + vendor;
    // The first two rows carry the expected vendor id and one bad value each: a product id with a
    // letter that is no hex digit, and a serial with a colon and a comma. The last has another
    // vendor and well-formed ids, and expects no message.
    const Case table[] = {
        { "test-bad-product", maker + " device.product.id=0x1g device.serial=OLVEX_OLVEX_Mic_M1B", "device.product.id \"0x1g\"" },
        { "test-bad-serial", maker + " device.product.id=0x0001 device.serial=\"OLVEX_OLVEX_Mic_M1B:9,9\"", "device.serial \"OLVEX_OLVEX_Mic_M1B:9,9\"" },
        { "test-other-maker", "device.bus=usb device.vendor.id=0x046d device.product.id=0x0a44 device.serial=Other_Headset_1234", nullptr },
    };
    // Capturing starts before the nodes are made, because the messages are written while the
    // backend takes them in.
    testing::internal::CaptureStderr();
    for (const auto& c : table)
        ASSERT_EQ (session->run ({ "pw-cli", "create-node", "adapter",
                                   std::string ("{ factory.name=support.null-audio-sink node.name=") + c.node
                                       + " media.class=Audio/Sink audio.position=[FL FR] object.linger=true " + c.props + " }" }),
                   0);
    // Kept in a variable so the captured text is fetched before a failure is reported; otherwise
    // the report could end up in the capture.
    const bool appeared = waitUntil ([&] {
        for (const auto& c : table)
            if (casim::deviceForUID (c.node) == 0)
                return false;
        return true;
    });
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE (appeared) << "the nodes did not appear under their node names";
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.node);
        // The common start of the message. A row that logs nothing is checked for this prefix
        // alone, so a complaint about either property would fail it.
        const auto line = std::string ("PipeWire: node \"") + c.node + "\" of a USB device has a malformed ";
        if (c.logged != nullptr)
            EXPECT_NE (log.find (line + c.logged), std::string::npos) << log;
        else
            EXPECT_EQ (log.find (line), std::string::npos) << log;
    }
}

TEST_F (PipeWireBackendTest, DefaultDevicesAreTheSessionManagersBothWays)
{
    ListenerLog log;
    auto defaultInput = address (kAudioHardwarePropertyDefaultInputDevice);
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &defaultInput, ListenerLog::proc, &log), noErr);
    // Reads default.audio.source, the source in effect, and not the configured one, so it shows
    // that the session manager acted on the choice.
    auto configured = [&] {
        std::string out;
        session->run ({ "pw-metadata", "-n", "default", "0", "default.audio.source" }, &out);
        return out;
    };

    // Chosen here: the session manager takes it as the user's choice.
    ASSERT_EQ (set (kAudioObjectSystemObject, defaultInput, device ("test-line-in")), noErr);
    EXPECT_TRUE (waitUntil ([&] { return configured().find ("test-line-in") != std::string::npos; })) << "the session manager's default source";
    EXPECT_EQ (defaultDevice (kAudioHardwarePropertyDefaultInputDevice), device ("test-line-in"));

    // Chosen elsewhere: the HAL follows and tells.
    ASSERT_EQ (session->run ({ "pw-metadata", "-n", "default", "0", "default.configured.audio.source", "{\"name\":\"test-usb-mic\"}",
                               "Spa:String:JSON" }),
               0);
    EXPECT_TRUE (waitUntil ([&] { return defaultDevice (kAudioHardwarePropertyDefaultInputDevice) == device (kUsbMicUID); }))
        << "the default input chosen elsewhere";
    ASSERT_TRUE (casim::waitForNotifications()) << "the listeners' calls";
    // One change was made here and one elsewhere, and both must have been announced.
    EXPECT_GE (log.countOf (kAudioHardwarePropertyDefaultInputDevice), 2u);
    AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &defaultInput, ListenerLog::proc, &log);
}

TEST_F (PipeWireBackendTest, ADefaultChosenElsewhereIsPublishedWhileTheGraphKeepsChanging)
{
    // A volume dragged on and on changes the headphones node every few milliseconds.
    const auto headphones = device ("test-headphones");
    std::atomic<bool> dragging { true };
    // Alternates between 0.5 and 0.6, so each step is a real change and keeps new updates coming
    // from the daemon.
    std::thread drag ([&] {
        for (int step = 0; dragging.load(); ++step)
        {
            set (headphones, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0), Float32 (step % 2 == 0 ? 0.5f : 0.6f));
            ::poll (nullptr, 0, 3); // the drag's pace
        }
    });
    ASSERT_EQ (session->run ({ "pw-metadata", "-n", "default", "0", "default.configured.audio.source", "{\"name\":\"test-line-in\"}",
                               "Spa:String:JSON" }),
               0);
    // This would time out if the backend put off publishing until the graph fell quiet, since the
    // drag leaves it no pause.
    EXPECT_TRUE (waitUntil ([&] { return defaultDevice (kAudioHardwarePropertyDefaultInputDevice) == device ("test-line-in"); }))
        << "waited for the default input chosen elsewhere while the volume kept changing";
    // The flag ends the loop, and the join has to follow before the locals the thread refers to go
    // out of scope.
    dragging = false;
    drag.join();
}

TEST_F (PipeWireBackendTest, TheBackendIsChosenAtStart)
{
    struct Case
    {
        const char* forced; // OLVEX_AUDIO_BACKEND, null: unset
        bool daemon;
        casim::AudioBackend expected;
    };
    // The last row is the telling one: asking for PipeWire with no daemon there falls back to the
    // simulation instead of failing.
    const Case table[] = {
        { nullptr, true, casim::AudioBackend::PipeWire },
        { "simulation", true, casim::AudioBackend::Simulation },
        { "pipewire", true, casim::AudioBackend::PipeWire },
        { nullptr, false, casim::AudioBackend::Simulation },
        { "pipewire", false, casim::AudioBackend::Simulation },
    };
    // Copied into a string, because the setenv calls below may invalidate the pointer getenv
    // returns. The value is put back after the loop.
    const std::string runtime = std::getenv ("PIPEWIRE_RUNTIME_DIR");
    // A directory that exists but holds no daemon's socket, so a connection attempt finds nobody.
    const auto empty = session->folder() + "/nobody-home";
    std::filesystem::create_directories (empty);
    for (const auto& c : table)
    {
        SCOPED_TRACE (std::string (c.forced != nullptr ? c.forced : "(unset)") + (c.daemon ? " with a daemon" : " without"));
        // Clears the backend of the row before, so that each start makes its choice anew from the
        // environment.
        casim::reset();
        if (c.forced != nullptr)
            ::setenv ("OLVEX_AUDIO_BACKEND", c.forced, 1);
        else
            ::unsetenv ("OLVEX_AUDIO_BACKEND");
        ::setenv ("PIPEWIRE_RUNTIME_DIR", c.daemon ? runtime.c_str() : empty.c_str(), 1);
        EXPECT_EQ (casim::pipeWireAnswers(), c.daemon);
        EXPECT_EQ (casim::startAudioBackend(), c.expected);
        EXPECT_EQ (casim::audioBackend(), c.expected);
        EXPECT_EQ (casim::ioMode(), casim::IOMode::RealTime);
        // A second sign of the choice, apart from what the backend reports: this device comes from
        // the session, so it exists just under PipeWire.
        EXPECT_EQ (casim::deviceForUID ("test-headphones") != 0, c.expected == casim::AudioBackend::PipeWire);
    }
    ::unsetenv ("OLVEX_AUDIO_BACKEND");
    ::setenv ("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
}

} // namespace

namespace
{
// The level a recording's tone is judged by: a quantum lost under load in every window takes none
// of it, and a quiet tone's slow zero crossings are not taken for losses.
TEST (HeardToneLevel, LostQuantaTakeNoLevelAndAQuietTonesCrossingsAreNoLoss)
{
    struct Case
    {
        float amplitude;
        size_t lostEvery; // frames between lost quanta of 1024, 0 for none
    };
    // A loud and a quiet tone, each whole and with losses, so that a threshold fitted to one level
    // fails at the other.
    for (const auto& c : { Case { 0.5f, 0 }, Case { 0.5f, 9600 }, Case { 0.03125f, 0 }, Case { 0.03125f, 9600 } })
    {
        auto tone = pipewire_test::stereoTestTone (1000.0, 1.5);
        for (size_t frame = 0; frame < tone.size() / 2; ++frame)
            for (size_t channel = 0; channel < 2; ++channel)
            {
                auto& s = tone[frame * 2 + channel];
                // Scales from the generator's level, taken as 0.5: the quiet cases multiply by
                // 0.03125 / 0.5 = 0.0625.
                s *= c.amplitude / 0.5f;
                // With 9600, frames 0 to 1023 are silenced, then 9600 to 10623, and so on, in both
                // channels alike.
                if (c.lostEvery > 0 && frame % c.lostEvery < 1024)
                    s = 0.0f;
            }
        // The second argument scales with the tone, 0.125 for the loud one and about 0.0078 for
        // the quiet one.
        const auto heard = pipewire_test::measureStereoTone (tone, c.amplitude / 4);
        ASSERT_TRUE (heard.heard) << c.amplitude;
        // A sine's RMS is its amplitude over the square root of 2, about 0.354 for 0.5, and 1
        // percent of the amplitude is allowed. Averaging the silence in would scale it by the
        // square root of 8576 / 9600, to about 0.334, and fail.
        EXPECT_NEAR (heard.loudestRms, c.amplitude / std::sqrt (2.0), c.amplitude * 0.01)
            << "at " << c.amplitude << (c.lostEvery > 0 ? ", a quantum lost in every window" : "");
    }
}
} // namespace
