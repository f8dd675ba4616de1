/*
 * Builds the maker's UID strings and tests model UIDs for a vendor and product pair, with one
 * shared formatter so that built and searched text have the same shape.
 */
#include "OlvexUsbAudioDeviceMatching.h"
#include "usb/UsbSettings.h"

#include <cctype>
#include <cstdio>

namespace OlvexUsbAudioDeviceMatching
{
namespace
{
// The mask keeps the product part to four digits: 0x1080B and 0x080B both end in "080B".
std::string vendorAndProduct (unsigned productId)
{
    char text[16];
    std::snprintf (text, sizeof (text), "%04X:%04X", (unsigned) olvex::usb::makerVendorId, productId & 0xFFFFu);
    return text;
}
} // namespace

std::string brandedUsbAudioPrefix (const char* productName)
{
    return std::string ("AppleUSBAudioEngine:OLVEX:") + productName + ":";
}

bool modelUidContainsVidPid (const std::string& modelUID, unsigned productId)
{
    return containsIgnoreCase (modelUID, vendorAndProduct (productId));
}

// Tries the needle at each start that leaves room for it. Adding on the left, rather than
// subtracting sizes, avoids unsigned wrap when the needle is the longer one. The casts keep bytes
// above 127 valid for std::tolower.
bool containsIgnoreCase (const std::string& haystack, const std::string& needle)
{
    if (needle.empty())
        return true;
    for (size_t start = 0; start + needle.size() <= haystack.size(); ++start)
    {
        size_t i = 0;
        while (i < needle.size()
               && std::tolower ((unsigned char) haystack[start + i]) == std::tolower ((unsigned char) needle[i]))
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

std::string makerModelUID (const char* productName, unsigned productId)
{
    return std::string (productName) + ":" + vendorAndProduct (productId);
}

bool modelUidIsOlvexHeadsetOrDongle (const std::string& modelUID)
{
    return modelUidContainsVidPid (modelUID, ProductId::headsetAlternate) || modelUidContainsVidPid (modelUID, ProductId::headset);
}
} // namespace OlvexUsbAudioDeviceMatching
