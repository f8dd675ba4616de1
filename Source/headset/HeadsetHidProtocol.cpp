/*
 * Decodes the headset's replies into plain structs and turns their fields into text and gains.
 * Each decoder compares word 0 with the expected reply word before it uses the rest. Lengths are
 * not checked, so callers pass a full 64-byte payload.
 */
#include "headset/HeadsetHidProtocol.h"

#include "devices/MicUsbProtocol.h"

#include <cmath>
#include <cstring>

float MeterRecord::slot (int index) const noexcept
{
    if (index < 0 || index >= 44)
        return 0.0f;
    float value = 0.0f;
    // Slots go by position: slot 43, the last, is bytes 172 to 175. The member order of
    // MeterRecord therefore matters here.
    std::memcpy (&value, reinterpret_cast<const std::uint8_t*> (this) + 4 * index, sizeof (value));
    return value;
}

namespace olvex::headset
{
juce::String firmwareText (std::uint32_t firmwareVersion)
{
    // The wired families' text of the same word.
    return olvex::mic::firmwareText (firmwareVersion);
}

std::optional<OwnAppInfo> ownAppInfoFromReply (const std::uint8_t* payload)
{
    if (payloadWord (payload, 0) != replyAppInfo)
        return std::nullopt;
    return OwnAppInfo { payloadWord (payload, 1), payloadWord (payload, 2) };
}

app_info_headset_dongle_t linkedHeadsetInfoFromReply (const std::uint8_t* payload)
{
    // Stays zero for any other reply, and firmware 0 means no headset.
    app_info_headset_dongle_t info;
    if (payloadWord (payload, 0) != replyAppInfo)
        return info;
    info.firmwareVersion = payloadWord (payload, 1);
    info.profileVersion = payloadWord (payload, 2);
    // Byte 12 follows the reply, firmware and profile words. The text may lack a terminator, so
    // headsetSerial bounds its own scan.
    std::memcpy (info.serialNumber, payload + 12, sizeof (info.serialNumber));
    return info;
}

juce::String headsetSerial (const app_info_headset_dongle_t& info)
{
    constexpr int maxCharacters = 13;
    juce::String serial;
    for (int i = 0; i < maxCharacters && info.serialNumber[i] != 0; ++i)
    {
        // Latin-1 is the first 256 code points.
        const auto c = (juce::juce_wchar) info.serialNumber[i];
        // A space fails this test too: "AB 1/2" becomes "AB_1_2".
        const bool printableAscii = c > 0x20 && c < 0x7F && c != ':' && c != '/' && c != '\\';
        const bool latinLetterOrDigit = c >= 0xC0 && c != 0xD7 && c != 0xF7;
        serial << juce::String::charToString (printableAscii || latinLetterOrDigit ? c : (juce::juce_wchar) '_');
    }
    return serial;
}

juce::String describeHeadsetAppInfo (const app_info_headset_dongle_t& info)
{
    // The word splits into 4, 4, 8 and 16 bits: 0x11010000 gives 1.1.1 b0.
    const auto v = info.firmwareVersion;
    return "sn=" + headsetSerial (info) + " fw=" + juce::String ((v >> 28) & 0xF) + "." + juce::String ((v >> 24) & 0xF) + "."
           + juce::String ((v >> 16) & 0xFF) + " b" + juce::String (v & 0xFFFF);
}

float levelLinear (std::uint8_t byte)
{
    // An amplitude ratio: byte 0 gives 1.0 and byte 40, -20 dB, gives 0.1. Even byte 255 stays
    // above zero.
    return std::pow (10.0f, levelDb (byte) / 20.0f);
}

std::optional<StatusBlock> decodeStatus (const std::uint8_t* payload)
{
    if (payloadWord (payload, 0) != replyStatus)
        return std::nullopt;

    StatusBlock block;
    auto& m = block.meters;
    m.micLevel = levelLinear (payload[4]);
    m.noiseSuppressionActive = payload[5];
    for (size_t i = 0; i < 4; ++i)
    {
        m.dynamicsDb[i] = levelDb (payload[6 + i]);
        m.levels[i] = levelLinear (payload[10 + i]);
    }
    for (size_t i = 0; i < 14; ++i)
    {
        // The second spectrum comes first, in bytes 14 to 27; the first follows in 28 to 41.
        m.secondSpectrum[i] = levelLinear (payload[14 + i]);
        m.firstSpectrum[i] = levelLinear (payload[28 + i]);
    }
    m.cableDb = { levelDb (payload[42]), levelDb (payload[43]) };
    m.cableLevel = levelLinear (payload[44]);
    m.subwooferAmount = (float) payload[45];
    block.subwooferByte = payload[45];
    block.changeMask = payload[46];
    // The top bit is the charging flag: 0xD5 means level 85, charging.
    m.batteryLevel = payload[47] & 0x7F;
    m.charging = (payload[47] & 0x80) != 0;
    return block;
}
} // namespace olvex::headset
