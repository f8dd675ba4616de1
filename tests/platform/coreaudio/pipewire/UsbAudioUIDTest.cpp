// The UID a PipeWire node of a USB audio device goes by: the maker's devices the platform's USB
// audio driver's, formed from udev's ids and serial string; anything else, or anything malformed,
// no UID of that form (and, when malformed, what was wrong for the log).
#include "../../../../platform/CoreAudio/src/pipewire/UsbAudioUID.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

using casim::detail::pw::UsbAudioIdentity;
using casim::detail::pw::usbAudioIdentity;
using Kind = UsbAudioIdentity::Kind;

namespace
{
// The vendor id comes from the build's macro, so the test follows whatever id is configured. A
// 16-bit id takes six characters and the terminator, seven of the eight bytes.
std::string vendorHex()
{
    char text[8];
    std::snprintf (text, sizeof (text), "0x%04x", (unsigned) (OLVEX_USB_VENDOR_ID));
    return text;
}

// Looks properties up in a map in place of a real node. A missing key answers with an empty
// string, so an absent property and an empty one look the same to the code under test.
UsbAudioIdentity identityOf (std::map<std::string, std::string> props)
{
    return usbAudioIdentity ([&] (const char* key) {
        auto it = props.find (key);
        return it != props.end() ? it->second : std::string();
    });
}

// Gives the complete set of four properties of a valid device. The tests of refused devices start
// from it and change one property at a time, so that property alone explains the result.
std::map<std::string, std::string> makers (const char* productId, const char* serial)
{
    return { { "device.bus", "usb" }, { "device.vendor.id", vendorHex() }, { "device.product.id", productId }, { "device.serial", serial } };
}
} // namespace

TEST (UsbAudioUID, TheMakersDevicesGoByTheDriversUIDAndModelUID)
{
    struct Case
    {
        // The serial part of the UID is what follows the last underscore:
        // "OLVEX_OLVEX_Mic_MIC0001B" gives MIC0001B, while a string without underscores is taken
        // whole. The product name follows from the product id, and several ids can share one, as
        // 0x0001 and 0x4001 do. The ending differs by product: "1,2" for the Mic and Studio, "2,1"
        // for the headsets.
        const char* productId;
        const char* serial;
        const char* uid;
        const char* product;
    };
    const Case table[] = {
        { "0x0001", "OLVEX_OLVEX_Mic_MIC0001B", "AppleUSBAudioEngine:OLVEX:OLVEX Mic:MIC0001B:1,2", "OLVEX Mic" },
        { "0x4001", "MIC0002B", "AppleUSBAudioEngine:OLVEX:OLVEX Mic:MIC0002B:1,2", "OLVEX Mic" }, // a bare serial string
        { "0x0003", "OLVEX_OLVEX_Studio_STU0001C", "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU0001C:1,2", "OLVEX Studio" },
        { "0x0010", "OLVEX_OLVEX_Headset_HS0001", "AppleUSBAudioEngine:OLVEX:OLVEX Headset:HS0001:2,1", "OLVEX Headset" },
        { "0x080b", "OLVEX_OLVEX_Headset_HS0002", "AppleUSBAudioEngine:OLVEX:OLVEX Headset:HS0002:2,1", "OLVEX Headset" },
        { "0x8010", "OLVEX_OLVEX_Headset_Wireless_DG0001", "AppleUSBAudioEngine:OLVEX:OLVEX Headset Wireless:DG0001:2,1",
          "OLVEX Headset Wireless" },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.uid);
        const auto identity = identityOf (makers (c.productId, c.serial));
        ASSERT_EQ (identity.kind, Kind::maker);
        EXPECT_EQ (identity.uid, c.uid);
        char model[64];
        // The model UID writes both ids as four uppercase hex digits without the prefix, so
        // product id "0x080b" ends it in ":080B". strtoul in base 16 accepts the leading 0x.
        std::snprintf (model, sizeof (model), "%s:%04X:%04X", c.product, (unsigned) (OLVEX_USB_VENDOR_ID),
                       (unsigned) std::strtoul (c.productId, nullptr, 16));
        EXPECT_EQ (identity.modelUID, model);
        EXPECT_EQ (identity.manufacturer, "OLVEX");
    }
}

// Two outcomes are kept apart: a well-formed device that is simply not one of the maker's audio
// devices gives Kind::none, while a property that breaks its expected form gives Kind::malformed
// and a problem text. Neither yields a UID.
TEST (UsbAudioUID, OtherDevicesKeepTheirNodeNamesAndMalformedPropertiesAreNamed)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> props;
        Kind kind;
        const char* problem; // the start of it
    };
    // Takes the map by value, so each row gets its own altered copy and the valid mic stays as it
    // was for the next one.
    auto with = [] (std::map<std::string, std::string> props, const char* key, const char* value) {
        props[key] = value;
        return props;
    };
    const auto mic = makers ("0x0001", "OLVEX_OLVEX_Mic_MIC0001B");
    // The form of an id counts, not just its value: "0x00001" equals 1 but has five digits and is
    // refused. A colon is refused in the serial because colons separate the parts of the UID. The
    // control character is reported as a question mark, which keeps the problem text on one line.
    const Case table[] = {
        { "not on USB", with (mic, "device.bus", "pci"), Kind::none, "" },
        { "no serial", with (mic, "device.serial", ""), Kind::none, "" },
        { "another maker", with (mic, "device.vendor.id", "0x046d"), Kind::none, "" },
        { "a product of the maker without audio", with (mic, "device.product.id", "0x0005"), Kind::none, "" },
        { "a vendor id that is no number", with (mic, "device.vendor.id", "0xZZZZ"), Kind::malformed, "device.vendor.id \"0xZZZZ\"" },
        { "a product id too long", with (mic, "device.product.id", "0x00001"), Kind::malformed, "device.product.id" },
        { "an empty id", with (mic, "device.product.id", "0x"), Kind::malformed, "device.product.id" },
        { "a colon in the serial", with (mic, "device.serial", "OLVEX_Mic_MIC:1,2"), Kind::malformed, "device.serial \"OLVEX_Mic_MIC:1,2\"" },
        { "a control character", with (mic, "device.serial", "MIC\n0001"), Kind::malformed, "device.serial \"MIC?0001\"" },
        { "udev's form without a serial part", with (mic, "device.serial", "OLVEX_OLVEX_Mic_"), Kind::malformed, "device.serial" },
        { "a serial too long", with (mic, "device.serial", std::string (40, 'A').c_str()), Kind::malformed, "device.serial" },
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.what);
        const auto identity = identityOf (c.props);
        EXPECT_EQ (identity.kind, c.kind);
        EXPECT_TRUE (identity.uid.empty());
        // rfind with position 0 can match only at the very beginning, so this is a starts-with
        // check; the rest of the message may change freely.
        EXPECT_EQ (identity.problem.rfind (c.problem, 0), 0u) << identity.problem;
    }
}
