// The maker's USB audio endpoints: matching, device UIDs from serials and back, the name providers,
// the Mix listening-device setter, the wrapper-state dictionaries and the link-port watcher.
#include "SystemAudioTestSupport.h"

#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/MacDefaultDeviceSetter.h"
#include "systemaudio/MacMicSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/OlvexDeviceUIDs.h"
#include "systemaudio/OlvexUsbAudioDeviceMatching.h"
#include "systemaudio/WindowsHeadsetSerialNumberAndDeviceNameProvider.h"
#include "systemaudio/WrapperStateDictionaries.h"
#include "usb/UsbSettings.h"

#include <os/log_capture.h>

#include <cstdio>

using namespace hal_test;
using namespace OlvexUsbAudioDeviceMatching;
using olvex::cf::Owned;
using olvex::test::usbUID;

namespace
{
// Tests the maker's USB audio layer on a simulated audio system. Matching and UID rules are mostly
// checked through tables of input and expected result, while scans and name lookups run against
// device tables that the test loads itself. Dictionaries meant for the plug-in are flattened to
// text lines and compared whole, and small recording classes take the place of the hub, the slot
// lookup and the listening-device relay. The display-name table and the link-port watcher are
// process-wide, so the base fixture empties both before each test.
struct UsbAudioTest : olvex::test::SystemAudioTest
{
};

// Pads to four digits: 0x1 gives "0001" and 0x80B gives "080B", or "080b" with upper false. The
// buffer has room for seven digits and the terminator; snprintf would cut anything longer.
std::string hex4 (unsigned value, bool upper = true)
{
    char text[8];
    std::snprintf (text, sizeof (text), upper ? "%04X" : "%04x", value);
    return text;
}

std::string text (CFDictionaryRef dictionary, const char* key)
{
    return CFStringToCPPString (olvex::cf::stringOf (dictionary, key));
}

/** A wrapper or link state, flattened to "key=value" lines in a fixed order for comparison. */
std::vector<std::string> flatten (CFDictionaryRef state)
{
    // Keys are looked up in this fixed order and an absent key adds no line. That lets one helper
    // serve both kinds of state: wrapper states fill in, out and enabled, link states fill
    // multilink, links and numEnabledLinks.
    std::vector<std::string> lines;
    for (auto* side : { "in", "out", "multilink" })
        if (auto d = olvex::cf::dictionaryOf (state, side))
            lines.push_back (std::string (side) + "=" + text (d, "name") + "|" + text (d, "uid"));
    if (auto links = olvex::cf::arrayOf (state, "links"))
        for (CFIndex i = 0; i < CFArrayGetCount (links); ++i)
        {
            // The array keeps ownership of the element, so it is not released here. Links keep
            // their array order, so a swapped pair fails the comparison.
            auto link = (CFDictionaryRef) CFArrayGetValueAtIndex (links, i);
            lines.push_back ("link=" + text (link, "name") + "|" + text (link, "uid"));
        }
    if (auto enabled = (CFBooleanRef) olvex::cf::valueOf (state, "enabled", CFBooleanGetTypeID()))
        lines.push_back (std::string ("enabled=") + (CFBooleanGetValue (enabled) ? "true" : "false"));
    if (auto count = (CFNumberRef) olvex::cf::valueOf (state, "numEnabledLinks", CFNumberGetTypeID()))
    {
        SInt32 n = -1;
        CFNumberGetValue (count, kCFNumberSInt32Type, &n);
        // The suffix appears only when the number is stored as an SInt32, so a correct count
        // stored in another number type still fails against linkStateLines.
        lines.push_back ("numEnabledLinks=" + std::to_string (n) + (CFNumberGetType (count) == kCFNumberSInt32Type ? " (SInt32)" : ""));
    }
    return lines;
}

/** Records what reaches the device hub. */
struct RecordingHub : IWrapperRelayHub
{
    struct Call
    {
        std::string operation;
        // Retained, because the caller may release its dictionary once the hub call returns, while
        // the test flattens it afterwards.
        Owned<CFDictionaryRef> state;
        // A micEnable call passes {} here, which gives the enum's zero value, so the type says
        // something for link calls only.
        LinkType type = MacAudioDeviceDiscovery::USB1;
        std::string deviceUID, relayUID;
    };

    void OlvexMicWrapperEnable (CFDictionaryRef state, CFStringRef relayUID, CFStringRef sourceUID) override
    {
        // Both UIDs have the same C type, so a mix-up would compile. This call receives the relay
        // UID first and the source second, while the link call below receives the Studio first;
        // the braces put both into the order deviceUID, relayUID.
        calls.push_back ({ "micEnable", Owned<CFDictionaryRef>::retained (state), {}, CFStringToCPPString (sourceUID), CFStringToCPPString (relayUID) });
    }
    void OlvexStudioLinkRelayWrapperEnable (CFDictionaryRef state, LinkType type, CFStringRef studioUID, CFStringRef relayUID) override
    {
        calls.push_back ({ "linkEnable", Owned<CFDictionaryRef>::retained (state), type, CFStringToCPPString (studioUID), CFStringToCPPString (relayUID) });
    }
    void OlvexStudioLinkRelayWrapperDisable (CFDictionaryRef state, LinkType type, CFStringRef relayUID) override
    {
        // A disable names just the relay, so deviceUID stays empty.
        calls.push_back ({ "linkDisable", Owned<CFDictionaryRef>::retained (state), type, {}, CFStringToCPPString (relayUID) });
    }

    std::vector<Call> calls;
};

// Knows a single serial. For any other it returns false and leaves out untouched, which is the
// answer for a Mic without a slot.
struct SlotsOf : IMicWrapperSlots
{
    std::string serial, slot;
    bool MicOrStudioMicSerialNumberToSlug (std::string s, std::string& out) override
    {
        if (s != serial)
            return false;
        out = slot;
        return true;
    }
};

// Keeps the UIDs it is given, so a test can see which device a display name was resolved to; an
// empty list means no switch was asked for.
struct RecordingRelay : IListeningDeviceRelay
{
    void switchListeningDevice (const std::string& uid) override { switches.push_back (uid); }
    std::vector<std::string> switches;
};

// Builds the lines flatten gives for a link state. All four links are listed whatever count is;
// count goes into numEnabledLinks alone. With 0, "LINKSET", nullptr, "USB1" and "OlvexStudioLink"
// the first link reads "link=Link (Unused) |OlvexStudioLink_Link_Device_USB1_LINKSET_0_UID".
std::vector<std::string> linkStateLines (int count, const char* code, const char* deviceName, const char* port, const char* prefix)
{
    const std::string name = deviceName != nullptr ? deviceName : "Unused";
    // The multi-link UID starts with OlvexStudioLink on either port; prefix applies to the single
    // links below.
    std::vector<std::string> lines { std::string ("multilink=Studio MultiLink|OlvexStudioLink_MultiLink_Device_") + port + "_" + code + "_UID" };
    // The first label carries no number, and the space after the closing bracket belongs to the
    // device name.
    const char* labels[] = { "Link (", "Link 2 (", "Link 3 (", "Link 4 (" };
    for (int i = 0; i < 4; ++i)
        lines.push_back ("link=" + std::string (labels[i]) + name + ") |" + prefix + "_Link_Device_" + port + "_" + code + "_" + std::to_string (i) + "_UID");
    lines.push_back ("numEnabledLinks=" + std::to_string (count) + " (SInt32)");
    return lines;
}
} // namespace

TEST_F (UsbAudioTest, ModelUIDsMatchByVendorAndProductIgnoringCase)
{
    const auto vendor = hex4 (olvex::usb::makerVendorId);
    // The mask keeps the neighbouring ID within four hex digits: 0xFFFF would wrap to 0000 instead
    // of growing to five.
    const auto otherVendor = hex4 ((olvex::usb::makerVendorId + 1u) & 0xFFFFu);
    struct Case
    {
        std::string modelUID;
        unsigned productId;
        bool contains;
    };
    // The first two rows match, the second with name and digits in lower case. The others fail for
    // a different product, a different vendor, and a product text of three digits, "800", which
    // cannot hold the four of 8001.
    const Case cases[] = {
        { "OLVEX Mic:" + vendor + ":0001", 0x0001, true },
        { "olvex mic:" + hex4 (olvex::usb::makerVendorId, false) + ":080b", 0x080B, true },
        { "OLVEX Mic:" + vendor + ":0001", 0x4001, false },
        { "OLVEX Mic:" + otherVendor + ":0001", 0x0001, false },
        { vendor + ":800", 0x8001, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (modelUidContainsVidPid (c.modelUID, c.productId), c.contains) << c.modelUID << " " << c.productId;

    // An empty needle is found in any text, even an empty one, and a needle longer than the text
    // never is. "bab" is found at the very end of "abab". Folding covers letter case, so '-' and
    // '_' stay different.
    const std::tuple<const char*, const char*, bool> contains[] = {
        { "anything", "", true }, { "", "", true }, { "", "a", false }, { "Headphones", "PHONES", true },
        { "ab", "abc", false }, { "xxABc", "abc", true }, { "abab", "bab", true }, { "a-b", "a_b", false },
    };
    for (auto& [haystack, needle, expected] : contains)
        EXPECT_EQ (containsIgnoreCase (haystack, needle), expected) << haystack << " / " << needle;

    EXPECT_EQ (brandedUsbAudioPrefix ("OLVEX Mic"), "AppleUSBAudioEngine:OLVEX:OLVEX Mic:");
    EXPECT_TRUE (modelUidIsOlvexHeadsetOrDongle ("OLVEX Headset:" + vendor + ":0010"));
    EXPECT_TRUE (modelUidIsOlvexHeadsetOrDongle ("OLVEX Headset:" + vendor + ":080B"));
    // This one has the maker's vendor ID and is still refused, so the vendor alone does not
    // decide. The next has an accepted product ID under another vendor.
    EXPECT_FALSE (modelUidIsOlvexHeadsetOrDongle ("OLVEX Headset Wireless:" + vendor + ":8010"));
    EXPECT_FALSE (modelUidIsOlvexHeadsetOrDongle ("OLVEX Headset:" + otherVendor + ":0010"));
}

TEST_F (UsbAudioTest, SerialsBecomeTheDriversUIDsWithinItsLengthLimit)
{
    loadTable ("olvex-usb-audio"); // holds a Studio STU0001 whose UID ends in C
    // The fixed text is 40 characters long, so 64 - 40 - 1 leaves 23 sevens. With the B the UID
    // would have 64 characters and is refused; substr (1) drops one digit and gives 63, which is
    // accepted.
    const std::string longSerial (64 - std::string ("AppleUSBAudioEngine:OLVEX:OLVEX Mic::1,2").size() - 1, '7'); // 64 with the B
    struct Case
    {
        HardwareType type;
        std::string serial, uid;
    };
    // Mic serials get a B, headset and dongle serials get no letter and end in 2,1 instead of 1,2.
    // A Studio takes its letter from the connected device with exactly that serial, here C, and
    // falls back to B when there is none. Types without such a UID give an empty string.
    const Case cases[] = {
        { HardwareType::Mic, "S1234", "AppleUSBAudioEngine:OLVEX:OLVEX Mic:S1234B:1,2" },
        { HardwareType::Headset, "S1234", "AppleUSBAudioEngine:OLVEX:OLVEX Headset:S1234:2,1" },
        { HardwareType::Dongle, "S1234", "AppleUSBAudioEngine:OLVEX:OLVEX Headset Wireless:S1234:2,1" },
        { HardwareType::Studio, "STU0001", "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU0001C:1,2" },
        { HardwareType::Studio, "STU000", "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU000B:1,2" }, // a prefix of a present serial
        { HardwareType::Studio, "S1234", "AppleUSBAudioEngine:OLVEX:OLVEX Studio:S1234B:1,2" },
        { HardwareType::Mic, longSerial.substr (1), "AppleUSBAudioEngine:OLVEX:OLVEX Mic:" + longSerial.substr (1) + "B:1,2" },
        { HardwareType::Mic, longSerial, "" },
        { HardwareType::Mix, "S1234", "" },
        { HardwareType::MixScreen, "S1234", "" },
        { HardwareType::None, "S1234", "" },
    };
    for (auto& c : cases)
        EXPECT_EQ (olvexDeviceSerialNumberToCoreAudioUID (c.type, c.serial), c.uid) << (int) c.type << " " << c.serial;
    EXPECT_EQ (olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Mic, longSerial.substr (1)).size(), 63u);
    EXPECT_EQ (CFStringToCPPString (olvexMicSerialNumberToCoreAudioUID ("S1234").get()), "AppleUSBAudioEngine:OLVEX:OLVEX Mic:S1234B:1,2");
    EXPECT_EQ (CFStringToCPPString (olvexMicSerialNumberToCoreAudioUID (longSerial).get()), "");

    // STU0001 is still in the table, but its C cannot be looked up while the device list fails to
    // read, so the result falls back to B rather than to an empty string.
    casim::setPropertyFailure (kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareUnspecifiedError);
    EXPECT_EQ (olvexDeviceSerialNumberToCoreAudioUID (HardwareType::Studio, "STU0001"), "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU0001B:1,2");
}

TEST_F (UsbAudioTest, TheSerialIsReadBackFromBetweenTheLastTwoColons)
{
    // The letter after a Mic's serial is kept, so reading back S1234B does not return the S1234 it
    // was built from. With one colon the serial starts at the beginning of the text, with none the
    // whole text is returned, and an empty section gives an empty serial.
    const std::pair<const char*, const char*> cases[] = {
        { "AppleUSBAudioEngine:OLVEX:OLVEX Studio Link:S1234:1,2", "S1234" },
        { "AppleUSBAudioEngine:OLVEX:OLVEX Mic:S1234B:1,2", "S1234B" },
        { "S1234:1,2", "S1234" },
        { "S1234", "S1234" },
        { ":1,2", "" },
        { "a::b", "" },
    };
    for (auto& [uid, serial] : cases)
        EXPECT_EQ (usbSerialNumberFromCoreAudioUID (uid), serial) << uid;
}

TEST_F (UsbAudioTest, NameProvidersAndTheMixListeningDeviceSetter)
{
    loadAllTables();
    MacMicSerialNumberAndDeviceNameProvider mics;
    EXPECT_EQ (mics.getMicNameForSerialNumber ("MIC0001"), "") << "no scan has named it yet";
    // The returned list is not needed: the scan is run because it gives the devices the names that
    // the provider finds afterwards.
    MacAudioDeviceDiscovery().getListOfCaptureDevices();
    EXPECT_EQ (mics.getMicNameForSerialNumber ("MIC0001"), "Microphone (OLVEX Mic)");
    // Both Mics have the same product name, so the second one gets a number to keep the display
    // names distinct.
    EXPECT_EQ (mics.getMicNameForSerialNumber ("MIC0002"), "Microphone (OLVEX Mic) 2");
    EXPECT_EQ (mics.getMicNameForSerialNumber ("MIC9999"), "") << "not connected";
    {
        // The two add calls are checked by what they log. The list version logs no serial, the
        // single version appends it.
        olvex::oslog::Capture log;
        mics.addListOfMicsAndDetermineOperatingSystemNames ({ "MIC0001" });
        mics.addMicSerialNumberAndDetermineOperatingSystemName ("MIC0001");
        EXPECT_EQ (log.messages(), (std::vector<std::string> {
                                       "MacMicSerialNumberAndDeviceNameProvider::addListOfMicsAndDetermineOperatingSystemNames",
                                       "MacMicSerialNumberAndDeviceNameProvider::addMicSerialNumberAndDetermineOperatingSystemName: MIC0001" }));
    }
    // This provider hands the serial back as the name.
    EXPECT_EQ (WindowsHeadsetSerialNumberAndDeviceNameProvider().getHeadsetNameForSerialNumber ("HS0001"), "HS0001");

    RecordingRelay relay;
    MacDefaultDeviceSetter setter (relay);
    // A name that matches no device returns false and must not reach the relay, so the current
    // listening device stays.
    EXPECT_FALSE (setter.setDefaultOutputDevice ("Headphones (Nowhere)"));
    EXPECT_TRUE (relay.switches.empty());
    EXPECT_TRUE (setter.setDefaultOutputDevice ("Studio Headphones"));
    EXPECT_EQ (relay.switches, std::vector<std::string> { "usb-headphones-7a31" });
    AudioObjectID defaultOutput = 0;
    ASSERT_EQ (get (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), defaultOutput), noErr);
    EXPECT_NE (defaultOutput, casim::deviceForUID ("usb-headphones-7a31")) << "the system's default output stays";
}

TEST_F (UsbAudioTest, WrapperAndLinkStatesHoldTheValuesThePlugInReads)
{
    auto on = createMicAndStudioWrapperDriverStateDictionary (true, "MIC2", std::string ("Podcast Mic"));
    EXPECT_EQ (flatten (on.get()), (std::vector<std::string> { "in=Podcast Mic (Stereo)|_OLVEX_micWrapper:MIC2_IN",
                                                                "out=Podcast Mic output (Stereo)|_OLVEX_micWrapper:MIC2_OUT", "enabled=true" }));
    // Without a name both names are empty, but the UIDs still identify slot MIC1.
    auto off = createMicAndStudioWrapperDriverStateDictionary (false, "MIC1", std::nullopt);
    EXPECT_EQ (flatten (off.get()), (std::vector<std::string> { "in=|_OLVEX_micWrapper:MIC1_IN", "out=|_OLVEX_micWrapper:MIC1_OUT", "enabled=false" }));

    // No links and no name: the four links are still described, each named "Unused".
    auto unused = createStudioLinkWrapperStateDictionary (0, "LINKSET", std::nullopt, MacAudioDeviceDiscovery::USB1);
    EXPECT_EQ (flatten (unused.get()), linkStateLines (0, "LINKSET", nullptr, "USB1", "OlvexStudioLink"));
    auto secondPort = createStudioLinkWrapperStateDictionary (4, kSecondPortLinkSetCode, std::string ("OLVEX Studio"), MacAudioDeviceDiscovery::USB2);
    EXPECT_EQ (flatten (secondPort.get()), linkStateLines (4, "LINKSET4", "OLVEX Studio", "USB2", "OlvexStudioLinkUSB2"));
    // Spelled out in full, independent of linkStateLines: on the second port the multi-link UID
    // keeps the plain OlvexStudioLink start, though its links begin with OlvexStudioLinkUSB2.
    EXPECT_EQ (text (olvex::cf::dictionaryOf (secondPort.get(), "multilink"), "uid"), "OlvexStudioLink_MultiLink_Device_USB2_LINKSET4_UID");
}

TEST_F (UsbAudioTest, AMicsWrapperIsShownThroughTheHubOnlyWhenItHoldsASlot)
{
    RecordingHub hub;
    SlotsOf slots;
    slots.serial = "MIC0001";
    slots.slot = "MIC3";
    MacMicCreateOrUpdateWrapperDevices ("MIC0002", "Other", slots, hub);
    EXPECT_TRUE (hub.calls.empty());

    MacMicCreateOrUpdateWrapperDevices ("MIC0001", "Desk Mic", slots, hub);
    // Stops the test here if nothing was recorded, since the first call is read next.
    ASSERT_EQ (hub.calls.size(), 1u);
    auto& call = hub.calls[0];
    EXPECT_EQ (call.operation, "micEnable");
    // The relay UID holds the plain serial, the device UID below holds it with the B, and the
    // wrapper UIDs in the state hold the slot, MIC3, instead of the serial.
    EXPECT_EQ (call.relayUID, "_OLVEX_OlvexMicWrapperRelay:MIC0001");
    EXPECT_EQ (call.deviceUID, "AppleUSBAudioEngine:OLVEX:OLVEX Mic:MIC0001B:1,2");
    EXPECT_EQ (flatten (call.state.get()), (std::vector<std::string> { "in=Desk Mic (Stereo)|_OLVEX_micWrapper:MIC3_IN",
                                                                       "out=Desk Mic output (Stereo)|_OLVEX_micWrapper:MIC3_OUT", "enabled=true" }));
}

TEST_F (UsbAudioTest, AQuadLinkDeviceSwitchesTheSecondPortRelayOnAndOff)
{
    const auto linkUID = usbUID ("OLVEX Studio Link", "STU0001:1,2");
    // The relay is named after the serial in linkUID, STU0001, so enable and disable refer to the
    // same relay.
    const auto relayUID = "OlvexStudioLink_MultiLink_Relay_Device_USB2_STU0001_UID";
    // The lister is shared by the whole process and compares each scan with the one before. The
    // fixture made it forget earlier tests, so the first scan below reports the device as new.
    auto& lister = MacAudioDeviceLister::getInstance();
    RecordingHub hub;
    olvex::oslog::Capture log;

    loadTable ("olvex-usb-audio");
    lister.scanForStudioLinkUSB2Devices (hub);
    EXPECT_EQ (log.messages(), std::vector<std::string> { "Connected " + linkUID + " in QUAD" });
    ASSERT_EQ (hub.calls.size(), 1u);
    EXPECT_EQ (hub.calls[0].operation, "linkEnable");
    EXPECT_EQ (hub.calls[0].type, MacAudioDeviceDiscovery::USB2);
    EXPECT_EQ (hub.calls[0].deviceUID, linkUID);
    EXPECT_EQ (hub.calls[0].relayUID, relayUID);
    EXPECT_EQ (flatten (hub.calls[0].state.get()), linkStateLines (4, "LINKSET4", "OLVEX Studio", "USB2", "OlvexStudioLinkUSB2"));

    // Nothing changed, nothing to tell; an unreadable device list changes nothing either.
    lister.scanForStudioLinkUSB2Devices (hub);
    casim::setPropertyFailure (kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareUnspecifiedError);
    lister.scanForStudioLinkUSB2Devices (hub);
    casim::setPropertyFailure (kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareNoError);
    // Would expose a failed read taken for an empty list: the device would then count as new here
    // and be enabled a second time.
    lister.scanForStudioLinkUSB2Devices (hub);
    EXPECT_EQ (hub.calls.size(), 1u);
    EXPECT_EQ (log.messages().size(), 1u);

    // The port turns into a MONO link: the QUAD device went, a MONO one came.
    log.clear();
    // The MONO device has the same UID as the QUAD one, so the old device goes first. No scan runs
    // in between, so the lister meets one UID whose mode has changed and has to compare the mode
    // too.
    casim::removeDevice (linkUID);
    loadTable ("studio-link-mono");
    lister.scanForStudioLinkUSB2Devices (hub);
    // Arrivals are logged before departures within one scan.
    EXPECT_EQ (log.messages(), (std::vector<std::string> { "Connected " + linkUID + " in MONO", "Disconnected " + linkUID + " in QUAD" }));
    // Of the two changes, only the QUAD device's departure reached the hub.
    ASSERT_EQ (hub.calls.size(), 2u);
    EXPECT_EQ (hub.calls[1].operation, "linkDisable");
    EXPECT_EQ (hub.calls[1].type, MacAudioDeviceDiscovery::USB2);
    EXPECT_EQ (hub.calls[1].relayUID, relayUID);
    // The disable sends a complete state with no link enabled and the names back to "Unused", not
    // an empty dictionary.
    EXPECT_EQ (flatten (hub.calls[1].state.get()), linkStateLines (0, "LINKSET4", nullptr, "USB2", "OlvexStudioLinkUSB2"));

    // A MONO link device is only logged, coming and going.
    log.clear();
    casim::removeDevice (linkUID);
    lister.scanForStudioLinkUSB2Devices (hub);
    EXPECT_EQ (log.messages(), std::vector<std::string> { "Disconnected " + linkUID + " in MONO" });
    EXPECT_EQ (hub.calls.size(), 2u);
}
