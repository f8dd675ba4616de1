// Helpers for the plug-in's tests: the plug-in loaded by the simulated audio server, its objects
// asked through its driver (as the server asks them), and IO procs of this process that record
// their input or play a signal.
#pragma once

#include "platform/coreaudio/HalTestSupport.h"

#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace plugin_test
{
using namespace hal_test;

inline constexpr const char* kBundleID = "com.MarrowfieldWorks.OLVEX.ASP";
inline constexpr Float64 kRate = 96000.0;
inline constexpr UInt32 kFrames = 512; // the server's IO buffer

inline AudioServerPlugInDriverRef driver()
{
    return casim::plugInDriver (kBundleID);
}

/** A property of a plug-in object as the plug-in answers it (not through the HAL's mirror). */
template <typename T>
OSStatus plugInProperty (AudioObjectID object, AudioObjectPropertySelector selector, T& value,
                         AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal, UInt32 qualifierSize = 0,
                         const void* qualifier = nullptr)
{
    const AudioObjectPropertyAddress a { selector, scope, kAudioObjectPropertyElementMain };
    UInt32 size = 0;
    auto d = driver();
    return (*d)->GetPropertyData (d, object, 0, &a, qualifierSize, qualifier, sizeof (T), &size, &value);
}

template <typename T>
std::vector<T> plugInArray (AudioObjectID object, AudioObjectPropertySelector selector,
                            AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal)
{
    const AudioObjectPropertyAddress a { selector, scope, kAudioObjectPropertyElementMain };
    auto d = driver();
    UInt32 size = 0;
    if ((*d)->GetPropertyDataSize (d, object, 0, &a, 0, nullptr, &size) != noErr)
        return {};
    std::vector<T> values (size / sizeof (T));
    if (values.empty() || (*d)->GetPropertyData (d, object, 0, &a, 0, nullptr, size, &size, values.data()) != noErr)
        return {};
    values.resize (size / sizeof (T));
    return values;
}

inline std::string cfText (CFStringRef s)
{
    char text[1024] = {};
    if (s != nullptr)
        CFStringGetCString (s, text, sizeof (text), kCFStringEncodingUTF8);
    return text;
}

inline std::string plugInString (AudioObjectID object, AudioObjectPropertySelector selector)
{
    CFStringRef s = nullptr;
    if (plugInProperty (object, selector, s) != noErr || s == nullptr)
        return {};
    auto text = cfText (s);
    CFRelease (s);
    return text;
}

/** The plug-in's own object id of a device. */
inline AudioObjectID plugInDevice (const std::string& uid)
{
    auto text = cfString (uid);
    AudioObjectID device = kAudioObjectUnknown;
    plugInProperty (kAudioObjectPlugInObject, kAudioPlugInPropertyTranslateUIDToDevice, device, kAudioObjectPropertyScopeGlobal,
                    sizeof (text), &text);
    CFRelease (text);
    return device;
}

/** An IO proc of this process on a plug-in device (by its HAL id): records every input channel
    from the first cycle on, and plays one signal per output channel (silence where none). */
struct IOProc
{
    IOProc (AudioObjectID halDevice, UInt32 inputChannels, size_t framesToRecord, std::vector<casim::Signal> output = {})
        : device (halDevice), input (inputChannels), signals (std::move (output)), capacity (framesToRecord)
    {
        for (auto& channel : input)
            channel.reserve (capacity);
        EXPECT_EQ (AudioDeviceCreateIOProcID (device, &IOProc::proc, this, &id), noErr);
    }
    ~IOProc()
    {
        AudioDeviceStop (device, id);
        AudioDeviceDestroyIOProcID (device, id);
    }
    void start() { EXPECT_EQ (AudioDeviceStart (device, id), noErr); }
    void stop() { EXPECT_EQ (AudioDeviceStop (device, id), noErr); }

    static OSStatus proc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp* inputTime, AudioBufferList* out,
                          const AudioTimeStamp* outputTime, void* client)
    {
        auto& self = *static_cast<IOProc*> (client);
        if (in->mNumberBuffers > 0 && ! self.input.empty())
        {
            const auto& buffer = in->mBuffers[0];
            const UInt32 width = buffer.mNumberChannels;
            const UInt32 frames = buffer.mDataByteSize / (4 * width);
            if (self.input[0].empty())
                self.firstInputTime = inputTime->mSampleTime;
            const auto* data = static_cast<const Float32*> (buffer.mData);
            for (UInt32 i = 0; i < frames && self.input[0].size() < self.capacity; ++i)
                for (UInt32 c = 0; c < width && c < self.input.size(); ++c)
                    self.input[c].push_back (data[i * width + c]);
            self.recorded.store (self.input[0].size(), std::memory_order_release);
        }
        for (UInt32 b = 0; b < out->mNumberBuffers; ++b)
        {
            auto* data = static_cast<Float32*> (out->mBuffers[b].mData);
            const UInt32 width = out->mBuffers[b].mNumberChannels;
            for (UInt32 i = 0; i < out->mBuffers[b].mDataByteSize / (4 * width); ++i)
                for (UInt32 c = 0; c < width; ++c)
                    data[i * width + c] = c < self.signals.size() ? self.signals[c].sampleAt (outputTime->mSampleTime + i, kRate) : 0.0f;
        }
        return noErr;
    }

    AudioObjectID device;
    AudioDeviceIOProcID id = nullptr;
    std::vector<std::vector<Float32>> input;
    std::atomic<size_t> recorded { 0 }; // frames in input, for a thread that waits on the IO thread
    Float64 firstInputTime = -1.0;
    std::vector<casim::Signal> signals;
    size_t capacity;
};

//==============================================================================
// Property-list values as the application builds them, and the control device's properties
// written and read through the HAL as an application does.

struct CFReleaser
{
    void operator() (const void* ref) const
    {
        if (ref != nullptr)
            CFRelease (ref);
    }
};
/** An owned CF reference (shared, so that tables of values can be written as lists). */
using CF = std::shared_ptr<const void>;

inline CF own (CFTypeRef ref)
{
    return CF (ref, CFReleaser {});
}
inline CF str (const std::string& text)
{
    return own (cfString (text));
}
inline CF num (SInt32 value)
{
    return own (CFNumberCreate (kCFAllocatorDefault, kCFNumberSInt32Type, &value));
}
inline CF real (Float64 value)
{
    return own (CFNumberCreate (kCFAllocatorDefault, kCFNumberFloat64Type, &value));
}
inline CF boolean (bool value)
{
    return own (CFRetain (value ? kCFBooleanTrue : kCFBooleanFalse));
}
inline CF dict (std::vector<std::pair<std::string, CF>> entries)
{
    auto d = CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    for (auto& [key, value] : entries)
        CFDictionarySetValue (d, str (key).get(), value.get());
    return own (d);
}
inline CF array (std::vector<CF> items)
{
    auto a = CFArrayCreateMutable (kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (auto& item : items)
        CFArrayAppendValue (a, item.get());
    return own (a);
}
inline CF nameAndUID (const std::string& name, const std::string& uid)
{
    return dict ({ { "name", str (name) }, { "uid", str (uid) } });
}

/** The control device as the application finds it: by UID. */
inline AudioObjectID controlDevice()
{
    AudioObjectID device = kAudioObjectUnknown;
    EXPECT_EQ (translate (olvex::mixscreen::kControlDeviceUID, device), noErr);
    return device;
}

inline OSStatus setControl (UInt32 selector, const CF& value)
{
    const auto a = address (selector);
    CFTypeRef ref = value.get();
    return AudioObjectSetPropertyData (controlDevice(), &a, 0, nullptr, sizeof (ref), &ref);
}

/** The value read (owned), or null. */
inline CF getControl (UInt32 selector, OSStatus* status = nullptr)
{
    const auto a = address (selector);
    CFTypeRef ref = nullptr;
    UInt32 size = sizeof (ref);
    const auto result = AudioObjectGetPropertyData (controlDevice(), &a, 0, nullptr, &size, &ref);
    if (status != nullptr)
        *status = result;
    return result == noErr && ref != nullptr ? own (ref) : CF();
}

/** A dictionary's entries as texts to numbers (the 'ovnk' reply). */
inline std::map<std::string, SInt32> numbersByText (const CF& value)
{
    std::map<std::string, SInt32> out;
    if (value == nullptr || CFGetTypeID (value.get()) != CFDictionaryGetTypeID())
        return out;
    auto d = (CFDictionaryRef) value.get();
    std::vector<const void*> keys ((size_t) CFDictionaryGetCount (d)), values (keys.size());
    CFDictionaryGetKeysAndValues (d, keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        SInt32 n = -1;
        CFNumberGetValue ((CFNumberRef) values[i], kCFNumberSInt32Type, &n);
        out[cfText ((CFStringRef) keys[i])] = n;
    }
    return out;
}

/** Whether a client listing devices sees the device of a UID. */
inline bool isListed (const std::string& uid)
{
    const auto visible = deviceList();
    const auto id = casim::deviceForUID (uid);
    return id != 0 && std::find (visible.begin(), visible.end(), id) != visible.end();
}

/** The simulated audio server with the plug-in loaded; every cycle inside the real-time check. */
class PlugInTest : public HalTest
{
protected:
    void SetUp() override
    {
        HalTest::SetUp();
        std::string error;
        ASSERT_TRUE (casim::loadPlugIn (OLVEX_PLUGIN_BUNDLE, &error)) << error;
        casim::setRealTimeCheck (true);
    }
    void TearDown() override
    {
        casim::setRealTimeCheck (false);
        EXPECT_EQ (casim::realTimeViolations(), 0u) << "the plug-in's IO path locked or allocated";
        HalTest::TearDown();
    }

    /** A new client process of its own pid. */
    std::shared_ptr<casim::ClientProcess> client (const std::string& bundleID)
    {
        auto made = casim::startClientProcess (nextPid++, bundleID);
        EXPECT_NE (made, nullptr);
        return made;
    }

    pid_t nextPid = 4000;
};

} // namespace plugin_test
