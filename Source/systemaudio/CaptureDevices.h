#pragma once

// Which audio device each spectrum capture listens to, and the HAL calls that start a capture.

#include <CoreAudio/AudioHardwareTapping.h>
#include <CoreAudio/CoreAudio.h>

#include <string>
#include <vector>

namespace olvex::capture
{

/** The device kinds the pages name: "OLVEX Mic", "OLVEX Studio", "OLVEX Headset" and
    "OLVEX Headset Wireless". */
inline constexpr const char* kMicFragment = "OLVEX Mic";
inline constexpr const char* kStudioFragment = "OLVEX Studio";
inline constexpr const char* kHeadsetFragment = "OLVEX Headset";
inline constexpr const char* kWirelessHeadsetFragment = "OLVEX Headset Wireless";

/** Whether an input device of this UID and model UID is the microphone of the device kind. */
bool isMicInputOf (const std::string& fragment, const std::string& uid, const std::string& modelUID);

/** Whether an output device of this UID and model UID is the headphones of the device kind. */
bool isHeadphoneOutputOf (const std::string& fragment, const std::string& uid, const std::string& modelUID);

struct CandidateDevice
{
    AudioObjectID device = kAudioObjectUnknown;
    std::string uid, modelUID;
};

/** The listed devices with channels in the scope, aggregates left out, in list order. */
std::vector<CandidateDevice> devicesWithChannels (AudioObjectPropertyScope scope);

/** Whether the device answers that it is alive. */
bool isAlive (AudioObjectID device);

/** The calls that start a capture, through a table a test can point at failing ones. */
struct HalCalls
{
    decltype (&AudioHardwareCreateProcessTap) createProcessTap = &AudioHardwareCreateProcessTap;
    decltype (&AudioHardwareCreateAggregateDevice) createAggregateDevice = &AudioHardwareCreateAggregateDevice;
    decltype (&AudioDeviceCreateIOProcID) createIOProcID = &AudioDeviceCreateIOProcID;
    decltype (&AudioDeviceStart) start = &AudioDeviceStart;
};

/** Stops and destroys an IO procedure of the device, when there is one and a device, logging a
    failure of either step under the owner's name; the procedure is forgotten either way. Returns
    once no IO cycle runs it. */
void stopAndDestroyIOProc (AudioObjectID device, AudioDeviceIOProcID& ioProcID, const char* owner);

/** A stream format of 32-bit floats. */
bool isFloat32 (const AudioStreamBasicDescription& format);

} // namespace olvex::capture
