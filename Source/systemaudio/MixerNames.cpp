/*
 * Turns device family and mix enumerators into fixed string literals, with one switch each and no
 * shared state, so the returned pointers stay valid for the life of the program.
 */
#include "MixerNames.h"

namespace olvex::systemaudio
{

const char* hardwareTypeName (HardwareType type)
{
    switch (type)
    {
        case HardwareType::Mic: return "mic";
        case HardwareType::Mix: return "mix";
        case HardwareType::MixScreen: return "mixScreen";
        case HardwareType::Studio: return "studio";
        case HardwareType::Headset: return "headset";
        case HardwareType::Dongle: return "headsetDongle";
        case HardwareType::None: return "notDefined";
    }
    return "";
}

const char* mixName (mixerRecordingDevice mix)
{
    switch (mix)
    {
        case mixerRecordingDevice::PersonalMix: return "personalMix";
        case mixerRecordingDevice::AudienceMix: return "audience";
        case mixerRecordingDevice::ChatMix: return "chatMic";
        case mixerRecordingDevice::VodTrack: return "vodTrack";
        case mixerRecordingDevice::VodTrack2: return "vodTrack2";
        case mixerRecordingDevice::VodTrack3: return "vodTrack3";
        // Leaves the switch to share the return below with values that match no enumerator;
        // hardwareTypeName instead gives None a name of its own.
        case mixerRecordingDevice::None: break;
    }
    return "not_applicable";
}

} // namespace olvex::systemaudio
