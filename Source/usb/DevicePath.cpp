/*
 * Builds and parses the colon-separated text that names a USB device, and reads and checks the
 * serials that go into it. The personality is written as its path type name and found again by
 * comparing names, so both directions depend on the same name table. Serials must be free of
 * colons for a built path to parse back into the same fields.
 */
#include "usb/DevicePath.h"

#include <cstdio>

namespace olvex::usb
{
CString makeDevicePath (UsbDeviceId id, const std::string& serial, uint16_t vendorId,
                        uint16_t productId, uint16_t bcdDevice)
{
    char buffer[64];
    const int n = std::snprintf (buffer, sizeof (buffer), "%s:%s:%04X:%04X:%04X", devicePathTypeName (id),
                                 serial.c_str(), vendorId, productId, bcdDevice);
    // snprintf returns the length the whole text needed, so more than 63 means it was cut short.
    // The replacement has no colon, so MacParseDevicePath refuses it.
    if (n < 0 || n > 63)
        return "####";
    return buffer;
}

bool readSerialString (UsbDeviceHandle& handle, uint8_t index, std::string& serial)
{
    unsigned char buffer[32] = {};
    const int n = handle.getStringDescriptorAscii (index, buffer, 31);
    if (n <= 0)
        return false;
    serial.assign ((const char*) buffer, (size_t) juce::jmin (n, 31));
    return true;
}

juce::String cleanedSerial (const juce::String& serial)
{
    if (serial.containsOnly ("0123456789") || serial.contains ("Undefined"))
        return serial;
    // "12A4" becomes "124"; characters other than letters stay.
    return serial.removeCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

bool isUsableSerial (const std::string& serial)
{
    if (serial.empty())
        return false;
    for (unsigned char c : serial)
        if (c < 0x21 || c > 0x7E || c == ':' || c == '/' || c == '\\')
            return false;
    return true;
}

UsbDeviceId usbDeviceIdFromPathTypeName (const std::string& name)
{
    // Needs the personalities to be numbered without gaps from 0, with NotAssigned after the last
    // of them.
    for (int i = 0; i < (int) UsbDeviceId::NotAssigned; ++i)
        if (name == devicePathTypeName ((UsbDeviceId) i))
            return (UsbDeviceId) i;
    return UsbDeviceId::NotAssigned;
}

namespace
{
/** One to four hexadecimal digits, either case. */
bool parseHex16 (const std::string& text, uint16_t& out)
{
    // Four digits reach at most 0xFFFF, so the narrowing cast below loses nothing.
    if (text.empty() || text.size() > 4)
        return false;
    unsigned value = 0;
    for (char c : text)
    {
        const int d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);
        if (d < 0)
            return false;
        value = value * 16 + (unsigned) d;
    }
    out = (uint16_t) value;
    return true;
}
} // namespace
} // namespace olvex::usb

bool MacParseDevicePath (const std::string& path, std::string& serial, uint16_t& vendorId,
                         uint16_t& productId, UsbDeviceId& id, uint16_t& bcdDevice)
{
    using namespace olvex::usb;
    if (path.empty())
        return false;
    const auto first = path.find (':');
    if (first == std::string::npos)
        return false;
    const auto type = usbDeviceIdFromPathTypeName (path.substr (0, first));
    if (type == UsbDeviceId::NotAssigned)
        return false;
    const auto second = path.find (':', first + 1);
    // Without a second colon the serial is the whole remainder: for a known type, "type:A1" stores
    // "A1" and still returns false.
    serial = path.substr (first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos)
        return false;

    const auto rest = path.substr (second + 1);
    const auto a = rest.find (':');
    const auto b = a == std::string::npos ? std::string::npos : rest.find (':', a + 1);
    if (b == std::string::npos)
        return false;
    // Parsed into locals so that a bad number leaves the caller's numbers as they were. A further
    // colon ends up in the last field, which then fails as a non-hex digit.
    uint16_t v = 0, p = 0, r = 0;
    if (! parseHex16 (rest.substr (0, a), v) || ! parseHex16 (rest.substr (a + 1, b - a - 1), p)
        || ! parseHex16 (rest.substr (b + 1), r))
        return false;
    vendorId = v;
    productId = p;
    bcdDevice = r;
    id = type;
    return true;
}
