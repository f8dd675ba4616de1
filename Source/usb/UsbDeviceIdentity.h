#pragma once

#include <JuceHeader.h>
#include "common/HardwareType.h"
#include "usb/UsbSettings.h"

#include <string>
#include <vector>

/** USB personality of an attached device. The same product id may serve a bulk and a HID
    personality; the device's release number (bcdDevice) tells them apart. */
enum class UsbDeviceId : int32_t
{
    MicCompliance = 0,    // Mic in compatibility mode
    Mic = 1,
    MicHid = 2,           // legacy Mic over HID
    Studio = 3,
    Mix = 4,
    MixScreen = 5,
    MixHid = 6,           // Mix in firmware-flash mode
    MixScreenHid = 7,     // Mix Screen in firmware-flash mode
    Headset = 8,
    Dongle = 9,
    StudioCompanion = 10, // Studio's second-computer port
    NotAssigned = 11      // before a path is read; also "any personality"
};

constexpr int numUsbDeviceIds = 12;

/** Model string of each personality: the model name of reports and the first word of USB
    recovery log lines. Indexed by UsbDeviceId. */
extern const juce::String UsbDeviceIdStrings[numUsbDeviceIds];

namespace olvex::usb
{
/** HID personalities are 2, 6, 7, 8 and 9; every other assigned one is bulk. */
bool isHidPersonality (UsbDeviceId id);
bool isBulkPersonality (UsbDeviceId id);

/** Whether a device with this product id and release number is in the given personality's mode.
    0x0100 always means the HID personality. 0x0101 does too, except for the Mic's product id,
    where it marks a Mic in firmware-flash mode on its bulk personality; the legacy Mic over HID
    is 0x0100 only. */
bool releaseMatchesPersonality (UsbDeviceId id, uint16_t productId, uint16_t bcdDevice);

/** Interface the bulk transport claims: 0 for the Mix and Mix Screen, 3 otherwise. */
int bulkInterfaceNumber (UsbDeviceId id);

/** First field of a device path ("Mic_WinUsb", ...); empty for NotAssigned. */
const char* devicePathTypeName (UsbDeviceId id);

/** The personality's entry of UsbDeviceIdStrings, the last entry for a value outside the enum. */
const juce::String& modelString (UsbDeviceId id);

/** Name used by the replug prompt ("OLVEX Mic", ... or "OLVEX device"). */
juce::String replugPromptName (UsbDeviceId id);

/** Family of a personality (None for NotAssigned). */
HardwareType hardwareTypeOf (UsbDeviceId id);
} // namespace olvex::usb

/** One registered device type. Copied by value into the scanner. */
struct UsbDeviceTypeInformation
{
    olvex::usb::InterfaceGuid interfaceGuid;
    std::string hardwareIdPattern; // "VID_%04X&PID_%04X"
    std::string collection;        // "COL%02d" or empty; not matched on this platform
    UsbDeviceId id = UsbDeviceId::NotAssigned;
};

namespace olvex::usb
{
/** "VID_%04X&PID_%04X" with upper-case hexadecimal digits. */
std::string hardwareIdText (uint16_t vendorId, uint16_t productId);

/** The thirteen registered device types, in registration (and matching) order. */
std::vector<UsbDeviceTypeInformation> registeredUsbDeviceTypes();
} // namespace olvex::usb
