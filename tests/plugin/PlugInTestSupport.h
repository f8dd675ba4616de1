// Helpers for the plug-in's tests: the plug-in loaded by the simulated audio server, its objects
// asked through its driver (as the server asks them), and IO procs of this process that record
// their input or play a signal.
#pragma once

#include "platform/coreaudio/HalTestSupport.h"

#include <CoreAudioSim/PlugInServer.h>
#include <OlvexMixScreenProtocol.h>

#include <atomic>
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
};

} // namespace plugin_test
