// The PipeWire backend against a private PipeWire session: devices and their properties, sound in
// and out of null devices, aggregates and taps, volume and mute, defaults, devices that go.
// Real sound runs in real time here: waits are bounded and follow the audio, not a clock of ours.
#include "../HalTestSupport.h"
#include "PipeWireSession.h"

#include <CoreAudio/CATapDescription.h>
#include <CoreAudioSim/AudioBackend.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <random>

using namespace hal_test;
using pipewire_test::Session;
using pipewire_test::readFloatWav;
using pipewire_test::waitUntil;

namespace
{
constexpr unsigned kRate = 48000;

/** Records the first input buffer of every cycle (interleaved) into preallocated storage, and the
    second when asked; with copy set, also copies the first to the first output buffer. Real-time
    safe. */
struct Recorder
{
    explicit Recorder (size_t samples, bool copyThrough = false, bool keepSecond = false)
        : storage (samples, 0.0f), second (keepSecond ? samples : 0, 0.0f), copy (copyThrough)
    {
    }

    static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*, AudioBufferList* output,
                          const AudioTimeStamp*, void* client)
    {
        auto& self = *static_cast<Recorder*> (client);
        self.cycles.fetch_add (1);
        if (input == nullptr || input->mNumberBuffers == 0 || input->mBuffers[0].mData == nullptr)
            return noErr;
        const auto& in = input->mBuffers[0];
        const auto* samples = static_cast<const float*> (in.mData);
        const size_t count = in.mDataByteSize / sizeof (float);
        const size_t at = self.written.load (std::memory_order_relaxed);
        const size_t n = std::min (count, self.storage.size() - at);
        std::copy (samples, samples + n, self.storage.begin() + (std::ptrdiff_t) at);
        if (input->mNumberBuffers > 1 && input->mBuffers[1].mData != nullptr && ! self.second.empty())
        {
            const auto* more = static_cast<const float*> (input->mBuffers[1].mData);
            std::copy (more, more + std::min<size_t> (n, input->mBuffers[1].mDataByteSize / sizeof (float)),
                       self.second.begin() + (std::ptrdiff_t) at);
        }
        self.written.store (at + n, std::memory_order_release);
        if (self.copy && output != nullptr && output->mNumberBuffers > 0 && output->mBuffers[0].mData != nullptr)
            std::memcpy (output->mBuffers[0].mData, in.mData, std::min (in.mDataByteSize, output->mBuffers[0].mDataByteSize));
        return noErr;
    }

    std::vector<float> storage;
    std::vector<float> second; // the second input buffer (a tap), when kept, on the same timeline
    const bool copy;
    std::atomic<size_t> written { 0 };
    std::atomic<uint64_t> cycles { 0 };
};

/** Repeatable noise: each sample is unlike its neighbours, so a match can only be at one offset. */
std::vector<float> noise (size_t samples, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> level (-0.5f, 0.5f);
    std::vector<float> v (samples);
    for (auto& s : v)
        s = level (generator);
    return v;
}

/** How the reference came back: in runs of samples equal to it, in order. A run ends where
    sound was lost on the way (a quantum the daemon or a tool was late for under load), and the next
    begins where the reference goes on. Wrong values, other channels or reordered blocks leave the
    reference unmatched. */
struct Match
{
    size_t matched = 0; // reference samples found exactly
    size_t runs = 0;    // stretches they came in
};

Match matchRuns (const std::vector<float>& recorded, const std::vector<float>& reference)
{
    constexpr size_t kKey = 32;      // samples that must agree to start a run
    constexpr size_t kWindow = 48000; // how far ahead a run may go on after a loss
    Match m;
    size_t r = 0, p = 0;
    while (r + kKey <= reference.size())
    {
        size_t found = SIZE_MAX;
        const size_t limit = m.runs == 0 ? recorded.size() : std::min (recorded.size(), p + kWindow);
        for (size_t q = p; q + kKey <= limit; ++q)
            if (std::equal (reference.begin() + (std::ptrdiff_t) r, reference.begin() + (std::ptrdiff_t) (r + kKey), recorded.begin() + (std::ptrdiff_t) q))
            {
                found = q;
                break;
            }
        if (found == SIZE_MAX)
        {
            r += 64; // this part was lost: look for the reference further on
            continue;
        }
        size_t n = 0;
        while (r + n < reference.size() && found + n < recorded.size() && recorded[found + n] == reference[r + n])
            ++n;
        m.matched += n;
        ++m.runs;
        r += n;
        p = found + n;
    }
    return m;
}

/** Most of the reference came back exactly, with a few losses on the way at most (the tools and the
    daemon lose a quantum now and then on a loaded machine). */
void expectCameBack (const Match& m, size_t referenceSize)
{
    EXPECT_GE (m.matched, referenceSize * 3 / 4) << "came back in " << m.runs << " runs";
    EXPECT_GE (m.runs, 1u);
    EXPECT_LE (m.runs, 24u) << "sound was lost too often";
}

AudioObjectID device (const std::string& uid)
{
    AudioObjectID id = 0;
    EXPECT_EQ (translate (uid, id), noErr);
    return id;
}

UInt32 channels (AudioObjectID device, AudioObjectPropertyScope scope)
{
    auto a = address (kAudioDevicePropertyStreamConfiguration, scope);
    UInt32 size = 0;
    if (AudioObjectGetPropertyDataSize (device, &a, 0, nullptr, &size) != noErr)
        return 0;
    std::vector<uint8_t> storage (size);
    auto* list = reinterpret_cast<AudioBufferList*> (storage.data());
    if (AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, list) != noErr)
        return 0;
    UInt32 n = 0;
    for (UInt32 b = 0; b < list->mNumberBuffers; ++b)
        n += list->mBuffers[b].mNumberChannels;
    return n;
}

AudioObjectID defaultDevice (AudioObjectPropertySelector which)
{
    AudioObjectID id = 0;
    get (kAudioObjectSystemObject, address (which), id);
    return id;
}

/** A started IO proc, stopped and destroyed at the end of the scope. */
struct RunningProc
{
    RunningProc (AudioObjectID d, AudioDeviceIOProc proc, void* client) : device (d)
    {
        EXPECT_EQ (AudioDeviceCreateIOProcID (device, proc, client, &id), noErr);
        EXPECT_EQ (AudioDeviceStart (device, id), noErr);
    }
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
        if (const auto why = Session::skipReason (Session::Guest::theBackend); ! why.empty())
            GTEST_SKIP() << why;
        casim::reset();
        session = std::make_unique<Session>();
        ASSERT_TRUE (session->ready()) << "the private PipeWire session did not start: " << session->problem();
        std::string error;
        ASSERT_TRUE (casim::startPipeWireBackend (&error)) << error;
        ASSERT_EQ (casim::audioBackend(), casim::AudioBackend::PipeWire);
        // The session manager gives the null devices their ports a moment after they appear.
        ASSERT_TRUE (waitUntil ([] {
            return casim::deviceForUID ("test-headphones") != 0 && casim::deviceForUID ("test-usb-mic") != 0
                && casim::deviceForUID ("test-line-in") != 0;
        })) << "the null devices as devices";
        ASSERT_TRUE (casim::waitForPipeWireSync()) << "the daemon's answer, published";
    }

    void TearDown() override
    {
        casim::reset();
        session.reset();
    }

    std::string file (const std::string& name) const { return session->folder() + "/" + name; }

    /** pw-cat playing a stereo file into a node, until the end of the scope. A virtual source is no
        target the session manager links a player to: its input ports are linked by hand. */
    struct Player
    {
        Player (const Session& s, const std::string& path, const std::string& target, bool virtualSource = false)
            : pid (s.spawn ({ "pw-cat", "--playback", "--target", virtualSource ? "0" : target, "-P", "{ node.name=olvex-test-player }",
                              "--channels", "2", path }))
        {
            if (! virtualSource)
                return;
            for (const char* channel : { "FL", "FR" })
            {
                EXPECT_TRUE (waitUntil ([&] {
                    return s.run ({ "pw-link", std::string ("olvex-test-player:output_") + channel, target + ":input_" + channel }) == 0;
                })) << std::string ("the player's ") + channel + " linked to " + target;
            }
        }
        ~Player()
        {
            if (! done)
                Session::end (pid);
        }
        /** pw-cat played the whole file and ended. */
        bool finish()
        {
            done = Session::ended (pid, 15000);
            return done;
        }
        pid_t pid;
        bool done = false;
    };

    std::unique_ptr<Session> session;
};

TEST_F (PipeWireBackendTest, AudioNodesAreDevicesWithTheirProperties)
{
    struct Expected
    {
        const char* uid;
        const char* name;
        const char* manufacturer;
        const char* modelUID;
        UInt32 transport;
        UInt32 inputs, outputs;
    };
    const Expected table[] = {
        { "test-headphones", "Headphones", "", "test-headphones", kAudioDeviceTransportTypeVirtual, 0, 2 },
        { "test-usb-mic", "USB Mic", "Test Maker", "Test Mic:2FE3:0001", kAudioDeviceTransportTypeUSB, 1, 0 },
        { "test-line-in", "Line In", "", "test-line-in", kAudioDeviceTransportTypeVirtual, 2, 0 },
    };
    const auto listed = deviceList();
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
    EXPECT_EQ (defaultDevice (kAudioHardwarePropertyDefaultInputDevice), device ("test-usb-mic"));
}

TEST_F (PipeWireBackendTest, ANodeThatComesAndGoesIsAnnouncedAndItsRunningIOEnds)
{
    ListenerLog systemLog, deviceLog;
    auto devicesAddress = address (kAudioHardwarePropertyDevices);
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &devicesAddress, ListenerLog::proc, &systemLog), noErr);

    ASSERT_EQ (session->run ({ "pw-cli", "create-node", "adapter",
                               "{ factory.name=support.null-audio-sink node.name=test-extra node.description=Extra "
                               "media.class=Audio/Sink audio.position=[FL FR] object.linger=true }" }),
               0);
    ASSERT_TRUE (waitUntil ([] { return casim::deviceForUID ("test-extra") != 0; })) << "the new node as a device";
    ASSERT_TRUE (casim::waitForPipeWireSync()) << "the daemon's answer, published";
    const auto extra = device ("test-extra");
    EXPECT_EQ (channels (extra, kAudioObjectPropertyScopeOutput), 2u);
    ASSERT_TRUE (casim::waitForNotifications()) << "the listeners' calls";
    EXPECT_GE (systemLog.countOf (kAudioHardwarePropertyDevices), 1u);

    auto aliveAddress = address (kAudioDevicePropertyDeviceIsAlive);
    ASSERT_EQ (AudioObjectAddPropertyListener (extra, &aliveAddress, ListenerLog::proc, &deviceLog), noErr);
    Recorder tone (kRate);
    {
        RunningProc running (extra, Recorder::proc, &tone);
        ASSERT_TRUE (waitUntil ([&] { return tone.cycles.load() > 4; })) << "the proc's first cycles";
        std::string nodes;
        session->run ({ "pw-cli", "ls", "Node" }, &nodes);
        EXPECT_NE (nodes.find ("OLVEX App"), std::string::npos) << "a playback stream runs to the node";

        ASSERT_EQ (session->run ({ "pw-cli", "destroy", "test-extra" }), 0);
        ASSERT_TRUE (waitUntil ([&] { return deviceLog.countOf (kAudioDevicePropertyDeviceIsAlive) == 1; })) << "the device's death announced";
        ASSERT_TRUE (casim::waitForNotifications()) << "the listeners' calls";
        EXPECT_EQ (casim::deviceForUID ("test-extra"), 0u);
        EXPECT_EQ (getUInt32 (extra, kAudioDevicePropertyDeviceIsAlive), 0u);
        EXPECT_GE (systemLog.countOf (kAudioHardwarePropertyDevices), 2u);
        const auto cycles = tone.cycles.load();
        ASSERT_TRUE (casim::waitForPipeWireSync()) << "the daemon's answer, published";
        EXPECT_EQ (tone.cycles.load(), cycles) << "the proc runs no more";
    }
    std::string nodes;
    session->run ({ "pw-cli", "ls", "Node" }, &nodes);
    EXPECT_EQ (nodes.find ("OLVEX App"), std::string::npos) << "the stream went with the device";
    AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &devicesAddress, ListenerLog::proc, &systemLog);
}

TEST_F (PipeWireBackendTest, AToneIntoASinkComesBackThroughATap)
{
    const auto reference = noise (kRate / 2, 7); // mono: pw-cat puts it on both channels
    std::vector<float> stereo (kRate, 0.0f); // half a second of silence: the graph settles as pw-cat joins
    for (auto s : reference)
        stereo.insert (stereo.end(), { s, s });
    stereo.resize (stereo.size() + 2 * 4096); // pw-cat may drop the last part of a quantum
    ASSERT_TRUE (pipewire_test::writeFloatWav (file ("tone.wav"), stereo, 2, kRate));

    CATapDescription description ({}, CFSTR ("test-headphones"), 0);
    description.setPrivateTap (true);
    AudioObjectID tap = 0;
    ASSERT_EQ (AudioHardwareCreateProcessTap (&description, &tap), noErr);
    auto dict = tapAggregateDescription (CFSTR ("loopback"), description.UUIDString());
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (dict, &aggregate), noErr);
    CFRelease (dict);

    casim::setRealTimeCheck (true);
    Recorder heard (kRate * 2 * 10);
    {
        RunningProc running (aggregate, Recorder::proc, &heard);
        ASSERT_TRUE (waitUntil ([&] { return heard.cycles.load() > 8; })) << "the aggregate's first cycles";
        Player player (*session, file ("tone.wav"), "test-headphones");
        ASSERT_TRUE (player.finish()) << "the player did not finish";
        const auto then = heard.written.load();
        ASSERT_TRUE (waitUntil ([&] { return heard.written.load() >= std::min (then + kRate, heard.storage.size()); })) << "a second more of the tap";
    }
    std::vector<float> left;
    for (size_t i = 0; i < heard.written.load(); i += 2)
        left.push_back (heard.storage[i]);
    expectCameBack (matchRuns (left, reference), reference.size());
    if (casim::realTimeCheckAvailable())
    {
        EXPECT_EQ (casim::realTimeViolations(), 0u);
    }
    EXPECT_EQ (AudioHardwareDestroyAggregateDevice (aggregate), noErr);
    EXPECT_EQ (AudioHardwareDestroyProcessTap (tap), noErr);
}

TEST_F (PipeWireBackendTest, AnAggregateOfTwoDevicesCopiesASourceToASinkSampleAccurately)
{
    // The relay: the line-in's input copied to the headphones, with a tap of the headphones in the
    // same aggregate hearing what they played, on the relay's own timeline.
    CATapDescription tapDescription ({}, CFSTR ("test-headphones"), 0);
    AudioObjectID tap = 0;
    ASSERT_EQ (AudioHardwareCreateProcessTap (&tapDescription, &tap), noErr);
    auto devicesOnly = aggregateDescription ("relay", { "test-line-in", "test-headphones" }, "test-line-in");
    auto description = CFDictionaryCreateMutableCopy (kCFAllocatorDefault, 0, devicesOnly);
    CFRelease (devicesOnly);
    auto tapOnly = tapAggregateDescription (CFSTR ("unused"), tapDescription.UUIDString());
    CFDictionarySetValue (description, CFSTR (kAudioAggregateDeviceTapListKey), CFDictionaryGetValue (tapOnly, CFSTR (kAudioAggregateDeviceTapListKey)));
    AudioObjectID relay = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &relay), noErr);
    CFRelease (tapOnly);
    CFRelease (description);
    EXPECT_EQ (channels (relay, kAudioObjectPropertyScopeInput), 4u);
    EXPECT_EQ (channels (relay, kAudioObjectPropertyScopeOutput), 2u);

    const auto reference = noise (kRate, 11);
    std::vector<float> interleaved (kRate, 0.0f);
    for (size_t i = 0; i < reference.size(); ++i)
        interleaved.insert (interleaved.end(), { reference[i], -reference[i] });
    interleaved.resize (interleaved.size() + 2 * 4096);
    ASSERT_TRUE (pipewire_test::writeFloatWav (file ("line.wav"), interleaved, 2, kRate));

    casim::setRealTimeCheck (true);
    Recorder relayed (kRate * 2 * 10, true, true);
    {
        RunningProc running (relay, Recorder::proc, &relayed);
        ASSERT_TRUE (waitUntil ([&] { return relayed.cycles.load() > 8; })) << "the relay's first cycles";
        {
            Player player (*session, file ("line.wav"), "test-line-in", true);
            ASSERT_TRUE (player.finish()) << "the player did not finish";
        }
        const auto then = relayed.written.load();
        ASSERT_TRUE (waitUntil ([&] { return relayed.written.load() >= std::min (then + kRate, relayed.storage.size()); })) << "a second more of the relay";
    }
    const size_t n = relayed.written.load();
    const auto stats = casim::pipeWireStats();

    // The line-in brought the file (upstream losses aside) ...
    std::vector<float> left;
    for (size_t i = 0; i < n; i += 2)
        left.push_back (relayed.storage[i]);
    expectCameBack (matchRuns (left, reference), reference.size());

    // ... and what the relay read came back through the headphones unchanged, frame for frame, a
    // fixed number of frames later. A loaded machine may make the daemon drop a graph cycle for one
    // of the streams now and then (a quantum lost, or the delay shifted by one): so the comparison
    // goes in exact runs, as above, each an unbroken stretch at one delay.
    size_t first = 0, last = n;
    while (first < n && relayed.storage[first] == 0.0f)
        ++first;
    while (last > first && relayed.storage[last - 1] == 0.0f)
        --last;
    ASSERT_LT (first + 64, last) << "nothing reached the line-in";
    const std::vector<float> read (relayed.storage.begin() + (std::ptrdiff_t) first, relayed.storage.begin() + (std::ptrdiff_t) last);
    const std::vector<float> heard (relayed.second.begin(), relayed.second.begin() + (std::ptrdiff_t) n);
    const auto back = matchRuns (heard, read);
    SCOPED_TRACE (std::to_string (stats.realignments) + " re-alignments");
    expectCameBack (back, read.size());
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
    auto volumeAddress = address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2);
    ASSERT_EQ (AudioObjectAddPropertyListener (headphones, &volumeAddress, ListenerLog::proc, &log), noErr);

    auto nodeProps = [&] {
        std::string dump;
        session->run ({ "pw-dump", "test-headphones" }, &dump);
        return dump;
    };
    // Ours to PipeWire: the scalar is the cube root of PipeWire's linear volume.
    ASSERT_EQ (set (headphones, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0), Float32 (0.5f)), noErr);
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
    EXPECT_NE (set (headphones, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 0), Float32 (NAN)), noErr);
    EXPECT_EQ (set (headphones, address (kAudioDevicePropertyNominalSampleRate), Float64 (44100.0)), kAudioDeviceUnsupportedFormatError);
    EXPECT_EQ (set (headphones, address (kAudioDevicePropertyNominalSampleRate), Float64 (48000.0)), noErr);
    AudioObjectRemovePropertyListener (headphones, &volumeAddress, ListenerLog::proc, &log);
}

TEST_F (PipeWireBackendTest, DefaultDevicesAreTheSessionManagersBothWays)
{
    ListenerLog log;
    auto defaultInput = address (kAudioHardwarePropertyDefaultInputDevice);
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &defaultInput, ListenerLog::proc, &log), noErr);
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
    EXPECT_TRUE (waitUntil ([&] { return defaultDevice (kAudioHardwarePropertyDefaultInputDevice) == device ("test-usb-mic"); }))
        << "the default input chosen elsewhere";
    ASSERT_TRUE (casim::waitForNotifications()) << "the listeners' calls";
    EXPECT_GE (log.countOf (kAudioHardwarePropertyDefaultInputDevice), 2u);
    AudioObjectRemovePropertyListener (kAudioObjectSystemObject, &defaultInput, ListenerLog::proc, &log);
}

TEST_F (PipeWireBackendTest, TheBackendIsChosenAtStart)
{
    struct Case
    {
        const char* forced; // OLVEX_AUDIO_BACKEND, null: unset
        bool daemon;
        casim::AudioBackend expected;
    };
    const Case table[] = {
        { nullptr, true, casim::AudioBackend::PipeWire },
        { "simulation", true, casim::AudioBackend::Simulation },
        { "pipewire", true, casim::AudioBackend::PipeWire },
        { nullptr, false, casim::AudioBackend::Simulation },
        { "pipewire", false, casim::AudioBackend::Simulation },
    };
    const std::string runtime = std::getenv ("PIPEWIRE_RUNTIME_DIR");
    const auto empty = file ("nobody-home");
    std::filesystem::create_directories (empty);
    for (const auto& c : table)
    {
        SCOPED_TRACE (std::string (c.forced != nullptr ? c.forced : "(unset)") + (c.daemon ? " with a daemon" : " without"));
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
        EXPECT_EQ (casim::deviceForUID ("test-headphones") != 0, c.expected == casim::AudioBackend::PipeWire);
    }
    ::unsetenv ("OLVEX_AUDIO_BACKEND");
    ::setenv ("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
}

} // namespace
