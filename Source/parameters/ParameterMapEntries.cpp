/*
 * Fills a model's address map, turning each device address into a pointer to the word inside the
 * model plus the function that re-saves its section. Irregular addresses come from hand-written
 * entries, whose key is looked up in the field table of the section's record; EQ addresses are
 * computed from block, field, band and set or ear. Both paths store by assignment, so the last
 * binding of an address wins. The model's records must exist before either runs.
 */
#include "parameters/ParameterMapEntries.h"

#include "parameters/MicTreeData.h"

namespace olvex
{
namespace
{
std::shared_ptr<MicValueUpdater> updater (ParameterWord* word, std::function<void()> update)
{
    return std::make_shared<MicValueUpdater> (MicValueUpdater { word, std::move (update) });
}

// Resolves the key through the record's own field table, so a map entry and the saved property
// share one name. Where jassert is compiled out, an unknown key yields null and its entry is left
// out of the map.
template <typename Record>
ParameterWord* wordOf (Record& record, const char* key)
{
    const auto* field = findField (Record::fields(), key);
    jassert (field != nullptr); // a key that its record lacks is a mistake in a map table
    return field != nullptr ? &(record.*(field->member)) : nullptr;
}

/** The entry's word with its section's update function; null when its record lacks the key. */
std::shared_ptr<MicValueUpdater> updaterFor (MicTreeData& model, const MapEntry& entry)
{
    // The word pointer is fixed here, while the update function finds its record when it runs;
    // replacing a record after the map is built would leave the pointer dangling.
    auto& data = model.parameterData;
    ParameterWord* word = nullptr;
    std::function<void()> update;

    switch (entry.section)
    {
        case MapSection::system:          word = wordOf (*data.systemData, entry.key);          update = model.getSystemDataUpdateFunction(); break;
        case MapSection::lighting:        word = wordOf (*data.ledData, entry.key);             update = model.getLEDUpdateFunction(); break;
        case MapSection::setSelectors:    word = wordOf (data, entry.key);                      update = model.getmicOverallControlDataChangedFunction(); break;
        case MapSection::input:           word = wordOf (*data.inputData, entry.key);           update = model.getMicInputUpdateFunction(); break;
        case MapSection::noiseReduction:  word = wordOf (*data.noiseReductionData, entry.key);  update = model.getNoiseReductionUpdateFunction(); break;
        case MapSection::compressor0:     word = wordOf (*data.compressorData.at (0), entry.key); update = model.getCompressorUpdateFunction (0); break;
        case MapSection::compressor1:     word = wordOf (*data.compressorData.at (1), entry.key); update = model.getCompressorUpdateFunction (1); break;
        case MapSection::expander0:       word = wordOf (*data.expanderData.at (0), entry.key); update = model.getExpanderUpdateFunction (0); break;
        case MapSection::expander1:       word = wordOf (*data.expanderData.at (1), entry.key); update = model.getExpanderUpdateFunction (1); break;
        case MapSection::exciter:         word = wordOf (*data.exciterData, entry.key);         update = model.getExciterUpdateFunction(); break;
        case MapSection::micLowEnd:       word = wordOf (*data.micBigBottomData, entry.key);    update = model.getMicBigBottomUpdateFunction(); break;
        case MapSection::deEsser:         word = wordOf (*data.deesserData, entry.key);         update = model.getDeEsserUpdateFunction(); break;
        case MapSection::headphoneLowEnd: word = wordOf (*data.hpBigBottomData, entry.key);     update = model.getHPBigBottomUpdateFunction(); break;
    }

    return word != nullptr ? updater (word, std::move (update)) : nullptr;
}
} // namespace

void addEntries (MicTreeData& model, std::span<const MapEntry> entries)
{
    for (const auto& entry : entries)
        if (auto bound = updaterFor (model, entry))
            model.parameterUpdateMap[entry.address] = std::move (bound);
}

void addEqEntries (MicTreeData& model, const ParameterBlocks& blocks)
{
    auto& data = model.parameterData;

    for (int set = 0; set < 2; ++set)
    {
        auto& eq = *data.micInputEQ.at ((size_t) set);

        for (int band = 0; band < MicInputEQ::numBands; ++band)
        {
            auto& bandData = eq.bands.at ((size_t) band);
            const auto fields = MicInputEQBandData::fields();

            // Field p of the table is paired with address field p + 2, so the table must begin
            // with type, gain, frequency, Q and enable in that order. With voice block 0x02, gain
            // (p = 1) of band 4 in set 1 gets 0x02 + 0x300 + 0x4000 + 0x10000 = 0x14302.
            for (int p = 0; p < EqAddressRule::numFields; ++p)
                model.parameterUpdateMap[EqAddressRule::address (blocks.voiceEq, EqAddressRule::firstField + p, band, set)]
                    = updater (&(bandData.*(fields[(size_t) p].member)), model.getMicEQUpdateFunction (set, band));
        }
    }

    // Ear 0 is the first band of each pair (the left ear, side 1), ear 1 the second.
    for (int ear = 0; ear < 2; ++ear)
    {
        for (int band = 0; band < HPInputEQ::numBands; ++band)
        {
            auto& pair = data.hpInputEQ->bandPairs.at ((size_t) band);
            auto& bandData = ear == 0 ? pair.first : pair.second;
            const auto fields = StereoHeadphoneEQBandData::fields();

            // The same field order is required here. The update function takes neither band nor
            // ear, so a change to any of these words runs the same headphone EQ re-save.
            for (int p = 0; p < EqAddressRule::numFields; ++p)
                model.parameterUpdateMap[EqAddressRule::address (blocks.headphoneEq, EqAddressRule::firstField + p, band, ear)]
                    = updater (&(bandData.*(fields[(size_t) p].member)), model.getHPInputEQUpdateFunction());
        }
    }
}

} // namespace olvex
