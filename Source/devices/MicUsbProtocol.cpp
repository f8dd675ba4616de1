/*
 * Decodes a Mic's raw reply bytes into values: the info reply into version, serial and update
 * word, and the status reply into meters or a spectrum. Nothing is kept between calls, and the
 * reply decoders check no length, so the caller passes a buffer that holds the whole reply.
 */
#include "devices/MicUsbProtocol.h"

#include <cstring>

namespace olvex::mic
{
juce::String firmwareText (uint32_t version)
{
    // Version 0x12030045 reads "1.2.3 BUILD 69".
    return juce::String ((version >> 28) & 0xF) + "." + juce::String ((version >> 24) & 0xF) + "."
         + juce::String ((version >> 16) & 0xFF) + " BUILD " + juce::String (version & 0xFFFF);
}

bool appInfoSerial (const app_info_olvex_mic& info, juce::String& serial)
{
    serial.clear();
    std::string text;
    for (auto byte : info.serial)
    {
        if (byte == 0)
            break;
        if (byte >= 128)
            return false;
        text.push_back ((char) byte);
    }
    serial = juce::String (text);
    return true;
}

app_info_olvex_mic appInfoFromReply (const uint8_t* reply)
{
    app_info_olvex_mic info;
    info.version = readWord (reply + 4);
    std::memcpy (info.serial, reply + 8, sizeof (info.serial));
    info.updateRequest = readWord (reply + 28);
    return info;
}

MicMeterRecord metersFromStatus (const uint8_t* reply)
{
    MicMeterRecord meters {};
    // Meter order differs from wire order: meters[1] comes from byte 68, meters[2] from byte 36.
    for (size_t i = 0; i < meters.size(); ++i)
        meters[i] = readFloat (reply + meterOffsets[i]);
    return meters;
}

MicSpectrum spectrumFromStatus (const uint8_t* reply)
{
    MicSpectrum spectrum {};
    for (size_t i = 0; i < spectrum.size(); ++i)
        spectrum[i] = readFloat (reply + spectrumOffset + 4 * (int) i);
    return spectrum;
}
} // namespace olvex::mic
