#pragma once

// Serial numbers to the Core Audio UIDs of the maker's USB audio devices and back, and the UIDs of
// the plug-in's wrapper and studio-link devices and of the relays that feed them.

#include "CFSupport.h"
#include "MacAudioDeviceDiscovery.h"
#include "common/HardwareType.h"

#include <string>

/** Link set codes of the Studio's own port and of its second-computer port. */
inline constexpr const char* kFirstPortLinkSetCode = "LINKSET";
inline constexpr const char* kSecondPortLinkSetCode = "LINKSET4";

/** Longest UID the system's USB audio driver forms; longer serials have no UID. */
inline constexpr size_t kMaxUsbAudioUIDLength = 63;

/** The UID of a Mic, Studio, Headset or Dongle (the headset through its dongle); empty for any
    other type or when the UID would be longer than kMaxUsbAudioUIDLength. A Studio is looked for
    among the present devices (its UID carries one letter of its own after the serial); when none is
    present it gets the "B" form. */
std::string olvexDeviceSerialNumberToCoreAudioUID (HardwareType type, const std::string& serial);

/** The same, from and to the framework's strings (empty where there is no UID). */
juce::String coreAudioUIDForSerial (HardwareType type, const juce::String& serial);

/** "AppleUSBAudioEngine:OLVEX:OLVEX Mic:<serial>B:1,2"; empty when too long. */
olvex::cf::Owned<CFStringRef> olvexMicSerialNumberToCoreAudioUID (const std::string& serial);

/** The text between the last two colons of a UID; with one colon the text before it; with none the
    whole UID. */
std::string usbSerialNumberFromCoreAudioUID (const std::string& uid);

/** "USB1" or "USB2". */
const char* studioLinkPortName (MacAudioDeviceDiscovery::StudioLinkWrapperType type);

/** The multi-link device of a link set on a port. */
std::string studioLinkMultiLinkDeviceUID (MacAudioDeviceDiscovery::StudioLinkWrapperType type, const std::string& linkSetCode);

/** The relay aggregate between a Studio and the multi-link device of a port. */
std::string studioLinkRelayUID (MacAudioDeviceDiscovery::StudioLinkWrapperType type, const std::string& serial);

/** The wrapper's input ("IN") or output ("OUT") device of a wrapper slot. */
std::string micWrapperDeviceUID (const std::string& slot, const char* direction);

/** The relay aggregate that feeds a Mic's or Studio's wrapper. */
std::string micWrapperRelayUID (const std::string& serial);
