/*
 * Translates headset parameter ids to Mic rows and forwards reads and writes to the device in the
 * container's slot. With an empty slot or an id without a row, reads give 0 or an empty string and
 * writes do nothing.
 */
#include "micpages/MicVoiceEQParameterAdapter.h"

std::optional<MicAudioParameters> micRowForVoiceEq (HeadsetAudioParameters id)
{
    const auto h = static_cast<unsigned> (id);
    const auto from = [] (auto first) { return static_cast<unsigned> (first); };
    // The mode with both band sets, and the three effects, keep their order on the Mic.
    if (h >= from (HeadsetAudioParameters::VoiceEqMode) && h <= from (HeadsetAudioParameters::CompressorMode) - 1)
        return MicAudioParameters (h - from (HeadsetAudioParameters::VoiceEqMode) + from (MicAudioParameters::VoiceEqMode));
    if (h >= from (HeadsetAudioParameters::DeEsserOn) && h <= from (HeadsetAudioParameters::ExciterFrequency))
        return MicAudioParameters (h - from (HeadsetAudioParameters::DeEsserOn) + from (MicAudioParameters::DeEsserOn));
    return std::nullopt;
}

MicVoiceEQParameterAdapter::MicVoiceEQParameterAdapter (std::shared_ptr<MicParameterInterface>& deviceSlot)
    : slot (deviceSlot)
{
}

MicVoiceEQParameterAdapter::~MicVoiceEQParameterAdapter() = default;

float MicVoiceEQParameterAdapter::getParameterF (HeadsetAudioParameters id)
{
    // The local copy keeps the device alive for the whole call, even if the slot changes
    // meanwhile.
    const auto device = slot;
    const auto row = micRowForVoiceEq (id);
    return device != nullptr && row ? device->getParameterF (*row) : 0.0f;
}

unsigned MicVoiceEQParameterAdapter::getParameterU (HeadsetAudioParameters id)
{
    const auto device = slot;
    const auto row = micRowForVoiceEq (id);
    return device != nullptr && row ? device->getParameterU (*row) : 0u;
}

int MicVoiceEQParameterAdapter::getParameterI (HeadsetAudioParameters id)
{
    return (int) getParameterU (id);
}

void MicVoiceEQParameterAdapter::setParameterF (HeadsetAudioParameters id, float value)
{
    const auto device = slot;
    if (const auto row = micRowForVoiceEq (id); device != nullptr && row)
        device->setParameterF (*row, value);
}

void MicVoiceEQParameterAdapter::setParameterU (HeadsetAudioParameters id, unsigned value)
{
    const auto device = slot;
    if (const auto row = micRowForVoiceEq (id); device != nullptr && row)
        device->setParameterU (*row, value);
}

void MicVoiceEQParameterAdapter::setParameterI (HeadsetAudioParameters id, int value)
{
    // Signed values travel as unsigned: -1 is written as 4294967295, and getParameterI() casts it
    // back.
    setParameterU (id, (unsigned) value);
}

juce::String MicVoiceEQParameterAdapter::getFirmwareString()
{
    const auto device = slot;
    return device != nullptr ? device->getFirmwareString() : juce::String();
}
