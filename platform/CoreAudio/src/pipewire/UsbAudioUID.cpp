#include "UsbAudioUID.h"

#include <CoreAudioSim/Simulation.h>

#include <cctype>
#include <cstdint>
#include <optional>

namespace casim::detail::pw
{
namespace
{
constexpr uint16_t kMakerVendorId = (uint16_t) (OLVEX_USB_VENDOR_ID);

/** What the maker's USB audio devices report: product name and the interfaces of their audio
    streams, which end the driver's UID. */
struct MakerProduct
{
    uint16_t productId;
    const char* name;
    const char* interfaces;
};
constexpr MakerProduct kMakerProducts[] = {
    { 0x0001, "OLVEX Mic", "1,2" },
    { 0x4001, "OLVEX Mic", "1,2" },
    { 0x8001, "OLVEX Mic", "1,2" },
    { 0x0003, "OLVEX Studio", "1,2" },
    { 0x0007, "OLVEX Mix Screen", "1,2" },
    { 0x4003, "OLVEX Studio Link", "1,2" },
    { 0x8003, "OLVEX Studio Link", "1,2" },
    { 0x0010, "OLVEX Headset", "2,1" },
    { 0x080B, "OLVEX Headset", "2,1" },
    { 0x8010, "OLVEX Headset Wireless", "2,1" },
};

constexpr size_t kMaxSerialLength = 32;

/** "0x" (optional) and one to four hexadecimal digits. */
std::optional<uint16_t> usbId (const std::string& text)
{
    const size_t start = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 2 : 0;
    const size_t digits = text.size() - start;
    if (digits < 1 || digits > 4)
        return std::nullopt;
    unsigned value = 0;
    for (size_t i = start; i < text.size(); ++i)
    {
        if (! std::isxdigit ((unsigned char) text[i]))
            return std::nullopt;
        value = value * 16 + (unsigned) (std::isdigit ((unsigned char) text[i]) ? text[i] - '0' : std::tolower ((unsigned char) text[i]) - 'a' + 10);
    }
    return (uint16_t) value;
}

/** The device's own serial string: what follows udev's "<vendor>_<model>_" (or the whole value
    when it has no such prefix). Letters, digits, '-' and '.', as serial strings are; a colon would
    split the UID's fields. */
std::optional<std::string> usbSerial (const std::string& text)
{
    const auto last = text.rfind ('_');
    auto serial = last == std::string::npos ? text : text.substr (last + 1);
    if (serial.empty() || serial.size() > kMaxSerialLength)
        return std::nullopt;
    for (char c : serial)
        if (! std::isalnum ((unsigned char) c) && c != '-' && c != '.')
            return std::nullopt;
    return serial;
}

UsbAudioIdentity malformed (const char* key, const std::string& value)
{
    UsbAudioIdentity identity;
    identity.kind = UsbAudioIdentity::Kind::malformed;
    identity.problem = std::string (key) + " " + printableProperty (value);
    return identity;
}
} // namespace

std::string printableProperty (const std::string& text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < 64; ++i)
        out += (unsigned char) text[i] >= 0x20 && (unsigned char) text[i] < 0x7F ? text[i] : '?';
    return out + (text.size() > 64 ? "...\"" : "\"");
}

UsbAudioIdentity usbAudioIdentity (const std::function<std::string (const char* key)>& property)
{
    if (property ("device.bus") != "usb")
        return {};
    const auto vendorText = property ("device.vendor.id"), productText = property ("device.product.id");
    const auto serialText = property ("device.serial");
    if (vendorText.empty() || productText.empty() || serialText.empty())
        return {}; // a device that does not say who it is keeps its node name
    const auto vendor = usbId (vendorText);
    if (! vendor)
        return malformed ("device.vendor.id", vendorText);
    const auto product = usbId (productText);
    if (! product)
        return malformed ("device.product.id", productText);
    if (*vendor != kMakerVendorId)
        return {};
    const MakerProduct* known = nullptr;
    for (const auto& p : kMakerProducts)
        if (p.productId == *product)
            known = &p;
    if (known == nullptr)
        return {};
    const auto serial = usbSerial (serialText);
    if (! serial)
        return malformed ("device.serial", serialText);

    UsbAudioIdentity identity;
    identity.kind = UsbAudioIdentity::Kind::maker;
    identity.product = known->name;
    identity.manufacturer = "OLVEX";
    identity.uid = usbAudioEngineUID (known->name, *serial, known->interfaces);
    identity.modelUID = usbModelUID (known->name, *vendor, *product);
    return identity;
}

} // namespace casim::detail::pw
