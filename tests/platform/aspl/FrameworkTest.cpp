// The plug-in framework on its own: objects driven through the driver interface, as the server
// drives them, with a host that records what it is told.
#include <aspl/Driver.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
/** A host that keeps every change notice and performs configuration changes at once. */
struct RecordingHost
{
    // The interface comes first, so a pointer to it is also a pointer to the block, and self,
    // right behind it, leads to the host. The callbacks are plain functions and have no other way
    // to their object. Because self is fixed at construction, a RecordingHost must stay where it
    // was made: a copy would still point to the old one.
    struct Block
    {
        AudioServerPlugInHostInterface interface;
        RecordingHost* self;
    } block { { &propertiesChanged, &copy, &write, &remove, &request }, this };

    std::vector<std::pair<AudioObjectID, AudioObjectPropertySelector>> notices;
    std::vector<UInt64> requests;
    // Must be set before a request comes in with performAtOnce on, as request() calls through it;
    // the fixture does so in its constructor.
    AudioServerPlugInDriverRef driver = nullptr;
    // When true, a change is carried out inside the request itself. When false, just its action
    // number is kept, and the test performs it later.
    bool performAtOnce = true;

    AudioServerPlugInHostRef ref() const { return &block.interface; }
    static RecordingHost& of (AudioServerPlugInHostRef host) { return *reinterpret_cast<const Block*> (host)->self; }

    // One call may carry several addresses, and each becomes an entry of its own. Scope and
    // element are dropped, so notices tell apart only object and selector.
    static OSStatus propertiesChanged (AudioServerPlugInHostRef host, AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses)
    {
        for (UInt32 i = 0; i < count; ++i)
            of (host).notices.emplace_back (object, addresses[i].mSelector);
        return noErr;
    }
    // Answers that nothing is stored: success with a null value.
    static OSStatus copy (AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef* out)
    {
        *out = nullptr;
        return noErr;
    }
    static OSStatus write (AudioServerPlugInHostRef, CFStringRef, CFPropertyListRef) { return noErr; }
    static OSStatus remove (AudioServerPlugInHostRef, CFStringRef) { return noErr; }
    // Hands the action and info back unchanged, as the server would, and returns the driver's own
    // result.
    static OSStatus request (AudioServerPlugInHostRef host, AudioObjectID device, UInt64 action, void* info)
    {
        auto& self = of (host);
        self.requests.push_back (action);
        return self.performAtOnce ? (*self.driver)->PerformDeviceConfigurationChange (self.driver, device, action, info) : noErr;
    }

    // Looks for the pair anywhere in the list and does not tell how often it came; a test that
    // cares for the number checks notices.size().
    bool noticed (AudioObjectID object, AudioObjectPropertySelector selector) const
    {
        return std::find (notices.begin(), notices.end(), std::make_pair (object, selector)) != notices.end();
    }
};

/** Records what the device's IO handler is given. */
struct RecordingIO : aspl::IORequestHandler
{
    void OnReadClientInput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp, void* bytes,
                            UInt32 size) override
    {
        // The time stamp loses its fraction, so client 1 reading 512 bytes at 1024.0 gives "read 1
        // @1024 512".
        calls.push_back ("read " + std::to_string (client->GetClientID()) + " @" + std::to_string ((long) timestamp) + " " + std::to_string (size));
        // Marks the first sample, so the caller can see that the handler wrote into the very
        // buffer that was passed to the driver.
        static_cast<float*> (bytes)[0] = 0.5f;
    }
    void OnProcessClientOutput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp,
                                Float32*, UInt32 frames) override
    {
        // The last number counts frames here, while the read and write entries count bytes.
        calls.push_back ("process " + std::to_string (client->GetClientID()) + " @" + std::to_string ((long) timestamp) + " " + std::to_string (frames));
    }
    void OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp, const void*, UInt32 size) override
    {
        // The mix belongs to no single client, so this entry names none.
        calls.push_back ("write @" + std::to_string ((long) timestamp) + " " + std::to_string (size));
    }
    std::vector<std::string> calls;
};

/** A device with the two custom property forms, a getter with a side effect and one without setter. */
class Knobs : public aspl::Device
{
public:
    // The order of these calls is the order in which the properties are later listed. The third is
    // given no setter, which makes it read-only.
    explicit Knobs (std::shared_ptr<const aspl::Context> context, const aspl::DeviceParameters& params) : Device (std::move (context), params)
    {
        RegisterCustomProperty ('mode', *this, &Knobs::getMode, &Knobs::setMode);
        RegisterCustomProperty ('list', *this, &Knobs::getList, &Knobs::setList);
        RegisterCustomProperty ('read', *this, &Knobs::readAndCount);
    }
    ~Knobs() override
    {
        if (list != nullptr)
            CFRelease (list);
    }
    int reads = 0;
    std::string mode = "off";

private:
    // Returns a reference the caller must release, and the other getters do the same: getList and
    // readAndCount retain what they hand out. The tests therefore release every value they read.
    CFStringRef getMode() const { return CFStringCreateWithCString (kCFAllocatorDefault, mode.c_str(), kCFStringEncodingUTF8); }
    void setMode (CFStringRef value)
    {
        // Room for 15 bytes of UTF-8 and the closing zero, so the texts given to this property
        // must be short.
        char text[16] = {};
        CFStringGetCString (value, text, sizeof (text), kCFStringEncodingUTF8);
        mode = text;
    }
    // Null until something is set; CFRetain must not be given null, hence the check.
    CFPropertyListRef getList() const { return list != nullptr ? CFRetain (list) : nullptr; }
    void setList (CFPropertyListRef value)
    {
        if (list != nullptr)
            CFRelease (list);
        list = CFRetain (value);
    }
    // Counts its own calls, so a test can tell whether a question about size, presence or
    // settability ran the getter by mistake.
    CFPropertyListRef readAndCount()
    {
        ++reads;
        return CFRetain (kCFBooleanTrue);
    }
    CFPropertyListRef list = nullptr;
};

// Builds a complete plug-in with one device, reached through the driver's function table as the
// server would reach it. The host is ready but not connected: a test that needs notices has to
// call Initialize first.
struct FrameworkTest : ::testing::Test
{
    FrameworkTest()
    {
        aspl::DeviceParameters params;
        params.Name = "Knobs";
        params.DeviceUID = "knobs-uid";
        params.SampleRate = 96000.0;
        device = std::make_shared<Knobs> (context, params);
        // Both streams are added before the device joins the plug-in. A published device would ask
        // the host for a configuration change instead, and no host is connected yet.
        inputStream = device->AddStreamAsync (aspl::Direction::Input);
        outputStream = device->AddStreamWithControlsAsync (aspl::Direction::Output);
        device->SetIOHandler (&io);
        plugin->AddDevice (device);
        host.driver = ref;
    }

    template <typename T>
    OSStatus read (AudioObjectID object, AudioObjectPropertySelector selector, T& value, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal)
    {
        // The size of T is passed as the room available, and the answered size is dropped, so
        // callers learn the status and the value. Tests that expect lists call the table directly.
        const AudioObjectPropertyAddress a { selector, scope, kAudioObjectPropertyElementMain };
        UInt32 size = 0;
        return (*ref)->GetPropertyData (ref, object, 1, &a, 0, nullptr, sizeof (T), &size, &value);
    }
    template <typename T>
    OSStatus write (AudioObjectID object, AudioObjectPropertySelector selector, const T& value)
    {
        // The size of T goes along as the data size, so the type a test passes matters: a float
        // literal sends 4 bytes where a Float64 needs 8.
        const AudioObjectPropertyAddress a { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
        return (*ref)->SetPropertyData (ref, object, 1, &a, 0, nullptr, sizeof (T), &value);
    }
    // The process id is 1000 plus the client id, so client 1 has 1001. The bundle string is
    // created here and belongs to the caller, who has to release mBundleID.
    AudioServerPlugInClientInfo client (UInt32 id, const char* bundle)
    {
        return { id, (pid_t) (1000 + id), true, CFStringCreateWithCString (kCFAllocatorDefault, bundle, kCFStringEncodingUTF8) };
    }

    // Members are initialised in this order, and the later ones use the earlier: the plug-in takes
    // the context, the driver takes both, and ref comes from the driver. The no-op tracer keeps
    // the test output quiet.
    std::shared_ptr<aspl::Context> context = std::make_shared<aspl::Context> (std::make_shared<aspl::Tracer> (aspl::Tracer::Mode::Noop));
    std::shared_ptr<aspl::Plugin> plugin = std::make_shared<aspl::Plugin> (context);
    std::shared_ptr<Knobs> device;
    std::shared_ptr<aspl::Stream> inputStream, outputStream;
    RecordingIO io;
    aspl::Driver driver { context, plugin };
    AudioServerPlugInDriverRef ref = driver.GetReference();
    RecordingHost host;
};
} // namespace

// Checks the buffer first on one thread, with a value held during a write, and then with a second
// thread that reads while this one writes.
TEST (DoubleBuffer, AReaderKeepsItsValueWhileWritersPublishAndNeverSeesAHalfWrittenOne)
{
    // Every published vector holds one number 64 times, so two different numbers in a single
    // vector can only come from a half-finished write.
    aspl::DoubleBuffer<std::vector<int>> buffer (std::vector<int> (64, 0));
    {
        auto held = buffer.Get();
        buffer.Set (std::vector<int> (64, 1)); // goes to the other slot: no wait for the reader
        EXPECT_EQ (held->front(), 0);
        EXPECT_EQ (buffer.Get()->front(), 1);
    }

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 }, reads { 0 };
    std::thread reader ([&]
    {
        while (! done.load())
        {
            auto value = buffer.Get();
            if (std::any_of (value->begin(), value->end(), [&] (int v) { return v != value->front(); }))
                ++torn;
            ++reads;
        }
    });
    // Waits for the first read, so that the writes below do not run out before the reader thread
    // has started.
    while (reads.load() == 0)
        std::this_thread::yield();
    // Write until the reader has read a good many times in between (bounded).
    int written = 2;
    // Values start at 2, since 0 and 1 are used above, and written grows after each Set. The last
    // published value is therefore written - 1, which the final check expects. The loop ends after
    // 2000 more reads or at a million.
    for (const int start = reads.load(); reads.load() - start < 2000 && written < 1000000; ++written)
        buffer.Set (std::vector<int> (64, written));
    done = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (buffer.Get()->back(), written - 1);
}

TEST_F (FrameworkTest, TheDriverReferenceIsTheFactorysAndItsTableCanBeChanged)
{
    EXPECT_EQ (aspl::Driver::GetDriver (ref), &driver);
    void* asked = nullptr;
    // A successful query hands out the same reference and, by the COM rules, adds a count; the
    // Release below gives it back. The refused query adds none.
    EXPECT_EQ ((*ref)->QueryInterface (ref, CFUUIDGetUUIDBytes (kAudioServerPlugInDriverInterfaceUUID), &asked), S_OK);
    EXPECT_EQ (asked, (void*) ref);
    EXPECT_EQ ((*ref)->QueryInterface (ref, CFUUIDGetUUIDBytes (kAudioServerPlugInTypeUUID), &asked), E_NOINTERFACE);
    (*ref)->Release (ref);

    // A plug-in may put its own Initialize in front of the framework's.
    static decltype (AudioServerPlugInDriverInterface::Initialize) saved = nullptr;
    static int calls = 0;
    // The old pointer must be read before the entry is replaced, or the new function would call
    // itself without end. It is static because a lambda that becomes a plain function pointer
    // cannot capture.
    saved = (*ref)->Initialize;
    (*ref)->Initialize = [] (AudioServerPlugInDriverRef d, AudioServerPlugInHostRef h)
    {
        ++calls;
        return saved (d, h);
    };
    EXPECT_EQ ((*ref)->Initialize (ref, host.ref()), noErr);
    EXPECT_EQ (calls, 1);
    // The host is known to the context, so the replacement passed the call on to the framework's
    // own Initialize.
    EXPECT_EQ (context->GetHost(), host.ref());
}

TEST_F (FrameworkTest, DevicesAnswerTheServersPropertyQuestions)
{
    // There is room for four ids, and the returned size tells how many came: 4 bytes mean one
    // device.
    AudioObjectID listed[4] = {};
    const AudioObjectPropertyAddress list { kAudioPlugInPropertyDeviceList, kAudioObjectPropertyScopeGlobal, 0 };
    UInt32 size = 0;
    ASSERT_EQ ((*ref)->GetPropertyData (ref, kAudioObjectPlugInObject, 1, &list, 0, nullptr, sizeof (listed), &size, listed), noErr);
    ASSERT_EQ (size, sizeof (AudioObjectID));
    EXPECT_EQ (listed[0], device->GetID());

    const AudioObjectPropertyAddress translate { kAudioPlugInPropertyTranslateUIDToDevice, kAudioObjectPropertyScopeGlobal, 0 };
    // The UID travels as the qualifier: the driver gets the address of the reference and the size
    // of a pointer, not the characters.
    CFStringRef uid = CFSTR ("knobs-uid");
    AudioObjectID found = 0;
    ASSERT_EQ ((*ref)->GetPropertyData (ref, kAudioObjectPlugInObject, 1, &translate, sizeof (uid), &uid, sizeof (found), &size, &found), noErr);
    EXPECT_EQ (found, device->GetID());

    const auto id = device->GetID();
    AudioObjectID streams[4] = {};
    // The input scope leaves out the output stream, so one id comes back although the device has
    // two streams.
    const AudioObjectPropertyAddress inputStreams { kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput, 0 };
    ASSERT_EQ ((*ref)->GetPropertyData (ref, id, 1, &inputStreams, 0, nullptr, sizeof (streams), &size, streams), noErr);
    ASSERT_EQ (size, sizeof (AudioObjectID));
    EXPECT_EQ (streams[0], inputStream->GetID());
    AudioStreamBasicDescription format {};
    ASSERT_EQ (read (outputStream->GetID(), kAudioStreamPropertyPhysicalFormat, format), noErr);
    EXPECT_EQ (format.mSampleRate, 96000.0);
    EXPECT_EQ (format.mChannelsPerFrame, 2u);
    // Two channels of 4 bytes each.
    EXPECT_EQ (format.mBytesPerFrame, 8u);
    UInt32 value = 0;
    ASSERT_EQ (read (outputStream->GetID(), kAudioStreamPropertyDirection, value), noErr);
    // In Core Audio a direction of 0 means output and 1 means input.
    EXPECT_EQ (value, 0u);
    AudioObjectID owner = 0;
    ASSERT_EQ (read (outputStream->GetID(), kAudioObjectPropertyOwner, owner), noErr);
    EXPECT_EQ (owner, id);

    AudioObjectID controls[4] = {};
    const AudioObjectPropertyAddress controlList { kAudioObjectPropertyControlList, kAudioObjectPropertyScopeGlobal, 0 };
    ASSERT_EQ ((*ref)->GetPropertyData (ref, id, 1, &controlList, 0, nullptr, sizeof (controls), &size, controls), noErr);
    // The two controls came with the output stream, which was added with controls; the input
    // stream brought none. The volume control is listed first.
    ASSERT_EQ (size, 2 * sizeof (AudioObjectID));
    AudioClassID cls = 0;
    ASSERT_EQ (read (controls[0], kAudioObjectPropertyClass, cls), noErr);
    EXPECT_EQ (cls, (AudioClassID) kAudioVolumeControlClassID);
    // A level outside 0 to 1 is not an error: the write succeeds, and the value is brought into
    // range before it is stored.
    EXPECT_EQ (write (controls[0], kAudioLevelControlPropertyScalarValue, 2.0f), noErr);
    Float32 scalar = 0;
    ASSERT_EQ (read (controls[0], kAudioLevelControlPropertyScalarValue, scalar), noErr);
    EXPECT_EQ (scalar, 1.0f); // clamped

    // Writes: the rate must be one on offer; other standard properties are not the client's.
    EXPECT_EQ (write (id, kAudioDevicePropertyNominalSampleRate, 48000.0), kAudioDeviceUnsupportedFormatError);
    // The rate itself is right, but it comes as 4 bytes and not 8, so the size is refused whatever
    // the value.
    EXPECT_EQ (write (id, kAudioDevicePropertyNominalSampleRate, 96000.0f), kAudioHardwareBadPropertySizeError);
    // Three refusals with three errors: a known property that clients may not set, a selector the
    // device does not know, and an object id that does not exist.
    EXPECT_EQ (write (id, kAudioDevicePropertyIsHidden, UInt32 { 1 }), kAudioHardwareUnsupportedOperationError);
    EXPECT_EQ (write (id, 'nope', UInt32 { 1 }), kAudioHardwareUnknownPropertyError);
    EXPECT_EQ (write (12345, kAudioDevicePropertyIsHidden, UInt32 { 1 }), kAudioHardwareBadObjectError);
}

TEST_F (FrameworkTest, CustomPropertiesInBothFormsWithTheirChecks)
{
    const auto id = device->GetID();
    AudioServerPlugInCustomPropertyInfo infos[4] = {};
    const AudioObjectPropertyAddress info { kAudioObjectPropertyCustomPropertyInfoList, kAudioObjectPropertyScopeGlobal, 0 };
    UInt32 size = 0;
    ASSERT_EQ ((*ref)->GetPropertyData (ref, id, 1, &info, 0, nullptr, sizeof (infos), &size, infos), noErr);
    ASSERT_EQ (size, 3 * sizeof (AudioServerPlugInCustomPropertyInfo));
    // Listed in the order of registration: 'mode' with its string accessors, then 'list' with its
    // property-list accessors.
    EXPECT_EQ (infos[0].mPropertyDataType, (UInt32) kAudioServerPlugInCustomPropertyDataTypeCFString);
    EXPECT_EQ (infos[1].mPropertyDataType, (UInt32) kAudioServerPlugInCustomPropertyDataTypeCFPropertyList);

    EXPECT_EQ (write (id, 'mode', (CFTypeRef) CFSTR ("mix")), noErr);
    EXPECT_EQ (device->mode, "mix");
    EXPECT_EQ (write (id, 'mode', (CFTypeRef) kCFBooleanTrue), kAudioHardwareIllegalOperationError); // the string form takes strings only
    EXPECT_EQ (write (id, 'mode', (CFTypeRef) nullptr), kAudioHardwareIllegalOperationError);
    // Four bytes cannot hold a reference, so this fails on the size before the content is looked
    // at.
    EXPECT_EQ (write (id, 'mode', UInt32 { 1 }), kAudioHardwareBadPropertySizeError);
    // None of the three refused writes reached the setter.
    EXPECT_EQ (device->mode, "mix");
    CFStringRef mode = nullptr;
    ASSERT_EQ (read (id, 'mode', mode), noErr);
    EXPECT_EQ (CFStringCompare (mode, CFSTR ("mix"), 0), kCFCompareEqualTo);
    CFRelease (mode);

    // Any number would do; size just supplies an int. The test compares references, not values.
    auto number = CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &size);
    EXPECT_EQ (write (id, 'list', (CFTypeRef) number), noErr);
    CFTypeRef back = nullptr;
    ASSERT_EQ (read (id, 'list', back), noErr);
    // The same object comes back, not a copy. The device keeps its own reference, so both of the
    // test's can be released.
    EXPECT_EQ (back, (CFTypeRef) number);
    CFRelease (back);
    CFRelease (number);

    // Read-only, and a getter with side effects runs only when the value is read.
    Boolean settable = true;
    const AudioObjectPropertyAddress readOnly { 'read', kAudioObjectPropertyScopeGlobal, 0 };
    ASSERT_EQ ((*ref)->IsPropertySettable (ref, id, 1, &readOnly, &settable), noErr);
    EXPECT_FALSE (settable);
    EXPECT_EQ (write (id, 'read', (CFTypeRef) kCFBooleanTrue), kAudioHardwareUnsupportedOperationError);
    ASSERT_EQ ((*ref)->GetPropertyDataSize (ref, id, 1, &readOnly, 0, nullptr, &size), noErr);
    EXPECT_EQ (size, sizeof (CFTypeRef));
    EXPECT_TRUE ((*ref)->HasProperty (ref, id, 1, &readOnly));
    // Asking for settability, size and presence, and the refused write, have not run the getter;
    // the read that follows runs it once.
    EXPECT_EQ (device->reads, 0);
    ASSERT_EQ (read (id, 'read', back), noErr);
    EXPECT_EQ (device->reads, 1);
    CFRelease (back);
}

TEST_F (FrameworkTest, ChangesAreToldToTheHostOnceItIsThere)
{
    device->SetIsHidden (true);
    EXPECT_TRUE (host.notices.empty()); // not initialised: nobody to tell
    ASSERT_EQ ((*ref)->Initialize (ref, host.ref()), noErr);

    device->SetIsHidden (false);
    device->SetIsHidden (false); // no change, no notice
    // The change made before Initialize is not told afterwards, and repeating a value tells
    // nothing, which leaves one notice.
    EXPECT_EQ (host.notices.size(), 1u);
    EXPECT_TRUE (host.noticed (device->GetID(), kAudioDevicePropertyIsHidden));

    auto second = std::make_shared<aspl::Device> (context);
    plugin->AddDevice (second);
    EXPECT_TRUE (host.noticed (kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList));
    // The fixture's own device has index 0.
    EXPECT_EQ (plugin->GetDeviceByIndex (1), second);
    EXPECT_EQ (plugin->GetDeviceIDByUID (second->GetDeviceUID()), second->GetID());

    // A published device changes its layout only when the server performs the change.
    host.performAtOnce = false;
    // The stream object is returned at once, but the device does not list it yet: the host has
    // recorded a request and has not performed it.
    auto added = second->AddStreamAsync (aspl::Direction::Output);
    ASSERT_EQ (host.requests.size(), 1u);
    EXPECT_TRUE (second->GetStreams().empty());
    // Hands the recorded action number back, as the server would, and the waiting change takes
    // effect within this call.
    ASSERT_EQ ((*ref)->PerformDeviceConfigurationChange (ref, second->GetID(), host.requests[0], nullptr), noErr);
    ASSERT_EQ (second->GetStreams().size(), 1u);
    EXPECT_EQ (second->GetStreams()[0], added);
    EXPECT_TRUE (host.noticed (second->GetID(), kAudioDevicePropertyStreams));
    // An action number is good for one use; a second try is refused, so the stream cannot be added
    // twice.
    EXPECT_EQ ((*ref)->PerformDeviceConfigurationChange (ref, second->GetID(), host.requests[0], nullptr), kAudioHardwareIllegalOperationError);
}

TEST_F (FrameworkTest, ClientsAndIOReachTheHandlers)
{
    auto a = client (1, "com.example.a");
    ASSERT_EQ ((*ref)->AddDeviceClient (ref, device->GetID(), &a), noErr);
    // The id is already taken by the first call, so a second client with it is refused.
    EXPECT_EQ ((*ref)->AddDeviceClient (ref, device->GetID(), &a), kAudioHardwareIllegalOperationError);
    ASSERT_NE (device->GetClientByID (1), nullptr);
    EXPECT_EQ (device->GetClientByID (1)->GetBundleID(), "com.example.a");
    EXPECT_EQ (device->GetClientByID (1)->GetProcessID(), 1001);

    const auto id = device->GetID();
    Boolean will = false, inPlace = false;
    ASSERT_EQ ((*ref)->WillDoIOOperation (ref, id, 1, kAudioServerPlugInIOOperationReadInput, &will, &inPlace), noErr);
    EXPECT_TRUE (will);
    // The device offers to read input but leaves mixing to the server, so MixOutput is answered
    // with false.
    ASSERT_EQ ((*ref)->WillDoIOOperation (ref, id, 1, kAudioServerPlugInIOOperationMixOutput, &will, &inPlace), noErr);
    EXPECT_FALSE (will);

    AudioServerPlugInIOCycleInfo cycle {};
    // Input and output times differ, so the recorded calls show which of the two each operation
    // was given.
    cycle.mInputTime.mSampleTime = 1024;
    cycle.mOutputTime.mSampleTime = 2048;
    float buffer[2 * 64] = {};
    ASSERT_EQ ((*ref)->StartIO (ref, id, 1), noErr);
    EXPECT_TRUE (device->IsRunning());
    EXPECT_EQ ((*ref)->DoIOOperation (ref, id, inputStream->GetID(), 1, kAudioServerPlugInIOOperationReadInput, 64, &cycle, buffer, nullptr), noErr);
    EXPECT_EQ (buffer[0], 0.5f);
    EXPECT_EQ ((*ref)->DoIOOperation (ref, id, outputStream->GetID(), 1, kAudioServerPlugInIOOperationProcessOutput, 64, &cycle, buffer, nullptr),
               noErr);
    EXPECT_EQ ((*ref)->DoIOOperation (ref, id, outputStream->GetID(), 1, kAudioServerPlugInIOOperationWriteMix, 64, &cycle, buffer, nullptr), noErr);
    // Three bad calls: client 9 was never added, stream 999 does not exist, and the last has no
    // buffer. Each has its own error, and none reaches the handler, as the list of calls below
    // shows.
    EXPECT_EQ ((*ref)->DoIOOperation (ref, id, outputStream->GetID(), 9, kAudioServerPlugInIOOperationProcessOutput, 64, &cycle, buffer, nullptr),
               kAudioHardwareBadObjectError);
    EXPECT_EQ ((*ref)->DoIOOperation (ref, id, 999, 1, kAudioServerPlugInIOOperationWriteMix, 64, &cycle, buffer, nullptr),
               kAudioHardwareBadStreamError);
    EXPECT_EQ ((*ref)->DoIOOperation (ref, id, outputStream->GetID(), 1, kAudioServerPlugInIOOperationWriteMix, 64, &cycle, nullptr, nullptr),
               kAudio_ParamError);
    // 64 frames of two 4-byte channels make 512 bytes for the read and the write; processing is
    // told the 64 frames.
    EXPECT_EQ (io.calls, (std::vector<std::string> { "read 1 @1024 512", "process 1 @2048 64", "write @2048 512" }));

    // Zero time stamps: whole periods (one second at the rate unless set) from the first start.
    Float64 sampleTime = -1;
    UInt64 hostTime = 0, seed = 0;
    ASSERT_EQ ((*ref)->GetZeroTimeStamp (ref, id, 1, &sampleTime, &hostTime, &seed), noErr);
    // At 96000 frames a second the period is 96000 frames, so the time must be a multiple of that.
    // The starting value of -1 would fail if the driver wrote nothing.
    EXPECT_EQ (std::fmod (sampleTime, 96000.0), 0.0);
    EXPECT_EQ (seed, 1u);
    EXPECT_EQ (device->GetLastZeroTimestamp(), sampleTime);

    ASSERT_EQ ((*ref)->StopIO (ref, id, 1), noErr);
    // IO was started once, so the second stop finds nothing running.
    EXPECT_EQ ((*ref)->StopIO (ref, id, 1), kAudioHardwareNotRunningError);
    ASSERT_EQ ((*ref)->RemoveDeviceClient (ref, id, &a), noErr);
    EXPECT_EQ (device->GetClientByID (1), nullptr);
    // Removal frees the id, so a repeat no longer finds the client.
    EXPECT_EQ ((*ref)->RemoveDeviceClient (ref, id, &a), kAudioHardwareBadObjectError);
    CFRelease (a.mBundleID);
}
