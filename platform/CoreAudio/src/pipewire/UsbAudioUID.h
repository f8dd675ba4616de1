// The UID under which the platform's USB audio driver publishes the maker's USB audio devices,
// formed from what PipeWire says of a node and its device. Those properties are outside input
// (udev's strings of whatever was plugged in): a malformed one gives no UID of this form.
#pragma once

#include <functional>
#include <string>

namespace casim::detail::pw
{

struct UsbAudioIdentity
{
    enum class Kind
    {
        none,      // not a USB device of the maker's the driver knows: it keeps its node name
        malformed, // a USB device whose ids or serial are not well formed: node name, and `problem`
        maker      // "AppleUSBAudioEngine:OLVEX:<product>:<serial>:<interfaces>"
    };
    Kind kind = Kind::none;
    std::string uid, modelUID, product, manufacturer;
    std::string problem; // for the log: which property, and its value made printable
};

/** From the properties of a node (the lookup answers the node's value, else its device's, else
    ""): `device.bus` "usb", `device.vendor.id` and `device.product.id` ("0x" and up to four
    hexadecimal digits, as PipeWire writes them), `device.serial` (udev's "<vendor>_<model>_<serial>",
    whose last part is the device's serial string). The maker's vendor id of the build and a product
    id of its audio devices give their product name and audio interfaces; any other device, or one
    without a serial, is `none`. */
UsbAudioIdentity usbAudioIdentity (const std::function<std::string (const char* key)>& property);

/** Outside text fit for a log line: quoted, control and non-ASCII bytes as '?', cut at 64 bytes. */
std::string printableProperty (const std::string& text);

} // namespace casim::detail::pw
