// The shared zero-timestamp clock and the devices on it, in this process on the manual host clock:
// periods aligned across devices and clients, a late IO thread catching up, the fixed rate, the
// device's own name and the IO operations it declines.
#include <ControlDevice.h>
#include <KnobRoutingOutputHandler.h>
#include <SharedZeroTimeStampDevice.h>
#include <VirtualDeviceCatalogue.h>

#include <aspl/Driver.hpp>
#include <mach/host_time_control.h>

#include <gtest/gtest.h>

using namespace olvex::mixscreen;

namespace
{
// 125/3 ticks per nanosecond, as on some hosts: 24 000 000 ticks a second, 250 a frame at 96 kHz.
constexpr UInt64 kTicksPerPeriod = 16384 * 250;
// The manual host time at which the fixture starts. The shared clock is expected to anchor here,
// so period n begins at kStart + n * 4 096 000 ticks.
constexpr UInt64 kStart = 1'000'000'000;

/** A host that keeps the property changes it is told of. */
struct NoticeHost
{
    // The callbacks are handed the interface pointer alone, so the block carries the owner right
    // behind the interface. A pointer to the first member of this plain struct is also a pointer
    // to the struct, which is how changed() gets back to its NoticeHost.
    struct Block
    {
        // Must stay the first member, or the cast in changed() would read self from the wrong
        // place.
        AudioServerPlugInHostInterface interface;
        NoticeHost* self;
    } block { { &changed, &copy, &write, &remove, &request }, this };
    // One entry per changed address, in the order told; scope and element are dropped.
    std::vector<std::pair<AudioObjectID, AudioObjectPropertySelector>> notices;

    static OSStatus changed (AudioServerPlugInHostRef host, AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses)
    {
        for (UInt32 i = 0; i < count; ++i)
            reinterpret_cast<const Block*> (host)->self->notices.emplace_back (object, addresses[i].mSelector);
        return noErr;
    }
    // Answers success with a null value, like a store that holds nothing yet.
    static OSStatus copy (AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef* out)
    {
        *out = nullptr;
        return noErr;
    }
    static OSStatus write (AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef) { return noErr; }
    static OSStatus remove (AudioServerPlugInHostRef, CFStringRef) { return noErr; }
    // A requested configuration change is accepted, but nothing here calls the plug-in back to
    // perform it.
    static OSStatus request (AudioServerPlugInHostRef, AudioObjectID, UInt64, void*) { return noErr; }
};

struct SharedClockTest : ::testing::Test
{
    // Members are built in the order declared: the manual host time has to be in force before the
    // control device exists, because the clock that the devices share comes from that device and
    // is expected to anchor at kStart.
    OlvexManualHostTime hostTime { kStart, 125, 3 };
    std::shared_ptr<aspl::Context> context = std::make_shared<aspl::Context> (std::make_shared<aspl::Tracer> (aspl::Tracer::Mode::Noop));
    std::shared_ptr<aspl::Plugin> plugin = std::make_shared<aspl::Plugin> (context);
    std::shared_ptr<aspl::ControlDevice> control =
        std::make_shared<aspl::ControlDevice> (context, plugin, StandardDeviceParameters ("Control", 96000.0, false));

    std::shared_ptr<SharedZeroTimeStampDevice> device (const std::string& uid)
    {
        auto params = StandardDeviceParameters (uid, 96000.0, true);
        params.DeviceUID = uid;
        // The clock is the control device's own, shared by every device made here; that is what
        // puts them on one timeline.
        auto made = std::make_shared<SharedZeroTimeStampDevice> (context, control->GetZeroTimeStampClock(), params);
        // The last test of this fixture passes this stream's id to DoIOOperation.
        made->AddStreamAsync (aspl::Direction::Output);
        plugin->AddDevice (made);
        return made;
    }

    /** (sample time, host time) of the device's next zero time stamp. */
    static std::pair<Float64, UInt64> stamp (aspl::Device& device, UInt32 client = 0)
    {
        // Starts at -1 so that an answer left unwritten cannot pass for period 0, whose sample
        // time is 0.
        Float64 sampleTime = -1;
        UInt64 hostTime = 0, seed = 0;
        // Asking has an effect: a call can move the device on by one period, so the number and
        // order of stamp() calls in a test matter.
        EXPECT_EQ (device.GetZeroTimeStamp (device.GetID(), client, &sampleTime, &hostTime, &seed), noErr);
        // A changed seed tells the server that the timeline has broken, so it has to stay the same
        // throughout, restarts included.
        EXPECT_EQ (seed, 1u);
        return { sampleTime, hostTime };
    }

    // Period 3, for example, is sample 49152 at kStart + 12 288 000 ticks.
    static std::pair<Float64, UInt64> period (UInt64 index) { return { 16384.0 * (Float64) index, kStart + index * kTicksPerPeriod }; }
};
} // namespace

TEST_F (SharedClockTest, DevicesStartedAtDifferentMomentsShareTheirPeriods)
{
    // The anchor is there before a device has started, so it cannot depend on which device starts
    // first.
    EXPECT_EQ (control->GetZeroTimeStampClock()->GetAnchorHostTime(), kStart);
    auto first = device ("first");
    auto second = device ("second");

    // Now at 1.5 periods: a device started here joins in period 1, not at a period 0 of its own.
    hostTime.advance (kTicksPerPeriod + kTicksPerPeriod / 2);
    ASSERT_EQ (first->StartIO (first->GetID(), 0), noErr);
    EXPECT_EQ (stamp (*first), period (1));

    // Now at 3.5 periods. The second device joins in period 3, while the first, last stamped with
    // period 1, still has period 2 to hand out.
    hostTime.advance (2 * kTicksPerPeriod);
    ASSERT_EQ (second->StartIO (second->GetID(), 0), noErr);
    EXPECT_EQ (stamp (*second), period (3));
    EXPECT_EQ (stamp (*first), period (2));
    EXPECT_EQ (stamp (*first), period (3)) << "period 3 begins at the same sample and host time on both";

    // A restart puts the device back on the timeline where it is now.
    hostTime.advance (5 * kTicksPerPeriod);
    // Now at 8.5 periods, with no StopIO in between. Without the restart the first device would go
    // on with period 4, one step per call.
    ASSERT_EQ (first->StartIO (first->GetID(), 0), noErr);
    EXPECT_EQ (stamp (*first), period (8));
}

TEST_F (SharedClockTest, ALateIOThreadCatchesUpOnePeriodPerCall)
{
    auto late = device ("late");
    ASSERT_EQ (late->StartIO (late->GetID(), 0), noErr);
    // A third of the way into period 0, so the later advance by three whole periods lands inside
    // period 3 and not on its edge.
    hostTime.advance (kTicksPerPeriod / 3);
    EXPECT_EQ (stamp (*late), period (0));

    // Three periods pass without a call. The device hands out 1, 2 and 3 in turn rather than
    // jumping to 3, and the next call has nothing left to catch up.
    hostTime.advance (3 * kTicksPerPeriod);
    EXPECT_EQ (stamp (*late), period (1));
    EXPECT_EQ (stamp (*late), period (2));
    EXPECT_EQ (stamp (*late), period (3));
    EXPECT_EQ (stamp (*late), period (3)) << "caught up: it stays in the current period";
}

TEST_F (SharedClockTest, APerClientDeviceStampsEachClientOnItsOwnState)
{
    auto params = StandardDeviceParameters ("Chat", 96000.0, true);
    auto chat = std::make_shared<PerClientSharedZeroTimeStampDevice> (context, control->GetZeroTimeStampClock(), params);
    auto handler = std::make_shared<KnobRoutingOutputHandler> (control, olvexMixerKnobTypes::Chat);
    chat->SetControlHandler (handler);
    chat->AddStreamAsync (aspl::Direction::Output);

    Float64 sampleTime = 0;
    UInt64 hostTicks = 0, seed = 0;
    // Client 7 is added further down; until then its id has no state to stamp from.
    EXPECT_EQ (chat->GetZeroTimeStamp (chat->GetID(), 7, &sampleTime, &hostTicks, &seed), kAudioHardwareBadObjectError) << "no such client";

    // Ten ticks past the start of period 2, so the client's first stamp is period 2.
    hostTime.advance (2 * kTicksPerPeriod + 10);
    AudioServerPlugInClientInfo early { 7, 4242, true, CFSTR ("com.example.early") };
    ASSERT_EQ (chat->AddClient (&early), noErr);
    ASSERT_EQ (chat->StartIO (chat->GetID(), 7), noErr);
    EXPECT_EQ (stamp (*chat, 7), period (2));
    // Now ten ticks into period 5, with client 7 last stamped at period 2.
    hostTime.advance (3 * kTicksPerPeriod);
    AudioServerPlugInClientInfo later { 8, 4343, true, CFSTR ("com.example.later") };
    ASSERT_EQ (chat->AddClient (&later), noErr);

    // Client 8 was added but had no StartIO of its own, and still begins in the current period.
    EXPECT_EQ (stamp (*chat, 8), period (5));
    EXPECT_EQ (stamp (*chat, 7), period (3)) << "the early client's own state catches up by itself";
    // Client 8's jump to period 5 did not move client 7, which goes on from 3 to 4.
    EXPECT_EQ (stamp (*chat, 7), period (4));
}

TEST_F (SharedClockTest, TheRateIsFixedTheNameIsTheDevicesOwnAndMixIsNotProcessed)
{
    auto dev = device ("named");
    auto driver = std::make_shared<aspl::Driver> (context, plugin);
    auto ref = driver->GetReference();
    NoticeHost host;
    // The plug-in gets its host here; the name change below is looked for in this host's notices.
    ASSERT_EQ ((*ref)->Initialize (ref, &host.block.interface), noErr);

    const AudioObjectPropertyAddress rate { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    const Float64 rate48k = 48000.0;
    // What counts is the size: 4 bytes where the rate property takes the 8 of a Float64.
    const UInt32 four = 0;
    // Setting another rate reports success, yet the checks below still find 96000 as the current
    // and the sole available rate.
    EXPECT_EQ (dev->SetPropertyData (dev->GetID(), 0, &rate, 0, nullptr, sizeof (rate48k), &rate48k), noErr);
    EXPECT_EQ (dev->SetPropertyData (dev->GetID(), 0, &rate, 0, nullptr, sizeof (four), &four), kAudioHardwareBadPropertySizeError);
    // The size is right here, so it is the null data that is refused; the next call does the same
    // with a null address.
    EXPECT_EQ (dev->SetPropertyData (dev->GetID(), 0, &rate, 0, nullptr, sizeof (Float64), nullptr), kAudioHardwareIllegalOperationError);
    EXPECT_EQ (dev->SetPropertyData (dev->GetID(), 0, nullptr, 0, nullptr, sizeof (Float64), &rate48k), kAudioHardwareIllegalOperationError);
    EXPECT_EQ (dev->GetNominalSampleRate(), 96000.0);
    const auto rates = dev->GetAvailableSampleRates();
    ASSERT_EQ (rates.size(), 1u);
    EXPECT_EQ (rates[0].mMinimum, 96000.0);
    EXPECT_EQ (rates[0].mMaximum, 96000.0);

    dev->SetName ("Renamed (OLVEX)");
    EXPECT_EQ (dev->GetName(), "Renamed (OLVEX)");
    // Searched for anywhere in the list, since other changes may have been noticed as well.
    EXPECT_NE (std::find (host.notices.begin(), host.notices.end(), std::make_pair (dev->GetID(), (AudioObjectPropertySelector) kAudioObjectPropertyName)),
               host.notices.end());
    const AudioObjectPropertyAddress name { kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
    CFStringRef published = nullptr;
    UInt32 size = 0;
    // Read through the driver reference, as the server does, so this covers the published property
    // and not just the C++ getter. The string comes back owned by the caller, hence the release.
    ASSERT_EQ ((*ref)->GetPropertyData (ref, dev->GetID(), 0, &name, 0, nullptr, sizeof (published), &size, &published), noErr);
    EXPECT_EQ (CFStringCompare (published, CFSTR ("Renamed (OLVEX)"), 0), kCFCompareEqualTo);
    CFRelease (published);

    // Both start as true, so the false answers below must have been written by the call.
    Boolean willDo = true, inPlace = true;
    for (UInt32 operation : { (UInt32) kAudioServerPlugInIOOperationProcessInput, (UInt32) kAudioServerPlugInIOOperationProcessMix })
    {
        ASSERT_EQ (dev->WillDoIOOperation (dev->GetID(), 0, operation, &willDo, &inPlace), noErr);
        EXPECT_FALSE (willDo);
        EXPECT_FALSE (inPlace);
    }
    // The loop left willDo false, so true is again the device's own answer.
    ASSERT_EQ (dev->WillDoIOOperation (dev->GetID(), 0, kAudioServerPlugInIOOperationWriteMix, &willDo, &inPlace), noErr);
    EXPECT_TRUE (willDo);
    AudioServerPlugInIOCycleInfo cycle {};
    // With no buffer to take the mix from, the operation has to fail with a parameter error
    // instead of reading through null.
    EXPECT_EQ (dev->DoIOOperation (dev->GetID(), dev->GetStreams()[0]->GetID(), 0, kAudioServerPlugInIOOperationWriteMix, 512, &cycle,
                                   nullptr, nullptr),
               kAudio_ParamError);
}
