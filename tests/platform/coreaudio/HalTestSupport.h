// Small helpers for driving the simulated audio HAL through its C interface in tests.
#pragma once

#include <CoreAudio/CoreAudio.h>
#include <CoreAudioSim/Simulation.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hal_test
{

// Wraps the HAL's C property calls in small typed helpers, so a test can read or write a property
// in one line. The readers build an address, ask the object and return a plain C++ value, while
// the two description builders return CoreFoundation dictionaries that the caller must release.
// ListenerLog gathers property notifications under a mutex, because they may arrive while the test
// thread is reading. HalTest puts a reset of the simulation on both sides of a test.
inline AudioObjectPropertyAddress address (AudioObjectPropertySelector selector,
                                           AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
                                           AudioObjectPropertyElement element = kAudioObjectPropertyElementMain)
{
    return { selector, scope, element };
}

// T has to be the property's own type: its size goes in as the room available, and the size
// written back is not looked at. For a CFStringRef, T is the reference itself.
template <typename T>
OSStatus get (AudioObjectID object, AudioObjectPropertyAddress a, T& value)
{
    UInt32 size = sizeof (T);
    return AudioObjectGetPropertyData (object, &a, 0, nullptr, &size, &value);
}

template <typename T>
OSStatus set (AudioObjectID object, AudioObjectPropertyAddress a, const T& value)
{
    return AudioObjectSetPropertyData (object, &a, 0, nullptr, sizeof (T), &value);
}

inline UInt32 getUInt32 (AudioObjectID object, AudioObjectPropertySelector selector)
{
    // A starting value unlike 0 or 1: if the read fails and leaves v alone, a caller comparing
    // with such a small number fails too.
    UInt32 v = 0xDEADBEEF;
    EXPECT_EQ (get (object, address (selector), v), noErr);
    return v;
}

// An empty result stands for a failed read, a null string and an empty property alike. The UTF-8
// text must fit in 511 bytes, since the buffer also holds the terminator.
inline std::string getString (AudioObjectID object, AudioObjectPropertySelector selector)
{
    CFStringRef s = nullptr;
    if (get (object, address (selector), s) != noErr || s == nullptr)
        return {};
    char buffer[512] = {};
    CFStringGetCString (s, buffer, sizeof (buffer), kCFStringEncodingUTF8);
    // The read handed over a reference, so it is released here once the text is copied out.
    CFRelease (s);
    return buffer;
}

// The UID travels as the qualifier, passed as a pointer to the CFStringRef with the size of the
// reference, and the device comes back as the data. The status is returned unjudged.
inline OSStatus translate (const std::string& uid, AudioObjectID& device)
{
    auto a = address (kAudioHardwarePropertyTranslateUIDToDevice);
    CFStringRef s = CFStringCreateWithCString (kCFAllocatorDefault, uid.c_str(), kCFStringEncodingUTF8);
    UInt32 size = sizeof (device);
    const auto status = AudioObjectGetPropertyData (kAudioObjectSystemObject, &a, sizeof (s), &s, &size, &device);
    CFRelease (s);
    return status;
}

inline std::vector<AudioObjectID> deviceList()
{
    auto a = address (kAudioHardwarePropertyDevices);
    UInt32 size = 0;
    EXPECT_EQ (AudioObjectGetPropertyDataSize (kAudioObjectSystemObject, &a, 0, nullptr, &size), noErr);
    std::vector<AudioObjectID> ids (size / sizeof (AudioObjectID));
    if (ids.empty())
        return ids;
    EXPECT_EQ (AudioObjectGetPropertyData (kAudioObjectSystemObject, &a, 0, nullptr, &size, ids.data()), noErr);
    // The second call writes back how many bytes it filled. If the list shrank in between, say
    // from 12 bytes to 8, the three ids are cut to two, so no zero entry is left at the end.
    ids.resize (size / sizeof (AudioObjectID));
    return ids;
}

// The caller owns the new string and must release it or hand it to something that does.
inline CFStringRef cfString (const std::string& s)
{
    return CFStringCreateWithCString (kCFAllocatorDefault, s.c_str(), kCFStringEncodingUTF8);
}

/** An aggregate description as the application writes it: sub-devices in order, each with drift. */
inline CFDictionaryRef aggregateDescription (const std::string& uid, const std::vector<std::string>& subDevices, const std::string& main,
                                      bool extraKey = false)
{
    auto dict = CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Takes over the caller's reference to value: the dictionary retains key and value, then both
    // local references are dropped. Pass a reference you own; a shared constant such as
    // kCFBooleanTrue needs a CFRetain first.
    auto put = [&] (CFMutableDictionaryRef d, const char* key, CFTypeRef value)
    {
        auto k = cfString (key);
        CFDictionarySetValue (d, k, value);
        CFRelease (k);
        CFRelease (value);
    };
    int one = 1;
    put (dict, kAudioAggregateDeviceUIDKey, cfString (uid));
    put (dict, kAudioAggregateDeviceNameKey, cfString ("Relay"));
    put (dict, kAudioAggregateDeviceMainSubDeviceKey, cfString (main));
    put (dict, kAudioAggregateDeviceIsPrivateKey, CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &one));
    auto subs = CFArrayCreateMutable (kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    for (auto& s : subDevices)
    {
        auto entry = CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        put (entry, kAudioSubDeviceUIDKey, cfString (s));
        put (entry, kAudioSubDeviceDriftCompensationKey, CFNumberCreate (kCFAllocatorDefault, kCFNumberIntType, &one));
        CFArrayAppendValue (subs, entry);
        // The array holds its own reference to the entry by now. The array itself is released
        // later by put, when it goes into the description.
        CFRelease (entry);
    }
    put (dict, kAudioAggregateDeviceSubDeviceListKey, subs);
    if (extraKey)
        put (dict, "linkHack", CFRetain (kCFBooleanTrue));
    return dict;
}

/** A private aggregate of one process tap and nothing else (a loopback). The caller releases it. */
inline CFDictionaryRef tapAggregateDescription (CFStringRef uid, CFStringRef tapUUID)
{
    auto dict = CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    auto tapEntry = CFDictionaryCreateMutable (kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // Set directly rather than through an owning helper, because the strings still belong to the
    // caller and the booleans are constants. The releases below cover just the two containers
    // created here.
    CFDictionarySetValue (tapEntry, CFSTR (kAudioSubTapUIDKey), tapUUID);
    CFDictionarySetValue (tapEntry, CFSTR (kAudioSubTapDriftCompensationKey), kCFBooleanTrue);
    auto taps = CFArrayCreateMutable (kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue (taps, tapEntry);
    CFDictionarySetValue (dict, CFSTR (kAudioAggregateDeviceUIDKey), uid);
    CFDictionarySetValue (dict, CFSTR (kAudioAggregateDeviceTapListKey), taps);
    CFDictionarySetValue (dict, CFSTR (kAudioAggregateDeviceIsPrivateKey), kCFBooleanTrue);
    CFRelease (taps);
    CFRelease (tapEntry);
    return dict;
}

/** Records every listener call: the object, the addresses and the thread it came on. */
struct ListenerLog
{
    struct Call
    {
        AudioObjectID object;
        std::vector<AudioObjectPropertyAddress> addresses;
        std::thread::id thread;
        bool onNotificationThread;
    };

    // The client pointer must be a ListenerLog that outlives its registration. The addresses are
    // copied, since the HAL's array is good just for the length of the call.
    static OSStatus proc (AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses, void* client)
    {
        auto* log = static_cast<ListenerLog*> (client);
        std::lock_guard<std::mutex> lock (log->mutex);
        log->calls.push_back ({ object, { addresses, addresses + count }, std::this_thread::get_id(), casim::isNotificationThread() });
        return noErr;
    }

    // Returns a copy, so a test can walk through the calls without the lock while more arrive.
    std::vector<Call> snapshot()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }

    // Counts addresses, not calls: one call that names the selector twice adds two.
    size_t countOf (AudioObjectPropertySelector selector)
    {
        std::lock_guard<std::mutex> lock (mutex);
        size_t n = 0;
        for (auto& c : calls)
            for (auto& a : c.addresses)
                n += a.mSelector == selector ? 1 : 0;
        return n;
    }

    std::mutex mutex;
    std::vector<Call> calls;
};

class HalTest : public ::testing::Test
{
protected:
    void SetUp() override { casim::reset(); }
    void TearDown() override { casim::reset(); }
};

} // namespace hal_test
