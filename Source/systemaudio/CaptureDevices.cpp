/*
 * Picks out capture devices by their identifiers and looks after their HAL state.
 * devicesWithChannels collects the UID and model UID of each usable device, the two strings by
 * which isMicInputOf and isHeadphoneOutputOf decide whether it is the wanted end of a device kind.
 * Both combine an identity test, by branded UID prefix or product id, with a test of the channel
 * suffix in the UID.
 */
#include "CaptureDevices.h"

#include "CoreAudioUtilities.h"
#include "MacAudioDeviceDiscovery.h"
#include "OlvexUsbAudioDeviceMatching.h"

#include <os/log.h>

namespace olvex::capture
{
namespace
{
namespace Matching = OlvexUsbAudioDeviceMatching;
namespace ProductId = OlvexUsbAudioDeviceMatching::ProductId;

bool startsWith (const std::string& text, const std::string& prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind (prefix, 0) == 0;
}

bool endsWith (const std::string& text, const char* suffix)
{
    const std::string s (suffix);
    // The size check comes first because the subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= s.size() && text.compare (text.size() - s.size(), s.size(), s) == 0;
}

bool contains (const std::string& text, const char* part)
{
    return text.find (part) != std::string::npos;
}

bool hasProductId (const std::string& modelUID, std::initializer_list<unsigned> ids)
{
    for (auto id : ids)
        if (Matching::modelUidContainsVidPid (modelUID, id))
            return true;
    return false;
}
} // namespace

bool isMicInputOf (const std::string& fragment, const std::string& uid, const std::string& modelUID)
{
    // The UID prefix identifies a device by itself; the product ids in the model UID are consulted
    // only when the prefix does not match.
    const bool branded = startsWith (uid, Matching::brandedUsbAudioPrefix (fragment.c_str()));
    if (fragment == kMicFragment || fragment == kStudioFragment)
    {
        const bool qualifies = branded
                               || (fragment == kMicFragment
                                       ? hasProductId (modelUID, { ProductId::mic, ProductId::micCompliance, ProductId::micComplianceAlternate })
                                       : hasProductId (modelUID, { ProductId::studio }));
        return qualifies && contains (uid, ":1,2");
    }
    if (fragment == kHeadsetFragment || fragment == kWirelessHeadsetFragment)
    {
        const bool qualifies = branded
                               || (fragment == kHeadsetFragment ? hasProductId (modelUID, { ProductId::headsetAlternate, ProductId::headset })
                                                                : hasProductId (modelUID, { ProductId::dongle }));
        // The suffix tells a headset's ends apart: a UID ending in ":2" is accepted here as the
        // microphone, one ending in ":1" only as the headphones below, and one containing ":2,1"
        // can be either.
        return qualifies && (contains (uid, ":2,1") || endsWith (uid, ":2"));
    }
    return false;
}

bool isHeadphoneOutputOf (const std::string& fragment, const std::string& uid, const std::string& modelUID)
{
    const bool micOrStudio = fragment == kMicFragment || fragment == kStudioFragment;
    const bool headset = fragment == kHeadsetFragment, wireless = fragment == kWirelessHeadsetFragment;
    if (! micOrStudio && ! headset && ! wireless)
        return false;
    // With a matching prefix the suffix alone decides, and the product ids further down are not
    // tried.
    if (startsWith (uid, Matching::brandedUsbAudioPrefix (fragment.c_str())))
        return micOrStudio ? contains (uid, ":1,2") : endsWith (uid, ":1") || contains (uid, ":2,1");
    if (wireless)
        return hasProductId (modelUID, { ProductId::dongle }) && (endsWith (uid, ":1") || contains (uid, ":2,1"));
    if (headset)
        return hasProductId (modelUID, { ProductId::headsetAlternate, ProductId::headset }) && endsWith (uid, ":1");
    // Reached by the mic and studio kinds without the branded prefix: unlike their inputs, their
    // outputs are not recognised by product id.
    return false;
}

std::vector<CandidateDevice> devicesWithChannels (AudioObjectPropertyScope scope)
{
    std::vector<CandidateDevice> found;
    std::vector<AudioObjectID> devices;
    if (MacAudioDeviceDiscovery::getDevices (devices) != kAudioHardwareNoError)
        return found;
    for (auto device : devices)
    {
        const AudioObjectPropertyAddress classAddress { kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal,
                                                        kAudioObjectPropertyElementMain };
        AudioClassID classID = 0;
        UInt32 size = sizeof (classID);
        // A device is skipped only when it is known to be an aggregate; if its class cannot be
        // read, it stays a candidate.
        if (AudioObjectGetPropertyData (device, &classAddress, 0, nullptr, &size, &classID) == kAudioHardwareNoError
            && classID == kAudioAggregateDeviceClassID)
            continue;
        OwnedAudioBufferList configuration;
        // A failed query counts like a device without channels in this scope: it is left out and
        // the search goes on.
        if (getAudioDeviceStreamConfiguration (device, scope, configuration) != kAudioHardwareNoError
            || channelCountOf (*configuration) == 0)
            continue;
        found.push_back ({ device, getAudioObjectStringProperty (device, kAudioDevicePropertyDeviceUID),
                           getAudioObjectStringProperty (device, kAudioDevicePropertyModelUID) });
    }
    return found;
}

bool isAlive (AudioObjectID device)
{
    const AudioObjectPropertyAddress address { kAudioDevicePropertyDeviceIsAlive, kAudioObjectPropertyScopeGlobal,
                                               kAudioObjectPropertyElementMain };
    UInt32 alive = 0;
    UInt32 size = sizeof (alive);
    // A failed query counts as not alive, so a device that has already vanished gives false.
    return AudioObjectGetPropertyData (device, &address, 0, nullptr, &size, &alive) == kAudioHardwareNoError && alive != 0;
}

void stopAndDestroyIOProc (AudioObjectID device, AudioDeviceIOProcID& ioProcID, const char* owner)
{
    if (ioProcID == nullptr || device == kAudioObjectUnknown)
        return;
    // Stopping comes before destroying, and a failed stop does not prevent the destroy, as the
    // device may already be gone.
    if (auto status = AudioDeviceStop (device, ioProcID); status != kAudioHardwareNoError)
        os_log (OS_LOG_DEFAULT, "%s: AudioDeviceStop failed: %i", owner, (int) status);
    if (auto status = AudioDeviceDestroyIOProcID (device, ioProcID); status != kAudioHardwareNoError)
        os_log (OS_LOG_DEFAULT, "%s: AudioDeviceDestroyIOProcID failed: %i", owner, (int) status);
    // Clearing the caller's variable turns a second call into a no-op through the check at the
    // top.
    ioProcID = nullptr;
}

bool isFloat32 (const AudioStreamBasicDescription& format)
{
    // Both tests are needed: the flag alone would admit 64-bit floats, and the width alone 32-bit
    // integers.
    return (format.mFormatFlags & kAudioFormatFlagIsFloat) != 0 && format.mBitsPerChannel == 32;
}

} // namespace olvex::capture
