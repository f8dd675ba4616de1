#pragma once

#include <cstdint>
#include <string>

/** Recognising the audio endpoints the system's USB audio driver publishes for the maker's
    devices: UIDs "AppleUSBAudioEngine:OLVEX:<product>:<serial>:<interfaces>" and model UIDs
    "<product>:<vendor id>:<product id>" (ids as four upper-case hexadecimal digits). */
namespace OlvexUsbAudioDeviceMatching
{
/** Product ids of the USB audio endpoints. */
namespace ProductId
{
    constexpr unsigned mic = 0x0001, micCompliance = 0x4001, micComplianceAlternate = 0x8001;
    constexpr unsigned studio = 0x0003, mixScreen = 0x0007;
    // The Studio's second-computer port as a four-channel (QUAD) or two-channel (MONO) link.
    constexpr unsigned studioLinkQuad = 0x4003, studioLinkMono = 0x8003;
    constexpr unsigned headset = 0x0010, headsetAlternate = 0x080B, dongle = 0x8010;
} // namespace ProductId

/** "AppleUSBAudioEngine:OLVEX:" followed by the product name and a colon. */
std::string brandedUsbAudioPrefix (const char* productName);

/** Whether the model UID holds "<maker's vendor id>:<product id>", ignoring letter case. */
bool modelUidContainsVidPid (const std::string& modelUID, unsigned productId);

/** An empty needle is always contained. */
bool containsIgnoreCase (const std::string& haystack, const std::string& needle);

/** The model UID of a device of the maker: "<product name>:<vendor id>:<product id>". */
std::string makerModelUID (const char* productName, unsigned productId);

/** A wired headset of either kind (product ids 0010 and 080B). */
bool modelUidIsOlvexHeadsetOrDongle (const std::string& modelUID);
} // namespace OlvexUsbAudioDeviceMatching
