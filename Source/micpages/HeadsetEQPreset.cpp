/*
 * Holds the built-in voice EQ curves and carries them to and from a device's parameters.
 * buildPresets fills a list with named curves, applyTo writes one curve over all nine bands of its
 * set, and matches reads the same parameters back to tell whether that curve is in place. Both
 * reach a band through idOf, and floats are compared by their bits, so a value must come back
 * exactly as it was written for its preset to be recognised.
 */
#include "micpages/HeadsetEQPreset.h"

#include <bit>
#include <initializer_list>

namespace
{
constexpr int bandsPerSet = 9;

// Folds the mode into two sets: 0 gives set 0, every other value gives set 1.
HeadsetAudioParameters idOf (int mode, int band, HeadsetEqField field)
{
    return voiceEqId (mode != 0 ? 1 : 0, band, field);
}

// Compares bits, not values: 0.0f and -0.0f differ, while a NaN equals a NaN of the same bits.
bool sameFloat (float a, float b) { return std::bit_cast<juce::uint32> (a) == std::bit_cast<juce::uint32> (b); }

enum : juce::uint32
{
    HP = 2,
    PK = 4,
    LS = 5,
    HS = 6
};

// The list owns the new preset. Its mode keeps the default 1, so idOf addresses set 1.
void add (juce::OwnedArray<HeadsetEQPreset>& into, const char* name, std::initializer_list<HeadsetEQPresetBand> bands)
{
    auto* preset = into.add (new HeadsetEQPreset());
    preset->name = name;
    for (const auto& band : bands)
        preset->bands.add (new HeadsetEQPresetBand (band));
}
} // namespace

// VoiceEqMode is not written here although matches tests it, so the caller has to put the device
// in the preset's mode.
void HeadsetEQPreset::applyTo (HeadsetParameterInterface& device) const
{
    for (int i = 0; i < bands.size() && i < bandsPerSet; ++i)
    {
        const auto& band = *bands[i];
        device.setParameterU (idOf (mode, i, HeadsetEqField::Enable), 1);
        device.setParameterU (idOf (mode, i, HeadsetEqField::Type), band.type);
        device.setParameterF (idOf (mode, i, HeadsetEqField::Frequency), band.frequency);
        device.setParameterF (idOf (mode, i, HeadsetEqField::Gain), band.gain);
        device.setParameterF (idOf (mode, i, HeadsetEqField::Q), band.Q);
    }
    // Clears what an earlier curve may have left on: after a preset of four bands, bands 4 to 8
    // are disabled. Their type, frequency, gain and Q stay as they were.
    for (int i = bands.size(); i < bandsPerSet; ++i)
        device.setParameterU (idOf (mode, i, HeadsetEqField::Enable), 0);
}

bool HeadsetEQPreset::matches (HeadsetParameterInterface& device) const
{
    if (device.getParameterU (HeadsetAudioParameters::VoiceEqMode) != (unsigned) mode)
        return false;
    for (int i = 0; i < bands.size() && i < bandsPerSet; ++i)
    {
        const auto& band = *bands[i];
        if (device.getParameterU (idOf (mode, i, HeadsetEqField::Enable)) != 1
            || device.getParameterU (idOf (mode, i, HeadsetEqField::Type)) != band.type
            || ! sameFloat (device.getParameterF (idOf (mode, i, HeadsetEqField::Frequency)), band.frequency)
            || ! sameFloat (device.getParameterF (idOf (mode, i, HeadsetEqField::Gain)), band.gain)
            || ! sameFloat (device.getParameterF (idOf (mode, i, HeadsetEqField::Q)), band.Q))
            return false;
    }
    // Only the enable flag counts here, because applyTo leaves the other values of unused bands
    // untouched.
    for (int i = bands.size(); i < bandsPerSet; ++i)
        if (device.getParameterU (idOf (mode, i, HeadsetEqField::Enable)) != 0)
            return false;
    return true;
}

void HeadsetEQPreset::buildPresets (juce::OwnedArray<HeadsetEQPreset>& into, HeadphoneEQHost host)
{
    // With no bands, applyTo just disables all nine, and matches asks for all nine to be off.
    add (into, "No EQ", {});
    if (host == HeadphoneEQHost::Headset)
        add (into, "Default Curve", { { HP, 65, -3, 0.7f }, { HS, 12500, -2.1f, 0.7f } });
    else // the Mic's high-pass is stored to the bit: matching compares exactly
        add (into, "Default Curve",
             { { HP, std::bit_cast<float> (0x4213CBC5u), std::bit_cast<float> (0xC04027F6u), 0.7f },
               { PK, 500, 0, 0.7f },
               { HS, 2000, 0, 0.7f } });
    add (into, "Deep Low Pitched Voice",
         { { HP, 70, 0, 0.7f }, { LS, 540, -3.5f, 0.7f }, { PK, 100, 5.5f, 1.3f }, { PK, 2400, -3.5f, 1.0f },
           { HS, 14000, -6, 0.7f } });
    add (into, "Low Pitched Voice",
         { { HP, 120, 0, 0.7f }, { LS, 540, -3.5f, 0.7f }, { PK, 125, 5, 1.3f }, { PK, 4200, -3.5f, 1.0f },
           { HS, 14000, -3, 0.7f } });
    add (into, "Mid Pitched Voice",
         { { HP, 100, 0, 0.7f }, { LS, 540, -3, 0.7f }, { PK, 165, 5.5f, 1.3f }, { PK, 2200, -3, 1.0f },
           { HS, 14000, -5, 0.7f } });
    add (into, "High Pitched Voice",
         { { HP, 125, 0, 0.7f }, { LS, 400, 2, 0.7f }, { PK, 5200, -3.5f, 1.5f }, { HS, 14000, -4, 0.7f } });
    add (into, "Higher Pitched Voice",
         { { HP, 150, 0, 0.7f }, { LS, 300, -4, 0.7f }, { PK, 4200, -2.5f, 2.0f }, { HS, 14000, -2, 0.7f } });
}
