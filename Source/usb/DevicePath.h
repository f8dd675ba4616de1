#pragma once

#include "usb/UsbBackend.h"
#include "usb/UsbDeviceIdentity.h"

#include <string>

/** The string type of device paths. */
using CString = std::string;

/** Parses "type:serial:vid:pid:bcd". The serial is written as soon as it is read, the numbers
    and the personality only when the whole path parsed. */
bool MacParseDevicePath (const std::string& path, std::string& serial, uint16_t& vendorId,
                         uint16_t& productId, UsbDeviceId& id, uint16_t& bcdDevice);

namespace olvex::usb
{
/** "%s:%s:%04X:%04X:%04X"; a result longer than 63 characters becomes "####". */
CString makeDevicePath (UsbDeviceId id, const std::string& serial, uint16_t vendorId,
                        uint16_t productId, uint16_t bcdDevice);

/** A serial string descriptor is outside input. Only serials of printable ASCII without the
    path separator and without path or escape characters are used; a device with any other
    serial is left alone, as if its serial could not be read. */
bool isUsableSerial (const std::string& serial);

/** Reads a serial string descriptor as ASCII, at most 31 characters; false when it cannot. */
bool readSerialString (UsbDeviceHandle& handle, uint8_t index, std::string& serial);

/** Serials of digits with a suffix letter are compared by their digits: unless the serial is all
    digits or contains "Undefined", every ASCII letter is removed. */
juce::String cleanedSerial (const juce::String& serial);

/** The personality whose path type name this is, NotAssigned when none. */
UsbDeviceId usbDeviceIdFromPathTypeName (const std::string& name);
} // namespace olvex::usb
