/*
 * Keeps the built-in headphone EQ curves as two constant tables and copies them into heap-made
 * presets that the caller's array owns. Table order becomes list order, and each entry's band
 * order is kept, since a preset's bands go into free slots in sequence.
 */
#include "headphonepages/HeadsetHeadphoneEQPreset.h"

#include "headset/HeadsetParameterInterface.h"

#include <initializer_list>

namespace
{
// HeadsetHeadphoneEQUI::presetChanged writes these numbers to the device's band type parameter
// unchanged, so they must stay equal to the types used there.
constexpr int peak = 4, lowShelf = 5, highShelf = 6;

struct Band
{
    int type;
    float hz, db, q;
};

struct Entry
{
    const char* name;
    // The list only points at its elements. They live as long as the static table, so entries are
    // passed by reference.
    std::initializer_list<Band> bands;
};

// Frequencies are single-precision values; the fractional ones are given to the digit.
const Entry everyHost[] = {
    { "Flat EQ", { { peak, 90.0f, 0.0f, 0.7f }, { peak, 1000.0f, 0.0f, 0.7f }, { highShelf, 5000.0f, 0.0f, 0.7f } } },
    { "More Bass", { { lowShelf, 116.0f, 4.0f, 0.7f } } },
    { "Less Bass", { { lowShelf, 116.0f, -4.0f, 0.7f } } },
    { "+55 Ears", { { lowShelf, 259.6174f, -2.0f, 0.5f }, { highShelf, 3715.0f, 2.75f, 0.7f } } },
    { "Customizable",
      { { lowShelf, 85.0f, 2.0f, 0.7f },
        { peak, 250.0f, -1.5f, 4.2f },
        { peak, 6700.0f, 2.0f, 1.9f },
        { highShelf, 13000.0f, -3.0f, 0.5f },
        { peak, 366.96814f, -2.0f, 4.5f } } },
};

const Entry headsetOnly[] = {
    { "K7350",
      { { lowShelf, 85.0f, 4.0f, 0.7f }, { peak, 250.0f, -3.5f, 4.2f }, { peak, 4600.0f, 6.0f, 1.6f }, { highShelf, 13000.0f, -3.0f, 0.5f } } },
    { "K7350 More Bass",
      { { lowShelf, 85.0f, 6.0f, 0.7f }, { peak, 250.0f, -3.5f, 4.2f }, { peak, 4600.0f, 6.0f, 1.6f }, { highShelf, 13000.0f, -3.0f, 0.5f } } },
    { "K7350 Less Bass",
      { { lowShelf, 85.0f, 0.0f, 0.7f }, { peak, 250.0f, -3.5f, 4.2f }, { peak, 4602.087f, 6.0f, 1.6f }, { highShelf, 13000.0f, -3.0f, 0.5f } } },
    { "K7350 +55 Ears",
      { { lowShelf, 85.0f, 0.0f, 0.7f }, { peak, 250.0f, -3.5f, 4.2f }, { peak, 4624.307f, 6.0f, 1.6f }, { highShelf, 2119.018f, 3.0f, 0.5f } } },
};

void append (juce::OwnedArray<HeadsetHeadphoneEQPreset>& presets, const Entry& entry)
{
    // The array owns the preset from here on; the returned pointer is used just to fill it.
    auto* preset = presets.add (new HeadsetHeadphoneEQPreset());
    preset->name = entry.name;
    for (const auto& b : entry.bands)
        preset->bands.add (new HeadsetHeadphoneEQPresetBand (b.type, b.hz, b.db, b.q));
}
} // namespace

void addBuiltInHeadphoneEQPresets (juce::OwnedArray<HeadsetHeadphoneEQPreset>& presets, HeadsetParameterInterface* device)
{
    for (const auto& entry : everyHost)
        append (presets, entry);

    // Null is tested first, so the host is asked only of a real device.
    if (device == nullptr || device->getHeadphoneEQHost() == HeadphoneEQHost::Headset)
        for (const auto& entry : headsetOnly)
            append (presets, entry);
}
