/*
 * Answers questions about a USB personality: its names, its hardware family, whether it is HID or
 * bulk, and which interface and release number go with it. The lookups change no state and are
 * keyed by UsbDeviceId, either through tables indexed by its numeric value or through switches
 * with a default. registeredUsbDeviceTypes() works the other way and pairs product ids with
 * personalities; where two of them share a product id, releaseMatchesPersonality() separates them.
 */
#include "usb/UsbDeviceIdentity.h"

// Position is the key here: Studio is 3 and so finds "OlvexMicStudio". A new personality needs its
// entry at the same index in this table and in pathTypeNames.
const juce::String UsbDeviceIdStrings[numUsbDeviceIds] = {
    "OlvexMic_Compliance", "OlvexMic_WinUsb",       "OlvexMic_Hid",       "OlvexMicStudio",
    "OlvexMix_WinUsb",     "OlvexMixScreen_WinUsb", "OlvexMix_Hid",       "OlvexMixScreen_Hid",
    "OlvexHeadset_Hid",    "OlvexDongle_Hid",       "OlvexMicStudio_MacUSB2", "not_assigned"
};

namespace olvex::usb
{
namespace
{
const char* const pathTypeNames[numUsbDeviceIds] = {
    "Mic_Compliance", "Mic_WinUsb", "Mic_Hid",    "MicStudio",  "Mix_WinUsb",        "MixScreen_WinUsb",
    "Mix_Hid",        "MixScreen_Hid", "Headset_Hid", "Dongle_Hid", "MicStudio_MacUSB2", ""
};

// Guards the table lookup in devicePathTypeName() and leaves out NotAssigned, so that value is
// neither HID nor bulk and matches no release number.
bool assigned (UsbDeviceId id) { return (int) id >= 0 && (int) id < (int) UsbDeviceId::NotAssigned; }
} // namespace

bool isHidPersonality (UsbDeviceId id)
{
    switch (id)
    {
        case UsbDeviceId::MicHid: case UsbDeviceId::MixHid: case UsbDeviceId::MixScreenHid:
        case UsbDeviceId::Headset: case UsbDeviceId::Dongle:
            return true;
        default:
            return false;
    }
}

bool isBulkPersonality (UsbDeviceId id) { return assigned (id) && ! isHidPersonality (id); }

bool releaseMatchesPersonality (UsbDeviceId id, uint16_t productId, uint16_t bcdDevice)
{
    constexpr uint16_t micProductId = 0x0001;
    // Release 0x0101 with product id 0x0004 makes this true, so MixHid matches and Mix does not.
    // With the Mic's 0x0001 it is false, so Mic matches and MicHid does not.
    const bool hidRelease = bcdDevice == 0x0100 || (bcdDevice == 0x0101 && productId != micProductId);
    return isHidPersonality (id) ? hidRelease : (isBulkPersonality (id) && ! hidRelease);
}

int bulkInterfaceNumber (UsbDeviceId id)
{
    // HID personalities and NotAssigned get 3 as well, so the result only means something for a
    // bulk personality.
    return (id == UsbDeviceId::Mix || id == UsbDeviceId::MixScreen) ? 0 : 3;
}

const char* devicePathTypeName (UsbDeviceId id)
{
    return assigned (id) ? pathTypeNames[(int) id] : "";
}

const juce::String& modelString (UsbDeviceId id)
{
    return UsbDeviceIdStrings[juce::jlimit (0, numUsbDeviceIds - 1, (int) id)];
}

juce::String replugPromptName (UsbDeviceId id)
{
    switch (id)
    {
        case UsbDeviceId::MicCompliance: case UsbDeviceId::Mic: return "OLVEX Mic";
        case UsbDeviceId::MicHid: return "OLVEX device";
        case UsbDeviceId::Studio: return "OLVEX Studio";
        case UsbDeviceId::Mix: return "OLVEX Mix";
        case UsbDeviceId::MixScreen: return "OLVEX Mix Screen";
        default: return "OLVEX device";
    }
}

HardwareType hardwareTypeOf (UsbDeviceId id)
{
    switch (id)
    {
        case UsbDeviceId::MicCompliance: case UsbDeviceId::Mic: case UsbDeviceId::MicHid: return HardwareType::Mic;
        case UsbDeviceId::Studio: case UsbDeviceId::StudioCompanion: return HardwareType::Studio;
        case UsbDeviceId::Mix: case UsbDeviceId::MixHid: return HardwareType::Mix;
        case UsbDeviceId::MixScreen: case UsbDeviceId::MixScreenHid: return HardwareType::MixScreen;
        case UsbDeviceId::Headset: return HardwareType::Headset;
        case UsbDeviceId::Dongle: return HardwareType::Dongle;
        default: return HardwareType::None;
    }
}

std::string hardwareIdText (uint16_t vendorId, uint16_t productId)
{
    char text[32];
    // A 16-bit id fills exactly four digits, so the text is 17 characters and fits the buffer with
    // its terminator.
    std::snprintf (text, sizeof (text), "VID_%04X&PID_%04X", vendorId, productId);
    return text;
}

std::vector<UsbDeviceTypeInformation> registeredUsbDeviceTypes()
{
    struct Row { InterfaceGuid guid; uint16_t productId; int collection; UsbDeviceId id; };
    // Product ids 0x0001, 0x0004 and 0x0007 each have a bulk row and a HID row, so the product id
    // alone does not settle the personality. The order is kept in the returned list.
    const Row rows[] = {
        { mixFamilyInterfaceGuid, 0x0004, 0, UsbDeviceId::Mix },
        { mixFamilyInterfaceGuid, 0x0007, 0, UsbDeviceId::MixScreen },
        { studioInterfaceGuid, 0x0003, 0, UsbDeviceId::Studio },
        { micInterfaceGuid, 0x0001, 0, UsbDeviceId::Mic },
        { micInterfaceGuid, 0x4001, 0, UsbDeviceId::MicCompliance },
        { micInterfaceGuid, 0x8001, 0, UsbDeviceId::MicCompliance },
        { hidClassGuid, 0x0004, 0, UsbDeviceId::MixHid },
        { hidClassGuid, 0x0007, 0, UsbDeviceId::MixScreenHid },
        { hidClassGuid, 0x0001, 0, UsbDeviceId::MicHid },
        { hidClassGuid, 0x0010, 4, UsbDeviceId::Headset },
        { hidClassGuid, 0x8010, 4, UsbDeviceId::Dongle },
        { zeroGuid, 0x4003, 0, UsbDeviceId::StudioCompanion },
        { zeroGuid, 0x8003, 0, UsbDeviceId::StudioCompanion },
    };
    std::vector<UsbDeviceTypeInformation> types;
    for (const auto& r : rows)
    {
        UsbDeviceTypeInformation t;
        t.interfaceGuid = r.guid;
        t.hardwareIdPattern = hardwareIdText (makerVendorId, r.productId);
        // Collection 4 becomes "COL04"; 0 stands for no collection and leaves the text empty.
        if (r.collection != 0)
        {
            char col[8];
            std::snprintf (col, sizeof (col), "COL%02d", r.collection);
            t.collection = col;
        }
        t.id = r.id;
        types.push_back (t);
    }
    return types;
}
} // namespace olvex::usb
