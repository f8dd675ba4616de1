// The simulated audio server with the test plug-in (TestPlugIn.cpp): loading, publication in the
// HAL, IO for this process and for simulated client processes, custom properties, clients, the
// real-time check, host storage, a service restart and cycles dropped after a stall.
#include "platform/coreaudio/HalTestSupport.h"

#include <CoreAudioSim/PlugInServer.h>
#include <os/log_capture.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace hal_test;

namespace
{
constexpr const char* kOut = "TestPlugIn_Out_UID";
constexpr const char* kIn = "TestPlugIn_In_UID";
constexpr Float64 kRate = 96000.0;
constexpr UInt32 kFrames = 512;

OSStatus setCustom (AudioObjectID device, AudioObjectPropertySelector selector, CFTypeRef value)
{
    return set (device, address (selector), value);
}

/** The value of a custom property (the caller releases it), or null. */
CFTypeRef getCustom (AudioObjectID device, AudioObjectPropertySelector selector, OSStatus* status = nullptr)
{
    CFTypeRef value = nullptr;
    const auto result = get (device, address (selector), value);
    if (status != nullptr)
        *status = result;
    return value;
}

std::vector<std::string> clientLog (AudioObjectID device)
{
    std::vector<std::string> lines;
    auto list = (CFArrayRef) getCustom (device, 'clnt');
    for (CFIndex i = 0; list != nullptr && i < CFArrayGetCount (list); ++i)
    {
        char text[256] = {};
        CFStringGetCString ((CFStringRef) CFArrayGetValueAtIndex (list, i), text, sizeof (text), kCFStringEncodingUTF8);
        lines.push_back (text);
    }
    if (list != nullptr)
        CFRelease (list);
    return lines;
}

int loadsValue (AudioObjectID device, const char* key)
{
    auto loads = (CFDictionaryRef) getCustom (device, 'load');
    int value = -1;
    auto k = CFStringCreateWithCString (kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    if (auto number = (CFNumberRef) CFDictionaryGetValue (loads, k))
        CFNumberGetValue (number, kCFNumberIntType, &value);
    CFRelease (k);
    CFRelease (loads);
    return value;
}

CFNumberRef number (int value)
{
    return CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &value);
}

/** An IO proc that records channel 0 of its input, or writes a sine to every output channel. */
struct Probe
{
    std::vector<float> input;
    std::vector<Float64> inputTimes;
    casim::Signal tone;

    static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp* inputTime, AudioBufferList* out,
                          const AudioTimeStamp* outputTime, void* client)
    {
        auto* self = static_cast<Probe*> (client);
        if (in->mNumberBuffers > 0 && self->input.size() + kFrames <= self->input.capacity())
        {
            self->inputTimes.push_back (inputTime->mSampleTime);
            const auto* data = static_cast<const float*> (in->mBuffers[0].mData);
            const auto width = in->mBuffers[0].mNumberChannels;
            for (UInt32 i = 0; i < in->mBuffers[0].mDataByteSize / (4 * width); ++i)
                self->input.push_back (data[i * width]);
        }
        for (UInt32 b = 0; b < out->mNumberBuffers; ++b)
        {
            auto* data = static_cast<float*> (out->mBuffers[b].mData);
            const auto width = out->mBuffers[b].mNumberChannels;
            for (UInt32 i = 0; i < out->mBuffers[b].mDataByteSize / (4 * width); ++i)
                for (UInt32 c = 0; c < width; ++c)
                    data[i * width + c] = self->tone.sampleAt (outputTime->mSampleTime + i, kRate);
        }
        return noErr;
    }
};

struct PlugInServerTest : HalTest
{
    void SetUp() override
    {
        HalTest::SetUp();
        std::string error;
        ASSERT_TRUE (casim::loadPlugIn (ASPL_TEST_PLUGIN_BUNDLE, &error)) << error;
        output = casim::deviceForUID (kOut);
        input = casim::deviceForUID (kIn);
        ASSERT_NE (output, 0u);
        ASSERT_NE (input, 0u);
    }

    AudioDeviceIOProcID startProc (AudioObjectID device, Probe& probe)
    {
        AudioDeviceIOProcID id = nullptr;
        EXPECT_EQ (AudioDeviceCreateIOProcID (device, Probe::proc, &probe, &id), noErr);
        EXPECT_EQ (AudioDeviceStart (device, id), noErr);
        return id;
    }

    AudioObjectID output = 0, input = 0;
};
} // namespace

TEST_F (PlugInServerTest, PublishesThePlugInsDevicesAsTheHALsOwn)
{
    const auto listed = deviceList();
    EXPECT_NE (std::find (listed.begin(), listed.end(), output), listed.end());
    EXPECT_NE (std::find (listed.begin(), listed.end(), input), listed.end());
    EXPECT_EQ (getString (output, kAudioObjectPropertyName), "Test Out");
    EXPECT_EQ (getString (output, kAudioObjectPropertyManufacturer), "Test Works");
    EXPECT_EQ (getUInt32 (output, kAudioDevicePropertyTransportType), (UInt32) kAudioDeviceTransportTypeVirtual);
    Float64 rate = 0;
    EXPECT_EQ (get (output, address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, kRate);

    auto config = address (kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeOutput);
    AudioBufferList list {};
    UInt32 size = sizeof (list);
    ASSERT_EQ (AudioObjectGetPropertyData (output, &config, 0, nullptr, &size, &list), noErr);
    EXPECT_EQ (list.mNumberBuffers, 1u);
    EXPECT_EQ (list.mBuffers[0].mNumberChannels, 2u);

    // Its volume and mute are the plug-in's controls: a write reaches the plug-in and reads back.
    auto volume = address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput);
    EXPECT_EQ (set (output, volume, 0.25f), noErr);
    Float32 scalar = 0;
    EXPECT_EQ (get (output, volume, scalar), noErr);
    EXPECT_EQ (scalar, 0.25f);
    EXPECT_EQ (set (output, address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput), UInt32 { 1 }), noErr);
    EXPECT_EQ (get (output, address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput), size), noErr);
    EXPECT_EQ (size, 1u);
    EXPECT_EQ (set (input, volume, 0.5f), kAudioHardwareUnknownPropertyError);

    // The rate is the plug-in's to keep.
    EXPECT_EQ (set (output, address (kAudioDevicePropertyNominalSampleRate), 48000.0), kAudioDeviceUnsupportedFormatError);
    EXPECT_EQ (get (output, address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, kRate);

    // The custom properties are listed with their value types.
    auto custom = address (kAudioObjectPropertyCustomPropertyInfoList);
    ASSERT_EQ (AudioObjectGetPropertyDataSize (output, &custom, 0, nullptr, &size), noErr);
    std::vector<AudioServerPlugInCustomPropertyInfo> infos (size / sizeof (AudioServerPlugInCustomPropertyInfo));
    ASSERT_EQ (AudioObjectGetPropertyData (output, &custom, 0, nullptr, &size, infos.data()), noErr);
    ASSERT_EQ (infos.size(), 7u);
    EXPECT_EQ (infos[0].mSelector, (UInt32) 'echo');
    EXPECT_EQ (infos[0].mPropertyDataType, (UInt32) kAudioServerPlugInCustomPropertyDataTypeCFPropertyList);
    EXPECT_EQ (infos[1].mSelector, (UInt32) 'name');
    EXPECT_EQ (infos[1].mPropertyDataType, (UInt32) kAudioServerPlugInCustomPropertyDataTypeCFString);
}

TEST_F (PlugInServerTest, ASineFromAClientReachesAnIOProcOnTheInputSampleExact)
{
    const auto sine = casim::Signal::sine (1000.0, 0.5f);
    auto player = casim::startClientProcess (4242, "com.example.player");
    ASSERT_TRUE (player->startIO (kOut, { sine }));

    Probe probe;
    probe.input.reserve (16 * kFrames);
    startProc (input, probe);
    casim::advanceFrames (12 * kFrames, kRate);
    ASSERT_EQ (probe.input.size(), 12u * kFrames);

    // The client wrote sample time t into the ring at slot t; the input reads slot t at sample time t.
    // The client's first cycle fell due at the first buffer boundary: everything from there on is its sine.
    for (size_t k = 0; k < probe.inputTimes.size(); ++k)
        EXPECT_EQ (probe.inputTimes[k], (Float64) (k * kFrames));
    for (size_t i = kFrames; i < probe.input.size(); ++i)
        ASSERT_EQ (probe.input[i], sine.sampleAt ((double) i, kRate)) << "at sample " << i;

    // A second client reading the input gets the same.
    auto listener = casim::startClientProcess (4343, "com.example.listener");
    ASSERT_TRUE (listener->startIO (kIn, {}, 4 * kFrames));
    casim::advanceFrames (4 * kFrames, kRate);
    const auto rec = listener->recording (kIn);
    ASSERT_EQ (rec.channels.size(), 2u);
    ASSERT_EQ (rec.channels[1].size(), 4u * kFrames);
    for (size_t i = 0; i < rec.channels[1].size(); ++i)
        ASSERT_EQ (rec.channels[1][i], sine.sampleAt (rec.startSampleTime + (double) i, kRate));
}

TEST_F (PlugInServerTest, WhatThisProcessPlaysReachesAClientOnTheInput)
{
    Probe tone;
    tone.tone = casim::Signal::sine (440.0, 0.25f);
    startProc (output, tone);
    auto listener = casim::startClientProcess (4343, "com.example.listener");
    ASSERT_TRUE (listener->startIO (kIn, {}, 8 * kFrames));
    casim::advanceFrames (9 * kFrames, kRate);

    const auto rec = listener->recording (kIn);
    ASSERT_EQ (rec.channels.size(), 2u);
    ASSERT_EQ (rec.channels[0].size(), 8u * kFrames);
    size_t heard = 0;
    for (size_t i = 0; i < rec.channels[0].size(); ++i)
    {
        const double t = rec.startSampleTime + (double) i;
        // The proc writes two buffers ahead of its first input: its first output lands at 2 B.
        const float expected = t >= 2 * kFrames ? tone.tone.sampleAt (t, kRate) : 0.0f;
        ASSERT_EQ (rec.channels[0][i], expected) << "at sample " << t;
        heard += expected != 0.0f ? 1 : 0;
    }
    EXPECT_GT (heard, 5u * kFrames);
}

TEST_F (PlugInServerTest, CustomPropertiesRoundTripAndAnnounceTheirEffects)
{
    auto dictionary = CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    auto seven = number (7);
    CFDictionarySetValue (dictionary, CFSTR ("mix"), seven);
    ASSERT_EQ (setCustom (output, 'echo', dictionary), noErr);
    CFDictionarySetValue (dictionary, CFSTR ("mix"), kCFBooleanTrue); // the plug-in got a copy of its own
    auto back = getCustom (output, 'echo');
    ASSERT_NE (back, nullptr);
    ASSERT_EQ (CFGetTypeID (back), CFDictionaryGetTypeID());
    EXPECT_TRUE (CFEqual (CFDictionaryGetValue ((CFDictionaryRef) back, CFSTR ("mix")), seven));
    CFRelease (back);
    CFRelease (seven);
    CFRelease (dictionary);

    // Values the server cannot hand over, and writes the plug-in does not take.
    OSStatus status = noErr;
    EXPECT_EQ (setCustom (output, 'echo', nullptr), kAudioHardwareIllegalOperationError);
    EXPECT_EQ (setCustom (output, 'name', kCFBooleanTrue), kAudioHardwareIllegalOperationError);
    EXPECT_EQ (setCustom (output, 'clnt', kCFBooleanTrue), kAudioHardwareUnsupportedOperationError);
    for (auto [selector, settable] : { std::pair<UInt32, bool> { 'echo', true }, { 'clnt', false } })
    {
        const auto property = address (selector);
        Boolean answer = ! settable;
        EXPECT_EQ (AudioObjectIsPropertySettable (output, &property, &answer), noErr);
        EXPECT_EQ ((bool) answer, settable) << "as the plug-in says";
    }
    EXPECT_EQ (getCustom (output, 'show', &status), nullptr);
    EXPECT_EQ (status, noErr);

    ListenerLog log;
    const auto name = address (kAudioObjectPropertyName);
    ASSERT_EQ (AudioObjectAddPropertyListener (output, &name, ListenerLog::proc, &log), noErr);
    ASSERT_EQ (setCustom (output, 'name', CFSTR ("Renamed")), noErr);
    EXPECT_EQ (getString (output, kAudioObjectPropertyName), "Renamed");
    auto renamed = (CFStringRef) getCustom (output, 'name');
    EXPECT_EQ (CFStringCompare (renamed, CFSTR ("Renamed"), 0), kCFCompareEqualTo);
    CFRelease (renamed);

    // Hiding a device takes it off the list; its UID still finds it.
    ASSERT_EQ (setCustom (output, 'show', CFSTR ("hidden")), noErr);
    EXPECT_EQ (getUInt32 (input, kAudioDevicePropertyIsHidden), 1u);
    const auto listed = deviceList();
    EXPECT_EQ (std::find (listed.begin(), listed.end(), input), listed.end());
    AudioObjectID found = 0;
    EXPECT_EQ (translate (kIn, found), noErr);
    EXPECT_EQ (found, input);
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioObjectPropertyName), 1u);

    // A property the plug-in adds later is listed and announced (the audio host describes a device
    // again only after a notice).
    const auto infoList = address (kAudioObjectPropertyCustomPropertyInfoList);
    ASSERT_EQ (AudioObjectAddPropertyListener (output, &infoList, ListenerLog::proc, &log), noErr);
    ASSERT_EQ (setCustom (output, 'more', CFSTR ("")), noErr);
    UInt32 size = 0;
    ASSERT_EQ (AudioObjectGetPropertyDataSize (output, &infoList, 0, nullptr, &size), noErr);
    std::vector<AudioServerPlugInCustomPropertyInfo> infos (size / sizeof (AudioServerPlugInCustomPropertyInfo));
    ASSERT_EQ (AudioObjectGetPropertyData (output, &infoList, 0, nullptr, &size, infos.data()), noErr);
    EXPECT_TRUE (std::any_of (infos.begin(), infos.end(), [] (auto& i) { return i.mSelector == 'xtra'; }));
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioObjectPropertyCustomPropertyInfoList), 1u);
}

TEST_F (PlugInServerTest, ClientsComeAndGoThroughThePlugInsHandlers)
{
    casim::setHostProcessBundleID ("org.olvex.tests");
    const auto self = std::to_string (getpid());
    EXPECT_EQ (clientLog (output), std::vector<std::string> { "add " + self + " org.olvex.tests" }); // reading made this process a client

    auto player = casim::startClientProcess (4242, "com.example.player");
    EXPECT_EQ (casim::startClientProcess (4242, "com.example.other"), nullptr);
    EXPECT_EQ (casim::startClientProcess (getpid(), "com.example.other"), nullptr);
    ASSERT_TRUE (player->open (kOut));
    ASSERT_TRUE (player->startIO (kOut, { casim::Signal::sine (100.0, 0.1f) }));
    EXPECT_TRUE (player->open (kOut)); // once a client, always the same one
    EXPECT_FALSE (player->open ("no-such-device"));
    casim::advanceFrames (2 * kFrames, kRate);
    EXPECT_EQ (getUInt32 (output, kAudioDevicePropertyDeviceIsRunning), 0u); // no proc of this process runs it
    EXPECT_EQ (getUInt32 (output, kAudioDevicePropertyDeviceIsRunningSomewhere), 1u);

    player->exit();
    EXPECT_FALSE (player->startIO (kOut)); // an ended process does nothing
    casim::hostProcessLeaves();
    casim::setHostProcessBundleID ("org.olvex.tests.again");
    EXPECT_EQ (clientLog (output), (std::vector<std::string> { "add " + self + " org.olvex.tests", "add 4242 com.example.player",
                                                               "remove 4242 com.example.player", "remove " + self + " org.olvex.tests",
                                                               "add " + self + " org.olvex.tests.again" }));
}

TEST_F (PlugInServerTest, TheRealTimeCheckSeesThePlugInsIOPath)
{
    if (casim::realTimeCheckStandsAside())
        GTEST_SKIP() << "the sanitizer owns malloc and the mutexes";
    ASSERT_TRUE (casim::realTimeCheckAvailable());
    auto player = casim::startClientProcess (4242, "com.example.player");
    ASSERT_TRUE (player->startIO (kOut, { casim::Signal::sine (1000.0, 0.5f) }));
    Probe probe;
    probe.input.reserve (64 * kFrames);
    probe.inputTimes.reserve (64);
    startProc (input, probe);
    casim::advanceFrames (kFrames, kRate);

    casim::setRealTimeCheck (true);
    casim::advanceFrames (4 * kFrames, kRate);
    EXPECT_EQ (casim::realTimeViolations(), 0u) << "the server's cycle or this process's read allocated or locked";

    // Each cycle the mix is written once (server cycle) and the input read once (this process's proc).
    for (int mode : { 1, 2 })
    {
        casim::setRealTimeCheck (false);
        auto value = number (mode);
        ASSERT_EQ (setCustom (output, 'rtck', value), noErr);
        CFRelease (value);
        casim::clearRealTimeViolations();
        casim::setRealTimeCheck (true);
        casim::advanceFrames (3 * kFrames, kRate);
        EXPECT_EQ (casim::realTimeViolations(), 6u) << "mode " << mode;
    }
    casim::setRealTimeCheck (false);
    auto off = number (0);
    setCustom (output, 'rtck', off);
    CFRelease (off);
}

TEST_F (PlugInServerTest, HostStorageAndAServiceRestartReloadThePlugInAfresh)
{
    EXPECT_EQ (loadsValue (output, "drivers"), 1);
    EXPECT_EQ (loadsValue (output, "AggregateSR"), -1); // nothing stored
    auto loads = (CFNumberRef) casim::copyPlugInStorage ("TestPlugInLoads");
    int count = 0;
    ASSERT_NE (loads, nullptr);
    CFNumberGetValue (loads, kCFNumberIntType, &count);
    CFRelease (loads);
    EXPECT_EQ (count, 1);

    auto rate = number (48000);
    casim::setPlugInStorage ("AggregateSR", rate);
    CFRelease (rate);
    auto player = casim::startClientProcess (4242, "com.example.player");
    ASSERT_TRUE (player->startIO (kOut, { casim::Signal::sine (1000.0, 0.5f) }));

    casim::restartService();
    const auto newOutput = casim::deviceForUID (kOut);
    ASSERT_NE (newOutput, 0u);
    EXPECT_NE (newOutput, output);
    EXPECT_EQ (loadsValue (newOutput, "drivers"), 1); // a fresh module, its statics new
    EXPECT_EQ (loadsValue (newOutput, "AggregateSR"), 48000);
    loads = (CFNumberRef) casim::copyPlugInStorage ("TestPlugInLoads");
    CFNumberGetValue (loads, kCFNumberIntType, &count);
    CFRelease (loads);
    EXPECT_EQ (count, 2);
    EXPECT_EQ (clientLog (newOutput).size(), 1u); // only this process, which just read it
}

TEST_F (PlugInServerTest, RealTimeModeRunsTheServersCycles)
{
    const auto sine = casim::Signal::sine (1000.0, 0.5f);
    auto player = casim::startClientProcess (4242, "com.example.player");
    ASSERT_TRUE (player->startIO (kOut, { sine }));
    casim::advanceFrames (2 * kFrames, kRate); // the ring holds the sine before anyone can read it

    // A round whose cycles a loaded machine made late (dropped, so their part of the ring was never
    // written) proves nothing either way and runs again, up to eight rounds; a round that lost
    // samples without a missed cycle fails at once.
    for (int round = 1;; ++round)
    {
        auto listener = casim::startClientProcess (4342 + round, "com.example.listener");
        const auto missedBefore = casim::engineStats().missedCycles;
        casim::setIOMode (casim::IOMode::RealTime);
        ASSERT_TRUE (listener->startIO (kIn, {}, 4 * kFrames));
        for (int i = 0; i < 500 && listener->recording (kIn).channels[0].size() < 4 * kFrames; ++i)
            usleep (10000); // waits for a condition, bounded
        casim::setIOMode (casim::IOMode::Manual);
        const auto missed = casim::engineStats().missedCycles - missedBefore;
        const auto rec = listener->recording (kIn);
        listener->exit();
        ASSERT_EQ (rec.channels[0].size(), 4u * kFrames) << "the recording filled in real time";
        // Both devices' cycles run on the plug-in's one IO thread, so the ring was written before it was read.
        size_t wrong = 0;
        while (wrong < rec.channels[0].size() && rec.channels[0][wrong] == sine.sampleAt (rec.startSampleTime + (double) wrong, kRate))
            ++wrong;
        if (wrong == rec.channels[0].size())
            return;
        ASSERT_TRUE (missed > 0 && round < 8) << "round " << round << ": the first wrong sample at " << wrong << ", " << missed
                                              << " cycles missed";
    }
}

TEST (PlugInServerLoading, RefusesWhatIsNoUsablePlugIn)
{
    casim::reset();
    std::string error;
    EXPECT_FALSE (casim::loadPlugIn ("/nonexistent/Nothing.driver", &error));
    EXPECT_NE (error.find ("not a bundle"), std::string::npos) << error;
    EXPECT_FALSE (casim::loadPlugIn (ASPL_TEST_NO_FACTORY_BUNDLE, &error));
    EXPECT_NE (error.find ("factory"), std::string::npos) << error;
    EXPECT_TRUE (deviceList().empty());
    casim::reset();
}

TEST_F (PlugInServerTest, AfterAStallOfManyBuffersTheServersLateCyclesAreDroppedNotReplayed)
{
    // A client whose capture stalls once for fifteen buffers, as a loaded machine stalls the thread.
    struct StallingClient : casim::ClientAudio
    {
        void render (int64_t, UInt32, UInt32, UInt32, float*) noexcept override {}
        void capture (int64_t sampleTime, UInt32, UInt32, UInt32, const float*) noexcept override
        {
            const int call = calls.fetch_add (1);
            if (call == 2)
            {
                stalledAt = sampleTime;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (80);
                while (std::chrono::steady_clock::now() < until)
                {
                }
            }
            else if (call == 3)
                nextAfterStall = sampleTime;
        }
        std::atomic<int> calls { 0 };
        std::atomic<int64_t> stalledAt { -1 }, nextAfterStall { -1 };
    };
    auto client = std::make_shared<StallingClient>();
    auto listener = casim::startClientProcess (4343, "com.example.listener");
    const auto missedBefore = casim::engineStats().missedCycles;
    casim::setIOMode (casim::IOMode::RealTime);
    ASSERT_TRUE (listener->startIO (kIn, client));
    for (int i = 0; i < 300 && client->nextAfterStall.load() < 0; ++i)
        usleep (10000); // waits for a condition, bounded
    casim::setIOMode (casim::IOMode::Manual);
    listener->exit();

    ASSERT_GE (client->nextAfterStall.load(), 0);
    // Replaying, the next cycle reads the very next buffer; dropping, only the last few of the
    // stall's run (a loaded machine only drops more).
    EXPECT_GE ((client->nextAfterStall.load() - client->stalledAt.load()) / kFrames, 10) << "buffers between the stalled cycle and the next";
    EXPECT_GE (casim::engineStats().missedCycles - missedBefore, 8u);
}
