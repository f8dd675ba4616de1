// The simulated HAL's object and property model, driven through the Core Audio C interface.
#include "HalTestSupport.h"

#include "support/MessageLoop.h"

#include <fstream>

using namespace hal_test;

namespace
{
// Takes the plain stereo device and empties its input streams, which leaves a device with outputs
// alone. Tests use it where a scope without streams, or an ordinary visible output, is needed.
casim::DeviceSpec outputOnly (const std::string& name, const std::string& uid)
{
    auto setup = casim::stereoDevice (name, uid);
    setup.input.streams.clear();
    return setup;
}

// Adds nothing to the base fixture, so a test built on it starts without devices of its own and
// adds those it needs.
struct PropertiesTest : HalTest
{
};

// Starts every test with one visible and one hidden device. The tests reach the hidden one by
// repeating its UID literal, so a change to that string in SetUp has to be made in them too.
struct HiddenDeviceTest : HalTest
{
    void SetUp() override
    {
        // This override replaces the base SetUp, so the base has to be called by hand, and before
        // the first device is added.
        HalTest::SetUp();
        speakers = casim::addDevice (outputOnly ("Speakers", "speakers-uid"));
        auto control = casim::stereoDevice ("Control", "OlvexMixAndMixScreen_Control_Device_UID");
        // Set on the description before addDevice, so the device is hidden from the start. Later
        // changes go through setDeviceHidden.
        control.hidden = true;
        controlDevice = casim::addDevice (control);
    }
    // Object ids given out by addDevice. Zero is the unknown object, so they name no device until
    // SetUp has run.
    AudioObjectID speakers = 0, controlDevice = 0;
};
} // namespace

TEST_F (HiddenDeviceTest, HiddenDevicesAreFoundByUIDButNotListed)
{
    // Comparing the whole list catches a hidden device that slipped in as well as a visible one
    // that is missing.
    EXPECT_EQ (deviceList(), std::vector<AudioObjectID> { speakers });

    // Starts at a value that is neither zero nor the expected id, so a translation that succeeds
    // without writing its answer is noticed.
    AudioObjectID found = 99;
    ASSERT_EQ (translate ("OlvexMixAndMixScreen_Control_Device_UID", found), noErr);
    EXPECT_EQ (found, controlDevice);
    EXPECT_EQ (getUInt32 (controlDevice, kAudioDevicePropertyIsHidden), 1u);

    // An unknown UID gives the unknown object, with success.
    ASSERT_EQ (translate ("no-such-device", found), noErr);
    // The variable still held controlDevice from the lookup above, so zero here shows that the
    // failed lookup overwrote it.
    EXPECT_EQ (found, (AudioObjectID) kAudioObjectUnknown);

    auto translation = address (kAudioHardwarePropertyTranslateUIDToDevice);
    UInt32 size = 0;
    // The size of the answer can be asked for without passing the UID as qualifier, because it is
    // one object id whatever the UID.
    EXPECT_EQ (AudioObjectGetPropertyDataSize (kAudioObjectSystemObject, &translation, 0, nullptr, &size), noErr);
    EXPECT_EQ (size, sizeof (AudioObjectID));
}

TEST_F (HiddenDeviceTest, AHiddenDeviceCannotBecomeDefaultAndShowingItListsIt)
{
    EXPECT_EQ (set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), controlDevice),
               kAudioHardwareIllegalOperationError);
    // A refused write has to leave the earlier default in place, so the value is read back as well
    // as the status.
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), speakers);

    ListenerLog log;
    auto a = address (kAudioDevicePropertyIsHidden);
    ASSERT_EQ (AudioObjectAddPropertyListener (controlDevice, &a, ListenerLog::proc, &log), noErr);
    ASSERT_TRUE (casim::setDeviceHidden ("OlvexMixAndMixScreen_Control_Device_UID", false));
    // Notifications arrive on another thread. A count is only meaningful once the pending ones
    // have been delivered.
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioDevicePropertyIsHidden), 1u);
    EXPECT_EQ (deviceList().size(), 2u);
    // The same write that was refused above is accepted now, which ties the refusal to the hidden
    // flag and not to the device.
    EXPECT_EQ (set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), controlDevice), noErr);

    // The default moves on when its device is hidden again.
    ASSERT_TRUE (casim::setDeviceHidden ("OlvexMixAndMixScreen_Control_Device_UID", true));
    // Read before waiting for notifications, so the default must already have moved when
    // setDeviceHidden returns.
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), speakers);

    // The log outlives every call made to it: the second change is delivered, then it leaves.
    ASSERT_TRUE (casim::waitForNotifications());
    // The count runs on from the first change: one for showing the device and one for hiding it
    // again.
    EXPECT_EQ (log.countOf (kAudioDevicePropertyIsHidden), 2u);
    EXPECT_EQ (AudioObjectRemovePropertyListener (controlDevice, &a, ListenerLog::proc, &log), noErr);
}

// The statuses are gathered while the table is being built, row by row from the top, and the loop
// afterwards only compares them. Rows therefore act on the same live device in the order they are
// written.
TEST_F (PropertiesTest, ErrorsUseTheHardwareCodes)
{
    const auto device = casim::addDevice (casim::stereoDevice ("Desk", "desk"));
    UInt32 value = 0;
    Float64 rate = 0;
    Float32 volume = 0;

    struct Case
    {
        // Label printed with a failed comparison, since the line number is the same for every row.
        const char* what;
        OSStatus status;
        OSStatus expected;
    };
    const Case cases[] = {
        { "unknown object", get (4242, address (kAudioObjectPropertyClass), value), kAudioHardwareBadObjectError },
        { "unknown selector", get (device, address ('zzzz'), value), kAudioHardwareUnknownPropertyError },
        { "read into a buffer too small",
          [&] { UInt32 size = 4; auto a = address (kAudioDevicePropertyNominalSampleRate);
                return AudioObjectGetPropertyData (device, &a, 0, nullptr, &size, &rate); }(),
          kAudioHardwareBadPropertySizeError },
        { "write of the wrong size", set (device, address (kAudioDevicePropertyNominalSampleRate), (Float32) 48000.0f),
          kAudioHardwareBadPropertySizeError },
        { "write of a read-only property", set (device, address (kAudioDevicePropertyDeviceIsAlive), (UInt32) 0),
          kAudioHardwareIllegalOperationError },
        { "write of an unknown selector", set (device, address ('zzzz'), (UInt32) 0), kAudioHardwareUnknownPropertyError },
        { "unsupported sample rate", set (device, address (kAudioDevicePropertyNominalSampleRate), 12345.0),
          kAudioDeviceUnsupportedFormatError },
        { "volume of a missing element", get (device, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 3), volume),
          kAudioHardwareUnknownPropertyError },
        { "default device that does not exist", set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultInputDevice), (AudioObjectID) 4242),
          kAudioHardwareBadDeviceError },
        { "listener on an unknown object",
          [&] { auto a = address (kAudioObjectPropertySelectorWildcard);
                // The null client is never handed to the callback, since registration on an object
                // that does not exist is expected to fail.
                return AudioObjectAddPropertyListener (4242, &a, ListenerLog::proc, nullptr); }(),
          kAudioHardwareBadObjectError },
    };
    for (auto& c : cases)
        EXPECT_EQ (c.status, c.expected) << c.what;

    auto a = address (kAudioHardwarePropertyTranslateUIDToDevice);
    AudioObjectID id = 0;
    UInt32 size = sizeof (id);
    CFStringRef uid = CFSTR ("desk");
    // The UID travels as the qualifier, a CFStringRef that takes eight bytes on a 64-bit system.
    // Announcing four must give a size error even though the pointer itself is good.
    EXPECT_EQ (AudioObjectGetPropertyData (kAudioObjectSystemObject, &a, 4, &uid, &size, &id), kAudioHardwareBadPropertySizeError);
    auto unknown = address ('zzzz');
    EXPECT_FALSE (AudioObjectHasProperty (device, &unknown));
    // Starts as true so that the check below can only pass if the call wrote its answer.
    Boolean settable = true;
    auto alive = address (kAudioDevicePropertyDeviceIsAlive);
    // Asking whether a read-only property can be set is not an error: the call succeeds and the
    // answer comes back in the flag. It agrees with the table row in which writing this property
    // is refused.
    EXPECT_EQ (AudioObjectIsPropertySettable (device, &alive, &settable), noErr);
    EXPECT_FALSE (settable);
}

TEST_F (PropertiesTest, AnInjectedFailureAnswersEveryAccessOfThatPropertyUntilCleared)
{
    const auto device = casim::addDevice (casim::stereoDevice ("Desk", "desk"));
    // A failure is registered for an object and a selector, with no scope or element. The volume
    // is then read and written through the output scope and still gives the injected code.
    casim::setPropertyFailure (device, kAudioDevicePropertyVolumeScalar, kAudioHardwareNotRunningError);
    casim::setPropertyFailure (kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareUnspecifiedError);

    auto volumeAddress = address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput);
    Float32 volume = 0;
    UInt32 size = 0;
    EXPECT_EQ (get (device, volumeAddress, volume), kAudioHardwareNotRunningError);
    EXPECT_EQ (set (device, volumeAddress, 0.5f), kAudioHardwareNotRunningError);
    auto devices = address (kAudioHardwarePropertyDevices);
    // The size query counts as an access too, so a caller that asks for the size before reading
    // meets the failure at its first step.
    EXPECT_EQ (AudioObjectGetPropertyDataSize (kAudioObjectSystemObject, &devices, 0, nullptr, &size), kAudioHardwareUnspecifiedError);
    EXPECT_EQ (getString (device, kAudioObjectPropertyName), "Desk") << "other properties answer as before";

    // Setting the no-error code lifts this one failure. The one on the device list stays in force
    // until the reset below.
    casim::setPropertyFailure (device, kAudioDevicePropertyVolumeScalar, kAudioHardwareNoError);
    EXPECT_EQ (get (device, volumeAddress, volume), noErr);
    casim::reset();
    EXPECT_EQ (AudioObjectGetPropertyDataSize (kAudioObjectSystemObject, &devices, 0, nullptr, &size), noErr);
}

TEST_F (PropertiesTest, DeviceDescriptionReadsBack)
{
    casim::DeviceSpec setup;
    setup.name = "Microphone";
    setup.manufacturer = "Maker";
    setup.uid = casim::usbAudioEngineUID ("OLVEX Mic", "SN1B", "1,2");
    // The expected text further down shows the form of the ids: four hexadecimal digits in
    // capitals, padded with zeros, so 0x0001 becomes "0001".
    setup.modelUID = casim::usbModelUID ("OLVEX Mic", 0x2F3A, 0x0001);
    // Each entry is one stream and its value is that stream's channel count: two input streams
    // with one and two channels, and one output stream with two.
    setup.input.streams = { 1, 2 };
    setup.output.streams = { 2 };
    // Only the input format is changed. The output keeps the description's default, which the
    // format checks below expect to be packed native float.
    setup.input.format = casim::SampleFormat::SInt24;
    setup.sampleRate = 96000.0;
    setup.bufferFrameSize = 256;
    const auto device = casim::addDevice (setup);

    EXPECT_EQ (setup.uid, "AppleUSBAudioEngine:OLVEX:OLVEX Mic:SN1B:1,2");
    EXPECT_EQ (setup.modelUID, "OLVEX Mic:2F3A:0001");
    EXPECT_EQ (getString (device, kAudioObjectPropertyName), "Microphone");
    EXPECT_EQ (getString (device, kAudioObjectPropertyManufacturer), "Maker");
    EXPECT_EQ (getString (device, kAudioDevicePropertyDeviceUID), setup.uid);
    EXPECT_EQ (getString (device, kAudioDevicePropertyModelUID), setup.modelUID);
    EXPECT_EQ (getUInt32 (device, kAudioObjectPropertyClass), (UInt32) kAudioDeviceClassID);
    EXPECT_EQ (getUInt32 (device, kAudioDevicePropertyDeviceIsAlive), 1u);
    EXPECT_EQ (getUInt32 (device, kAudioDevicePropertyBufferFrameSize), 256u);

    Float64 rate = 0;
    EXPECT_EQ (get (device, address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, 96000.0);

    // Stream configuration per scope: one buffer per stream.
    auto config = address (kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput);
    UInt32 size = 0;
    ASSERT_EQ (AudioObjectGetPropertyDataSize (device, &config, 0, nullptr, &size), noErr);
    // AudioBufferList declares room for a single buffer, so a list for two streams does not fit in
    // the plain struct. The size is asked for first: on a 64-bit system an 8-byte header and two
    // 16-byte buffers make 40 bytes.
    std::vector<uint8_t> bytes (size);
    ASSERT_EQ (AudioObjectGetPropertyData (device, &config, 0, nullptr, &size, bytes.data()), noErr);
    auto* list = reinterpret_cast<AudioBufferList*> (bytes.data());
    // This must stop the test on failure, because the next lines index the second buffer in
    // storage that was sized for what the device reported.
    ASSERT_EQ (list->mNumberBuffers, 2u);
    EXPECT_EQ (list->mBuffers[0].mNumberChannels, 1u);
    EXPECT_EQ (list->mBuffers[1].mNumberChannels, 2u);

    // The stream format of a scope is that of its first stream.
    AudioStreamBasicDescription format {};
    EXPECT_EQ (get (device, address (kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeInput), format), noErr);
    EXPECT_EQ (format.mBitsPerChannel, 24u);
    // Together with the 24 bits above, a clear float flag identifies the integer format that was
    // set for the input side.
    EXPECT_EQ (format.mFormatFlags & kAudioFormatFlagIsFloat, 0u);
    EXPECT_EQ (format.mChannelsPerFrame, 1u);
    EXPECT_EQ (get (device, address (kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeOutput), format), noErr);
    EXPECT_EQ (format.mFormatFlags, (UInt32) kAudioFormatFlagsNativeFloatPacked);
    EXPECT_EQ (format.mSampleRate, 96000.0);

    // A device without outputs has an empty output configuration.
    auto outputOnlyDevice = casim::addDevice (outputOnly ("Out", "out"));
    auto inputConfig = address (kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeInput);
    AudioBufferList empty {};
    // The struct has room for one buffer, more than a list of none needs. Reading with a larger
    // size than necessary is accepted.
    size = sizeof (empty);
    ASSERT_EQ (AudioObjectGetPropertyData (outputOnlyDevice, &inputConfig, 0, nullptr, &size, &empty), noErr);
    EXPECT_EQ (empty.mNumberBuffers, 0u);
}

TEST_F (PropertiesTest, ArraysCanBeReadInPart)
{
    for (int i = 0; i < 3; ++i)
        casim::addDevice (casim::stereoDevice ("D" + std::to_string (i), "uid" + std::to_string (i)));
    auto a = address (kAudioHardwarePropertyDevices);
    AudioObjectID ids[3] = {};
    // Room for two of the three device ids. Unlike the single Float64 in the error table, an array
    // property accepts a short buffer and fills it with as many whole elements as fit.
    UInt32 size = sizeof (AudioObjectID) * 2;
    ASSERT_EQ (AudioObjectGetPropertyData (kAudioObjectSystemObject, &a, 0, nullptr, &size, ids), noErr);
    EXPECT_EQ (size, sizeof (AudioObjectID) * 2);
    // The third slot keeps its initial zero, which shows that nothing was written past the
    // announced size.
    EXPECT_EQ (ids[2], 0u);
}

TEST_F (PropertiesTest, VolumeLivesOnTheElementsTheDeviceHas)
{
    auto mainOnly = casim::stereoDevice ("Main", "main");
    auto perChannel = casim::stereoDevice ("Channels", "channels");
    // Volume then sits on elements 1 and 2, one for each channel, and the main element 0 has none.
    // The other device is the reverse, with volume on element 0 alone.
    perChannel.output.volume = casim::VolumeControls::PerChannel;
    perChannel.output.hasMute = false;
    const auto mainDevice = casim::addDevice (mainOnly);
    const auto channelDevice = casim::addDevice (perChannel);

    struct Case
    {
        AudioObjectID device;
        AudioObjectPropertyElement element;
        bool present;
    };
    // Covers both sides of each boundary: element 0 against 1 on the main-only device, and 0, 1, 2
    // and 3 on the device with two channels.
    for (auto c : { Case { mainDevice, 0, true }, Case { mainDevice, 1, false }, Case { channelDevice, 0, false },
                    Case { channelDevice, 1, true }, Case { channelDevice, 2, true }, Case { channelDevice, 3, false } })
    {
        Float32 v = 0;
        const auto status = get (c.device, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, c.element), v);
        EXPECT_EQ (status, c.present ? noErr : (OSStatus) kAudioHardwareUnknownPropertyError) << c.device << "/" << c.element;
    }

    ListenerLog log;
    // Wildcards in all three fields match every change on the device, so a stray notification
    // would show up in the count of calls below.
    auto any = address (kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard);
    ASSERT_EQ (AudioObjectAddPropertyListener (channelDevice, &any, ListenerLog::proc, &log), noErr);
    const auto channel2 = address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2);
    EXPECT_EQ (set (channelDevice, channel2, 0.25f), noErr);
    EXPECT_EQ (set (channelDevice, channel2, 0.25f), noErr); // no change, no notification
    // Out-of-range volumes are clamped instead of refused. This takes the element from 0.25 to 1,
    // a real change, so the three writes give two notifications in all.
    EXPECT_EQ (set (channelDevice, channel2, 7.0f), noErr);  // limited to 1
    Float32 v = 0;
    EXPECT_EQ (get (channelDevice, channel2, v), noErr);
    EXPECT_EQ (v, 1.0f);
    EXPECT_EQ (get (channelDevice, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 1), v), noErr);
    // Element 1 was never written, so its full volume shows that writes to element 2 stay on that
    // element.
    EXPECT_EQ (v, 1.0f);
    ASSERT_TRUE (casim::waitForNotifications());
    auto calls = log.snapshot();
    // Must stop the test on failure, since the first call is indexed next.
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].addresses.size(), 1u);
    EXPECT_EQ (calls[0].addresses[0].mElement, 2u);
    EXPECT_EQ (calls[0].addresses[0].mScope, (UInt32) kAudioObjectPropertyScopeOutput);

    // Mute on the main element only.
    const auto mute = address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 0);
    EXPECT_EQ (set (mainDevice, mute, (UInt32) 1), noErr);
    UInt32 muted = 0;
    EXPECT_EQ (get (mainDevice, mute, muted), noErr);
    EXPECT_EQ (muted, 1u);
    // This device was described with hasMute off, so its mute is an unknown property and not
    // merely one that cannot be written.
    EXPECT_EQ (set (channelDevice, mute, (UInt32) 1), kAudioHardwareUnknownPropertyError);
}

TEST_F (PropertiesTest, DefaultsFollowDevicesAndNotifyOncePerChange)
{
    ListenerLog log;
    auto any = address (kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard);
    // Registered before any device exists, so the arrival of the first device is part of what is
    // counted.
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &any, ListenerLog::proc, &log), noErr);

    const auto first = casim::addDevice (casim::stereoDevice ("First", "first"));
    const auto second = casim::addDevice (casim::stereoDevice ("Second", "second"));
    // The first device to arrive fills all three default roles, and the second does not take them
    // over.
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), first);
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultInputDevice), first);
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultSystemOutputDevice), first);
    ASSERT_TRUE (casim::waitForNotifications());
    // The default output changed once, from none to the first device, while the device list
    // changed with each of the two arrivals.
    EXPECT_EQ (log.countOf (kAudioHardwarePropertyDefaultOutputDevice), 1u);
    EXPECT_EQ (log.countOf (kAudioHardwarePropertyDevices), 2u);

    EXPECT_EQ (set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), second), noErr);
    // Repeats the write above. The value is already in place, so it succeeds without a
    // notification, and the count below goes from 1 to 2 and not to 3.
    EXPECT_EQ (set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), second), noErr);
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioHardwarePropertyDefaultOutputDevice), 2u);
    // The output default is separate from the input default, which still counts only its first
    // assignment.
    EXPECT_EQ (log.countOf (kAudioHardwarePropertyDefaultInputDevice), 1u);

    // Unplugging the default output hands the default on.
    ASSERT_TRUE (casim::removeDevice ("second"));
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), first);
    // The third change is the fallback from the removed device to the first one.
    EXPECT_EQ (log.countOf (kAudioHardwarePropertyDefaultOutputDevice), 3u);
    for (auto& call : log.snapshot())
        EXPECT_TRUE (call.onNotificationThread);
}

namespace
{
// Puts the default output back on its favourite device whenever it changes, as the driver event
// manager does; the simulation must not call it again for a write that changes nothing.
struct DefaultKeeper
{
    // Must be filled in before the listener is registered, because proc reads it on the
    // notification thread.
    AudioObjectID favourite = 0;
    // Atomic because the notification thread increments it while the test thread reads it.
    std::atomic<int> calls { 0 };

    // A static member so that it fits the C callback type. The object it belongs to comes back
    // through the client pointer.
    static OSStatus proc (AudioObjectID, UInt32, const AudioObjectPropertyAddress*, void* client)
    {
        auto* self = static_cast<DefaultKeeper*> (client);
        // A brake for the case the test guards against. If unchanged writes did notify, the
        // listener would trigger itself for ever; stopping after 100 calls lets the queue run dry,
        // so the test fails on its count instead of hanging.
        if (++self->calls > 100)
            return noErr;
        // Writes without first checking the current default. The loop ends because the second such
        // write changes nothing and so raises no further call.
        set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), self->favourite);
        return noErr;
    }
};
} // namespace

TEST_F (PropertiesTest, AListenerThatResetsTheDefaultDoesNotLoop)
{
    DefaultKeeper keeper;
    keeper.favourite = casim::addDevice (casim::stereoDevice ("Favourite", "fav"));
    const auto other = casim::addDevice (casim::stereoDevice ("Other", "other"));
    // Delivers what adding the devices set off before the keeper is registered, so those changes
    // are not counted as its calls.
    ASSERT_TRUE (casim::waitForNotifications());
    auto a = address (kAudioHardwarePropertyDefaultOutputDevice);
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &a, DefaultKeeper::proc, &keeper), noErr);

    EXPECT_EQ (set (kAudioObjectSystemObject, a, other), noErr);
    // The keeper's own write raises a further notification during delivery. The wait has to cover
    // that one too, or the count could be read at 1.
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (keeper.calls.load(), 2); // the user's change, then the keeper's own
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), keeper.favourite);
}

TEST_F (PropertiesTest, RemovedListenersAreNotCalledAndBlocksAreRemovedByIdentity)
{
    const auto device = casim::addDevice (casim::stereoDevice ("D", "d"));
    const auto rate = address (kAudioDevicePropertyNominalSampleRate);
    ListenerLog log;
    ASSERT_EQ (AudioObjectAddPropertyListener (device, &rate, ListenerLog::proc, &log), noErr);
    // The same address, function and client as the line above. It succeeds but adds no second
    // entry, so one change gives one call, and a single removal is enough later.
    ASSERT_EQ (AudioObjectAddPropertyListener (device, &rate, ListenerLog::proc, &log), noErr); // same registration

    // These are captured by reference and written on the notification thread, so they are atomic
    // and have to live until the block is removed.
    std::atomic<int> blockCalls { 0 };
    std::atomic<bool> blockOnNotificationThread { false };
    AudioObjectPropertyListenerBlock block = [&] (UInt32 count, const AudioObjectPropertyAddress* addresses)
    {
        // Adds the number of addresses, not one per call, so several changes delivered together
        // would still be counted in full.
        blockCalls += (int) count;
        blockOnNotificationThread = casim::isNotificationThread() && addresses[0].mSelector == kAudioDevicePropertyNominalSampleRate;
    };
    // With no queue given, the block runs directly on the notification thread. The test for the
    // main queue at the end of the file covers the other case.
    ASSERT_EQ (AudioObjectAddPropertyListenerBlock (device, &rate, nullptr, block), noErr);

    EXPECT_EQ (set (device, rate, 96000.0), noErr);
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioDevicePropertyNominalSampleRate), 1u);
    EXPECT_EQ (blockCalls.load(), 1);
    EXPECT_TRUE (blockOnNotificationThread.load());
    EXPECT_NE (log.snapshot()[0].thread, std::this_thread::get_id());

    // Copies the reference, so both variables name the same block object. Removal matches by that
    // object, and a new block with the same body would not do.
    AudioObjectPropertyListenerBlock copy = block;
    ASSERT_EQ (AudioObjectRemovePropertyListenerBlock (device, &rate, nullptr, copy), noErr);
    ASSERT_EQ (AudioObjectRemovePropertyListener (device, &rate, ListenerLog::proc, &log), noErr);
    // A real change from 96000, so the unchanged counts below come from the removals and not from
    // a write without effect.
    EXPECT_EQ (set (device, rate, 44100.0), noErr);
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioDevicePropertyNominalSampleRate), 1u);
    EXPECT_EQ (blockCalls.load(), 1);
}

TEST_F (PropertiesTest, ADeviceThatDiesNotifiesAndReadsAsNotAlive)
{
    const auto device = casim::addDevice (casim::stereoDevice ("Headset", "headset"));
    ListenerLog log;
    const auto alive = address (kAudioDevicePropertyDeviceIsAlive);
    ASSERT_EQ (AudioObjectAddPropertyListener (device, &alive, ListenerLog::proc, &log), noErr);

    ASSERT_TRUE (casim::setDeviceAlive ("headset", false));
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf (kAudioDevicePropertyDeviceIsAlive), 1u);
    // A dead device still exists as an object: its id answers, with 0 for alive, although it has
    // left the device list and is no longer the default.
    EXPECT_EQ (getUInt32 (device, kAudioDevicePropertyDeviceIsAlive), 0u);
    EXPECT_TRUE (deviceList().empty());
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), 0u);

    ASSERT_TRUE (casim::setDeviceAlive ("headset", true));
    ASSERT_TRUE (casim::removeDevice ("headset")); // unplugged: dies and goes
    ASSERT_TRUE (casim::waitForNotifications());
    // Three changes in all: the death, the return to life, and the death that comes with being
    // unplugged.
    EXPECT_EQ (log.countOf (kAudioDevicePropertyDeviceIsAlive), 3u);
    EXPECT_EQ (getUInt32 (device, kAudioDevicePropertyDeviceIsAlive), 0u);
    CFStringRef name = nullptr;
    // Removal goes further than dying. The id itself is no longer valid, while the merely dead
    // device above still answered.
    EXPECT_EQ (get (device, address (kAudioObjectPropertyName), name), kAudioHardwareBadObjectError);
    // Starts at a nonzero value so that the zero below must have been written by the lookup.
    AudioObjectID found = 1;
    EXPECT_EQ (translate ("headset", found), noErr);
    EXPECT_EQ (found, 0u);
}

TEST_F (PropertiesTest, CustomPropertiesCarryCoreFoundationValues)
{
    auto setup = casim::stereoDevice ("Control", "control");
    setup.hidden = true;
    const auto device = casim::addDevice (setup);
    // The set handler below writes here through a reference, so this has to outlive every write to
    // the property.
    std::string lastMode;
    casim::CustomProperty mode;
    mode.selector = 'ovmm';
    mode.dataType = kAudioServerPlugInCustomPropertyDataTypeCFString;
    // Hands out a newly created string through the pointer, so each read passes one reference to
    // whoever asked for it.
    mode.get = [] (CFTypeRef* out) { *out = CFStringCreateWithCString (kCFAllocatorDefault, "unused", kCFStringEncodingUTF8); return (OSStatus) noErr; };
    mode.set = [&] (CFTypeRef value)
    {
        // The null test has to come first, because CFGetTypeID must not be given a null reference.
        // Values of another type are refused before the cast below.
        if (value == nullptr || CFGetTypeID (value) != CFStringGetTypeID())
            return (OSStatus) kAudioHardwareIllegalOperationError;
        // Holds 63 bytes of UTF-8 and the terminator, ample for the short mode names used here.
        char buffer[64] = {};
        CFStringGetCString ((CFStringRef) value, buffer, sizeof (buffer), kCFStringEncodingUTF8);
        lastMode = buffer;
        return (OSStatus) noErr;
    };
    ASSERT_TRUE (casim::addCustomProperty (device, mode));

    const auto a = address ('ovmm');
    CFStringRef text = CFSTR ("mix");
    // The property's value is the string reference itself, so the call passes the address of the
    // variable and the size of a pointer, not the length of the text.
    EXPECT_EQ (AudioObjectSetPropertyData (device, &a, 0, nullptr, sizeof (text), &text), noErr);
    // Checked without any waiting, so the set handler must have run before the write returned.
    EXPECT_EQ (lastMode, "mix");
    EXPECT_EQ (AudioObjectSetPropertyData (device, &a, 0, nullptr, 4, &text), kAudioHardwareBadPropertySizeError);
    // Reading goes through the get handler alone, which knows nothing of the "mix" just stored.
    // The two handlers are independent.
    EXPECT_EQ (getString (device, 'ovmm'), "unused");
    // Writing to the unknown object (control device not found yet) fails.
    EXPECT_EQ (AudioObjectSetPropertyData (0, &a, 0, nullptr, sizeof (text), &text), kAudioHardwareBadObjectError);

    auto list = address (kAudioObjectPropertyCustomPropertyInfoList);
    AudioServerPlugInCustomPropertyInfo info {};
    // Room for exactly one entry, which is enough because the device was given one custom
    // property.
    UInt32 size = sizeof (info);
    ASSERT_EQ (AudioObjectGetPropertyData (device, &list, 0, nullptr, &size, &info), noErr);
    EXPECT_EQ (info.mSelector, (UInt32) 'ovmm');
    EXPECT_EQ (info.mPropertyDataType, (UInt32) kAudioServerPlugInCustomPropertyDataTypeCFString);

    ListenerLog log;
    ASSERT_EQ (AudioObjectAddPropertyListener (device, &a, ListenerLog::proc, &log), noErr);
    // The change is announced by hand here, without a write, and has to reach listeners like any
    // other.
    casim::notifyPropertyChanged (device, a);
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (log.countOf ('ovmm'), 1u);
}

TEST_F (PropertiesTest, ServiceRestartRenumbersObjectsAndNotifies)
{
    const auto before = casim::addDevice (casim::stereoDevice ("Desk", "desk"));
    const auto second = casim::addDevice (casim::stereoDevice ("Other", "other"));
    // Makes the second device the default, unlike the automatic choice of the first. After the
    // restart this tells a preserved setting from one that was chosen afresh.
    ASSERT_EQ (set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), second), noErr);
    ASSERT_EQ (set (before, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput), 0.5f), noErr);
    // Clears the notifications from the setup, so that both logs below record only the restart.
    ASSERT_TRUE (casim::waitForNotifications());

    ListenerLog systemLog, deviceLog;
    auto any = address (kAudioObjectPropertySelectorWildcard, kAudioObjectPropertyScopeWildcard, kAudioObjectPropertyElementWildcard);
    ASSERT_EQ (AudioObjectAddPropertyListener (kAudioObjectSystemObject, &any, ListenerLog::proc, &systemLog), noErr);
    ASSERT_EQ (AudioObjectAddPropertyListener (before, &any, ListenerLog::proc, &deviceLog), noErr);

    casim::restartService();
    ASSERT_TRUE (casim::waitForNotifications());

    auto calls = systemLog.snapshot();
    // The restart arrives as a single call with several addresses, not as one call for each
    // property.
    ASSERT_EQ (calls.size(), 1u);
    ASSERT_GE (calls[0].addresses.size(), 2u);
    // The order matters to a listener that walks the addresses: it learns of the restart before it
    // is told to read the device list again.
    EXPECT_EQ (calls[0].addresses[0].mSelector, (UInt32) kAudioHardwarePropertyServiceRestarted);
    EXPECT_EQ (calls[0].addresses[1].mSelector, (UInt32) kAudioHardwarePropertyDevices);
    // The old device object disappears without a last notification, so a client has to learn of it
    // from the system object.
    EXPECT_TRUE (deviceLog.snapshot().empty());

    AudioObjectID after = 0, otherAfter = 0;
    ASSERT_EQ (translate ("desk", after), noErr);
    // Both ids are looked up again by UID, the only name that stays the same over a restart.
    ASSERT_EQ (translate ("other", otherAfter), noErr);
    EXPECT_NE (after, before);
    EXPECT_NE (after, 0u);
    // Compared with the new id of the same device: the default follows the device and not its old
    // number.
    EXPECT_EQ (getUInt32 (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice), otherAfter);
    Float32 volume = 0;
    EXPECT_EQ (get (after, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput), volume), noErr);
    // The volume set before the restart is carried over to the renumbered device.
    EXPECT_EQ (volume, 0.5f);
    UInt32 alive = 1;
    EXPECT_EQ (get (before, address (kAudioDevicePropertyDeviceIsAlive), alive), kAudioHardwareBadObjectError); // the old id is gone
}

namespace
{
// Wraps the entries in a minimal property list and returns its path. They go in as raw XML, so
// callers must write valid markup. Using the same name again replaces the earlier file.
std::string writeTable (const std::string& name, const std::string& entries)
{
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before its path is handed to the loader.
    std::ofstream (path) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" << entries << "</array></plist>\n";
    return path;
}
} // namespace

TEST_F (PropertiesTest, DeviceTablesComeFromPropertyLists)
{
    // The first device sets most of the keys. The second gives little more than its UID, leaving
    // the rest to defaults, and is both hidden and dead.
    const auto path = writeTable ("devices.plist", R"(
        <dict><key>uid</key><string>AppleUSBAudioEngine:OLVEX:OLVEX Mic:SN1B:1,2</string>
              <key>name</key><string>OLVEX Mic</string>
              <key>inputStreams</key><array><integer>1</integer></array>
              <key>outputStreams</key><array><integer>2</integer></array>
              <key>outputVolume</key><string>channels</string>
              <key>sampleRate</key><real>96000</real></dict>
        <dict><key>uid</key><string>control</string><key>hidden</key><true/>
              <key>alive</key><false/></dict>)");
    std::string error;
    ASSERT_TRUE (casim::loadDeviceTable (path, &error)) << error;
    const auto mic = casim::deviceForUID ("AppleUSBAudioEngine:OLVEX:OLVEX Mic:SN1B:1,2");
    // A lookup that finds nothing gives zero, and the reads below would then be about the wrong
    // object, so the test stops here.
    ASSERT_NE (mic, 0u);
    EXPECT_EQ (getString (mic, kAudioObjectPropertyName), "OLVEX Mic");
    Float64 rate = 0;
    EXPECT_EQ (get (mic, address (kAudioDevicePropertyNominalSampleRate), rate), noErr);
    EXPECT_EQ (rate, 96000.0);
    Float32 volume = 0;
    // Element 2 is the second channel. That it has a volume shows that "channels" in the table
    // selects controls for each channel.
    EXPECT_EQ (get (mic, address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, 2), volume), noErr);
    const auto control = casim::deviceForUID ("control");
    EXPECT_EQ (getUInt32 (control, kAudioDevicePropertyDeviceIsAlive), 0u);
    // The control device was loaded, since its UID is found above, but it is left out of the list.
    EXPECT_EQ (deviceList(), std::vector<AudioObjectID> { mic });

    // A table with a fault adds nothing and says where the fault is.
    struct Case
    {
        const char* entries;
        const char* message;
    };
    // Devices are numbered from 0 in the messages, so "device 1" is the second entry. That row
    // starts with a good device "a", which must not be added either. The "control" row clashes
    // with the table loaded above, and the last three give numbers that are not finite or far too
    // large for their fields.
    const Case faults[] = {
        { "<dict><key>name</key><string>x</string></dict>", "device 0: \"uid\": missing" },
        { "<dict><key>uid</key><string>a</string></dict><dict><key>uid</key><string>b</string><key>inputStreams</key><array><integer>0</integer></array></dict>",
          "device 1: \"inputStreams\": channel counts must be numbers from 1 to 64" },
        { "<dict><key>uid</key><string>a</string><key>outputVolume</key><string>loud</string></dict>",
          "device 0: \"outputVolume\": must be none, main, channels or both" },
        { "<dict><key>uid</key><string>control</string></dict>", "device \"control\" is present already" },
        { "<string>not a device</string>", "device 0: not a dictionary" },
        { "<dict><key>uid</key><string>a</string><key>bufferFrameSize</key><real>nan</real></dict>", "device 0: \"bufferFrameSize\": out of range" },
        { "<dict><key>uid</key><string>a</string><key>clockDomain</key><real>1e300</real></dict>", "device 0: \"clockDomain\": out of range" },
        { "<dict><key>uid</key><string>a</string><key>signalLevel</key><real>-1e300</real></dict>", "device 0: \"signalLevel\": out of range" },
    };
    for (auto& f : faults)
    {
        // Cleared for each row, so that a message left over from the previous one cannot pass for
        // this one's.
        error.clear();
        EXPECT_FALSE (casim::loadDeviceTable (writeTable ("bad.plist", f.entries), &error));
        EXPECT_EQ (error, f.message);
        // The check for all or nothing: most rows use the UID "a", and no device of that name may
        // remain after a failed load.
        EXPECT_EQ (casim::deviceForUID ("a"), 0u);
    }
    EXPECT_FALSE (casim::loadDeviceTable (::testing::TempDir() + "missing.plist", &error));
    // A directory exists but cannot be read as a table. It has to be reported as unreadable, with
    // its path in the message.
    EXPECT_FALSE (casim::loadDeviceTable (::testing::TempDir(), &error));
    EXPECT_EQ (error, "cannot read " + ::testing::TempDir());
}

namespace
{
struct OneShot
{
    std::atomic<int> calls { 0 };
    // Removes its own registration during its first call, using the object and client it was
    // called with. The address has to match the one that was registered.
    static OSStatus proc (AudioObjectID object, UInt32, const AudioObjectPropertyAddress*, void* client)
    {
        auto* self = static_cast<OneShot*> (client);
        ++self->calls;
        auto a = address (kAudioDevicePropertyNominalSampleRate);
        return AudioObjectRemovePropertyListener (object, &a, proc, client); // from inside its own call
    }
};
} // namespace

TEST_F (PropertiesTest, AListenerCanRemoveItselfWhileItRuns)
{
    const auto device = casim::addDevice (casim::stereoDevice ("D", "d"));
    OneShot once;
    auto a = address (kAudioDevicePropertyNominalSampleRate);
    ASSERT_EQ (AudioObjectAddPropertyListener (device, &a, OneShot::proc, &once), noErr);
    EXPECT_EQ (set (device, a, 96000.0), noErr);
    // Follows at once, without waiting for the first notification. The second change may already
    // be queued when the listener removes itself, and must still not reach it.
    EXPECT_EQ (set (device, a, 44100.0), noErr);
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_EQ (once.calls.load(), 1);
}

TEST_F (PropertiesTest, BlocksWithTheMainQueueRunOnTheMessageThread)
{
    const auto device = casim::addDevice (casim::stereoDevice ("D", "d"));
    std::atomic<bool> ran { false }, onMessageThread { false };
    AudioObjectPropertyListenerBlock block = [&] (UInt32, const AudioObjectPropertyAddress*)
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // Set last, because the waiting loop ends as soon as it sees this and the thread check is
        // read straight after.
        ran = true;
    };
    const auto rate = address (kAudioDevicePropertyNominalSampleRate);
    ASSERT_EQ (AudioObjectAddPropertyListenerBlock (device, &rate, dispatch_get_main_queue(), block), noErr);
    EXPECT_EQ (set (device, rate, 96000.0), noErr);
    // Blocks on the main queue run only while the main thread processes its events, so the test
    // has to run the message loop instead of merely waiting.
    ASSERT_TRUE (olvex::test::runMessageLoopUntil ([&] { return ran.load(); }));
    EXPECT_TRUE (onMessageThread.load());
    // Removed with the same queue and block as in the registration, before the local variables
    // captured by reference go out of scope.
    EXPECT_EQ (AudioObjectRemovePropertyListenerBlock (device, &rate, dispatch_get_main_queue(), block), noErr);
}
