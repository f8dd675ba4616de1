/*
 * Wraps Core Audio HAL property calls and the Core Foundation ownership that goes with them, so
 * that callers deal in status codes, std::string and owned buffers. Finding, creating and
 * destroying an aggregate by UID all rest on the same translation of a UID to a device ID. When
 * the UID is already taken, the sub-devices of the existing aggregate are compared with the
 * description to decide between reusing it and destroying and recreating it. The output unit
 * setups share one sequence that differs only in whether output is enabled.
 */
#include "CoreAudioUtilities.h"
#include "CFSupport.h"
#include "RelayAggregateDescriptions.h"

#include <os/log.h>

#include <cstring>
#include <vector>

namespace
{
constexpr AudioObjectPropertyAddress globalAddress (AudioObjectPropertySelector selector)
{
    return { selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain };
}

// Keeps one entry per array element, an empty string standing for a null or non-string one, so
// that positions still line up when two lists are compared. A null array gives an empty vector.
std::vector<std::string> uidsOf (CFArrayRef uids)
{
    std::vector<std::string> result;
    for (CFIndex i = 0; uids != nullptr && i < CFArrayGetCount (uids); ++i)
    {
        auto value = (CFTypeRef) CFArrayGetValueAtIndex (uids, i);
        result.push_back (value != nullptr && CFGetTypeID (value) == CFStringGetTypeID() ? CFStringToCPPString ((CFStringRef) value)
                                                                                          : std::string());
    }
    return result;
}

// Reads the UIDs in the description's own order and in the same one-entry-per-element form as
// uidsOf, which lets joinsOtherSubDevices compare the two vectors directly.
std::vector<std::string> describedSubDeviceUIDs (CFDictionaryRef description)
{
    std::vector<std::string> result;
    auto entries = olvex::cf::arrayOf (description, kAudioAggregateDeviceSubDeviceListKey);
    for (CFIndex i = 0; entries != nullptr && i < CFArrayGetCount (entries); ++i)
    {
        auto entry = (CFTypeRef) CFArrayGetValueAtIndex (entries, i);
        const bool isEntry = entry != nullptr && CFGetTypeID (entry) == CFDictionaryGetTypeID();
        result.push_back (isEntry ? CFStringToCPPString (olvex::cf::stringOf ((CFDictionaryRef) entry, kAudioSubDeviceUIDKey))
                                  : std::string());
    }
    return result;
}

// Call this before the unit is initialized, because EnableIO cannot be changed afterwards. IO is
// switched before the device is set, the order a HAL output unit expects.
OSStatus configureAUHAL (AudioUnit unit, AudioObjectID device, bool withOutput)
{
    // Both switches are written explicitly because a HAL output unit starts with output enabled
    // and input disabled, so recording only needs the 0 as much as the 1.
    const UInt32 output = withOutput ? 1 : 0, input = 1;
    if (auto status = AudioUnitSetProperty (unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &output, sizeof (output));
        status != noErr)
        return status;
    if (auto status = AudioUnitSetProperty (unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &input, sizeof (input));
        status != noErr)
        return status;
    return AudioUnitSetProperty (unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &device, sizeof (device));
}

/** Whether an existing aggregate was made of other sub-devices than the description names. An
    aggregate whose list cannot be read is taken as it is. */
bool joinsOtherSubDevices (AudioObjectID aggregate, CFDictionaryRef description)
{
    const auto address = globalAddress (kAudioAggregateDevicePropertyFullSubDeviceList);
    CFArrayRef list = nullptr;
    UInt32 size = sizeof (list);
    if (AudioObjectGetPropertyData (aggregate, &address, 0, nullptr, &size, &list) != kAudioHardwareNoError || list == nullptr)
        return false;
    // The caller owns the array this property returns, so it is handed to an owner before anything
    // else is done with it.
    olvex::cf::Owned<CFArrayRef> owned (list);
    // Count and order both matter: an aggregate made of {A, B} differs from a description naming
    // {B, A} and will be rebuilt.
    return uidsOf (list) != describedSubDeviceUIDs (description);
}
} // namespace

OSStatus getAudioDeviceStreamConfiguration (AudioObjectID device, AudioObjectPropertyScope scope, OwnedAudioBufferList& out)
{
    const AudioObjectPropertyAddress address { kAudioDevicePropertyStreamConfiguration, scope, kAudioObjectPropertyElementMain };
    UInt32 size = 0;
    if (auto status = AudioObjectGetPropertyDataSize (device, &address, 0, nullptr, &size); status != kAudioHardwareNoError)
        return status;
    // AudioBufferList has a variable length, so the size comes from the device and not from
    // sizeof. The lower bound keeps malloc from being asked for zero bytes, where a null result
    // would be mistaken for running out of memory.
    OwnedAudioBufferList list (static_cast<AudioBufferList*> (std::malloc (std::max<size_t> (size, sizeof (UInt32)))));
    if (list == nullptr)
        return kAudioUtilitiesOutOfMemory;
    if (auto status = AudioObjectGetPropertyData (device, &address, 0, nullptr, &size, list.get()); status != kAudioHardwareNoError)
        return status;
    out = std::move (list);
    return kAudioHardwareNoError;
}

UInt32 channelCountOf (const AudioBufferList& configuration)
{
    UInt32 channels = 0;
    // Interleaved and split layouts count alike: one buffer of 2 channels and two buffers of 1
    // channel both give 2.
    for (UInt32 i = 0; i < configuration.mNumberBuffers; ++i)
        channels += configuration.mBuffers[i].mNumberChannels;
    return channels;
}

std::string getAudioObjectStringProperty (AudioObjectID object, AudioObjectPropertySelector selector)
{
    const auto address = globalAddress (selector);
    CFStringRef value = nullptr;
    UInt32 size = sizeof (value);
    if (AudioObjectGetPropertyData (object, &address, 0, nullptr, &size, &value) != kAudioHardwareNoError || value == nullptr)
        return {};
    // The string arrives with a reference the caller must release, so it needs an owner while its
    // text is copied out.
    olvex::cf::Owned<CFStringRef> owned (value);
    return CFStringToCPPString (value);
}

std::string CFStringToCPPString (CFStringRef string)
{
    if (string == nullptr)
        return {};
    // This shortcut may return null for a perfectly valid string, so null only means that the
    // copying path below is taken.
    if (auto* text = CFStringGetCStringPtr (string, kCFStringEncodingUTF8))
        return text;
    // The length is in UTF-16 units, so it is converted to the largest UTF-8 size it could need,
    // plus one byte for the terminator.
    const auto size = CFStringGetMaximumSizeForEncoding (CFStringGetLength (string), kCFStringEncodingUTF8) + 1;
    std::string buffer ((size_t) size, '\0');
    if (! CFStringGetCString (string, buffer.data(), size, kCFStringEncodingUTF8))
        return {};
    // The buffer was sized for the worst case. Without this cut the unused zero bytes would stay
    // part of the string, and it would compare unequal to the same text from elsewhere.
    buffer.resize (std::strlen (buffer.c_str()));
    return buffer;
}

OSStatus configureAUHALAudioUnitForIOWithDevice (AudioUnit unit, AudioObjectID device)
{
    return configureAUHAL (unit, device, true);
}

OSStatus configureAUHALAudioUnitForInputOnlyWithDevice (AudioUnit unit, AudioObjectID device)
{
    return configureAUHAL (unit, device, false);
}

OSStatus getAudioDeviceFromUID (CFStringRef uid, AudioObjectID* device)
{
    const auto address = globalAddress (kAudioHardwarePropertyTranslateUIDToDevice);
    UInt32 size = sizeof (AudioObjectID);
    // The UID travels as the qualifier, passed as the address of the CFStringRef variable itself,
    // and the device ID comes back as the property data.
    return AudioObjectGetPropertyData (kAudioObjectSystemObject, &address, sizeof (uid), &uid, &size, device);
}

bool audioDeviceExists (const std::string& uid)
{
    auto string = olvex::cf::makeString (uid);
    AudioObjectID device = kAudioObjectUnknown;
    return string && getAudioDeviceFromUID (string.get(), &device) == kAudioHardwareNoError && device != kAudioObjectUnknown;
}

OSStatus createAggregateDevice (CFDictionaryRef description, AudioObjectID& device)
{
    auto uid = olvex::cf::stringOf (description, kAudioAggregateDeviceUIDKey);
    // Without a UID there is nothing to look up or compare, so the HAL alone decides and its
    // status is returned.
    if (uid == nullptr)
        return AudioHardwareCreateAggregateDevice (description, &device);

    auto createAnew = [&]
    {
        // The old aggregate goes first because the new one takes the same UID. When none exists
        // this does nothing, so the path also serves first use. A failed destroy is only logged;
        // the caller sees the status of the creation that follows.
        destroyAggregateDevice (uid);
        return AudioHardwareCreateAggregateDevice (description, &device);
    };
    if (isRecreatedOnEveryUse (uid))
        return createAnew();

    AudioObjectID existing = kAudioObjectUnknown;
    // A failed lookup and a UID that no device has are treated alike: both lead to a plain
    // creation.
    if (getAudioDeviceFromUID (uid, &existing) != kAudioHardwareNoError || existing == kAudioObjectUnknown)
        return AudioHardwareCreateAggregateDevice (description, &device);
    if (joinsOtherSubDevices (existing, description))
    {
        os_log (OS_LOG_DEFAULT, "aggregate %s joins other devices than asked for, rebuilding it", CFStringToCPPString (uid).c_str());
        return createAnew();
    }
    // Only the sub-device UIDs were compared, so the existing aggregate is handed back as it
    // stands and other settings in the description are not applied to it.
    device = existing;
    os_log (OS_LOG_DEFAULT, "aggregate already exists!");
    return kAudioHardwareNoError;
}

void destroyAggregateDevice (CFStringRef uid)
{
    AudioObjectID device = kAudioObjectUnknown;
    if (uid == nullptr || getAudioDeviceFromUID (uid, &device) != kAudioHardwareNoError || device == kAudioObjectUnknown)
        return;
    os_log (OS_LOG_DEFAULT, "Destroying old aggregate device %s", CFStringToCPPString (uid).c_str());
    const auto status = AudioHardwareDestroyAggregateDevice (device);
    os_log (OS_LOG_DEFAULT, "AudioHardwareDestroyAggregateDevice: %i\n", (int) status);
}
