/*
 * Checks how a USB device is named and recognised: the letter taken from its serial, the
 * colon-separated path that carries personality, serial, vendor, product and release, and the
 * match between release number and personality. makeDevicePath and MacParseDevicePath are tested
 * as a pair, so a change to the path format has to be made in both. The last test installs its own
 * prompt presenter and has to take it out again.
 */
#include "support/MessageLoop.h"
#include "usb/DevicePath.h"
#include "usb/UsbDevice.h"

#include <gtest/gtest.h>

using olvex::usb::makeDevicePath;
using olvex::usb::makerVendorId;

TEST (DeviceIdentity, SerialSuffixIsTheLetterAfterDigitsOnly)
{
    // A suffix needs digits first and a single letter at the end: "7z" gives "z" with its case
    // kept, while "A" has no digits and "12A3B" has a letter among them.
    const std::pair<const char*, const char*> cases[] = {
        { "0012345A", "A" }, { "0012345", "" }, { "12A3B", "" }, { "A", "" },
        { "1UNDEFINEDX", "" }, { "undefined", "" }, { "7z", "z" }, { "", "" },
    };
    for (auto& [serial, suffix] : cases)
        EXPECT_EQ (OlvexUsbDevice::serialSuffixFor (serial), juce::String (suffix)) << serial;
}

TEST (DeviceIdentity, EveryPersonalityRoundTripsThroughItsPath)
{
    // NotAssigned ends the loop, so it has to stay the last enumerator, with the values before it
    // running from 0 without gaps. A personality added after it would not be covered.
    for (int i = 0; i < (int) UsbDeviceId::NotAssigned; ++i)
    {
        const auto id = (UsbDeviceId) i;
        const auto path = makeDevicePath (id, "0001234", makerVendorId, 0x0abc, 0x0101);
        std::string serial;
        uint16_t vendor = 0, product = 0, release = 0;
        UsbDeviceId parsed = UsbDeviceId::NotAssigned;
        ASSERT_TRUE (MacParseDevicePath (path, serial, vendor, product, parsed, release)) << path;
        EXPECT_EQ (parsed, id);
        EXPECT_EQ (serial, "0001234");
        EXPECT_EQ (vendor, makerVendorId);
        EXPECT_EQ (product, 0x0abc);
        EXPECT_EQ (release, 0x0101);
        EXPECT_EQ (path.substr (path.size() - 9), "0ABC:0101") << "upper-case, four digits";
    }
}

TEST (DeviceIdentity, PathFormatAndLengthLimit)
{
    EXPECT_EQ (makeDevicePath (UsbDeviceId::Mix, "0001234", 0x12ab, 0x0004, 0x0200), "Mix_WinUsb:0001234:12AB:0004:0200");
    // This serial would make a path of 86 characters: 11 for "Mix_WinUsb:", 60 digits, and 15 for
    // the three numbers with their colons. Over the limit the result is "####" rather than a
    // shortened path, and the parser rejects that marker.
    const std::string longSerial (60, '7');
    EXPECT_EQ (makeDevicePath (UsbDeviceId::Mix, longSerial, 1, 2, 3), "####");
}

TEST (DeviceIdentity, MalformedPathsFail)
{
    std::string serial = "untouched";
    uint16_t vendor = 7, product = 7, release = 7;
    UsbDeviceId id = UsbDeviceId::NotAssigned;

    EXPECT_TRUE (MacParseDevicePath ("Headset_Hid:ABC123:12ab:0010:0100", serial, vendor, product, id, release));
    EXPECT_EQ (serial, "ABC123");
    EXPECT_EQ (id, UsbDeviceId::Headset);
    EXPECT_EQ (product, 0x0010);
    EXPECT_EQ (release, 0x0100);

    const char* bad[] = {
        "", "Mix_WinUsb", "Nonsense:123:1:2:3", "mix_winusb:123:1:2:3", "Mix_WinUsb:123",
        "Mix_WinUsb:123:0001:0002", "Mix_WinUsb:123:0001:0002:zz", "Mix_WinUsb:123:00001:0002:0003", "####",
    };
    for (auto* path : bad)
    {
        // Resetting the outputs before each path makes a stray write visible.
        // "Mix_WinUsb:123:0001:0002:zz" has a good vendor field, yet vendor stays 7, so vendor and
        // id are stored only once the whole path has parsed.
        vendor = product = release = 7;
        id = UsbDeviceId::NotAssigned;
        EXPECT_FALSE (MacParseDevicePath (path, serial, vendor, product, id, release)) << path;
        EXPECT_EQ (vendor, 7) << path;
        EXPECT_EQ (id, UsbDeviceId::NotAssigned) << path;
    }

    serial.clear();
    EXPECT_FALSE (MacParseDevicePath ("Mix_WinUsb:555:0001", serial, vendor, product, id, release));
    EXPECT_EQ (serial, "555") << "the serial is written before the numbers fail";
}

TEST (DeviceIdentity, SerialsThatWouldBreakAPathAreRefused)
{
    for (auto* s : { "0012345A", "ABC-123_x" })
        EXPECT_TRUE (olvex::usb::isUsableSerial (s)) << s;
    for (auto* s : { "", "12:34", "a/b", "a\\b", "line\nbreak", "sp ace", "\x7f" })
        EXPECT_FALSE (olvex::usb::isUsableSerial (s)) << s;
}

TEST (DeviceIdentity, ReleaseNumberChoosesBetweenBulkAndHid)
{
    using olvex::usb::releaseMatchesPersonality;
    struct Case { UsbDeviceId id; uint16_t product, release; bool matches; };
    // One threshold cannot serve all products: the Mix is still HID at 0x0101 and bulk at 0x0200,
    // while the Mic is already bulk at 0x0101. NotAssigned does not match even at 0x0200.
    const Case cases[] = {
        { UsbDeviceId::MixHid, 0x0004, 0x0100, true },  { UsbDeviceId::Mix, 0x0004, 0x0100, false },
        { UsbDeviceId::Mix, 0x0004, 0x0200, true },     { UsbDeviceId::MixHid, 0x0004, 0x0200, false },
        { UsbDeviceId::MixHid, 0x0004, 0x0101, true },  { UsbDeviceId::Headset, 0x0010, 0x0101, true },
        // The Mic in flash mode (0x0101) stays on its bulk personality; the legacy HID Mic is 0x0100.
        { UsbDeviceId::Mic, 0x0001, 0x0101, true },     { UsbDeviceId::MicHid, 0x0001, 0x0101, false },
        { UsbDeviceId::MicHid, 0x0001, 0x0100, true },  { UsbDeviceId::Mic, 0x0001, 0x0100, false },
        { UsbDeviceId::NotAssigned, 0x0001, 0x0200, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (releaseMatchesPersonality (c.id, c.product, c.release), c.matches)
            << (int) c.id << " " << c.product << " " << c.release;
}

TEST (DeviceIdentity, TablesOfNames)
{
    EXPECT_EQ (olvex::usb::replugPromptName (UsbDeviceId::Headset), "OLVEX device");
    EXPECT_EQ (olvex::usb::replugPromptName (UsbDeviceId::Mix), "OLVEX Mix");
    EXPECT_EQ (olvex::usb::replugPromptName (UsbDeviceId::MicCompliance), "OLVEX Mic");
    EXPECT_EQ (UsbDeviceIdStrings[(int) UsbDeviceId::MixScreen], "OlvexMixScreen_WinUsb");
    EXPECT_EQ (UsbDeviceIdStrings[(int) UsbDeviceId::NotAssigned], "not_assigned");
    EXPECT_EQ (olvex::usb::bulkInterfaceNumber (UsbDeviceId::Mix), 0);
    EXPECT_EQ (olvex::usb::bulkInterfaceNumber (UsbDeviceId::StudioCompanion), 3);

    const auto types = olvex::usb::registeredUsbDeviceTypes();
    // An ASSERT, because the indexed checks below would read past the end of a shorter list. They
    // also depend on the order of the entries.
    ASSERT_EQ (types.size(), 13u);
    EXPECT_EQ (types[0].id, UsbDeviceId::Mix);
    EXPECT_EQ (types[9].collection, "COL04");
    EXPECT_EQ (types[12].hardwareIdPattern, olvex::usb::hardwareIdText (makerVendorId, 0x8003));
}

TEST (DeviceIdentity, ReplugPromptShowsOncePerSerial)
{
    olvex::usb::resetReplugPromptsForTesting();
    juce::StringArray shown;
    olvex::usb::setReplugPromptPresenterForTesting ([&] (const juce::String& name) { shown.add (name); });

    EXPECT_TRUE (OlvexUsbDevice::showReplugPromptOnce (UsbDeviceId::Mix, "0001"));
    EXPECT_FALSE (OlvexUsbDevice::showReplugPromptOnce (UsbDeviceId::Headset, "0001")) << "another personality, same serial";
    EXPECT_TRUE (OlvexUsbDevice::showReplugPromptOnce (UsbDeviceId::Headset, "0002"));
    EXPECT_TRUE (olvex::test::runMessageLoopUntil ([&] { return shown.size() == 2; }));
    EXPECT_EQ (shown, juce::StringArray ({ "OLVEX Mix", "OLVEX device" }));

    // The presenter refers to the local variable shown, so it has to be removed before the test
    // returns. The checks above are EXPECTs, which lets a failed run reach this line too.
    olvex::usb::setReplugPromptPresenterForTesting (nullptr);
}
