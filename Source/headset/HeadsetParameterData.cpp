#include "headset/HeadsetParameterData.h"

#include "headset/HeadsetHidProtocol.h"
#include "parameters/ParameterAddress.h"

#include <vector>

namespace
{
struct Row
{
    unsigned id;
    unsigned address;
    bool isFloat;
};

constexpr bool U = false, F = true;

// The headset's parameters outside the two EQs, by id.
constexpr Row singleRows[] = {
    // noise reduction (block 0x02)
    { 2, 0x002, U }, { 3, 0x402, U }, { 4, 0x202, F }, { 5, 0x502, F }, { 6, 0x802, F }, { 7, 0xA02, U },
    // expander (block 0x03; the second set adds 0x1000)
    { 8, 0x003, U }, { 9, 0x103, U }, { 10, 0x203, F }, { 11, 0x303, F }, { 12, 0x403, F }, { 13, 0x503, F },
    { 14, 0x1203, F }, { 15, 0x1303, F }, { 16, 0x1403, F }, { 17, 0x1503, F },
    // voice EQ mode
    { 18, 0x004, U },
    // compressor (block 0x05)
    { 109, 0x005, U }, { 110, 0x105, U }, { 111, 0x205, F }, { 112, 0x305, F }, { 113, 0x405, F }, { 114, 0x505, F },
    { 115, 0x605, F }, { 116, 0x1205, F }, { 117, 0x1305, F }, { 118, 0x1405, F }, { 119, 0x1505, F }, { 120, 0x1605, F },
    // de-esser, microphone low end, exciter
    { 121, 0x006, U }, { 122, 0x106, U },
    { 123, 0x007, U }, { 124, 0x107, U }, { 125, 0x207, F },
    { 126, 0x008, U }, { 127, 0x108, F }, { 128, 0x208, F },
    // headphone EQ link
    { 129, 0x10A, U },
    // block 0x0B
    { 230, 0x00B, U }, { 231, 0x10B, U }, { 232, 0x20B, F }, { 233, 0x30B, U }, { 234, 0x40B, F }, { 235, 0x50B, F },
    { 236, 0x60B, F }, { 237, 0x70B, F }, { 238, 0x80B, F }, { 239, 0x90B, F }, { 240, 0xA0B, F },
    // headphone low end, system levels
    { 241, 0x109, F }, { 242, 0x300, F }, { 244, 0x200, F }, { 245, 0x100, F },
    // block 0x0D, input, and three words of their own
    { 249, 0x10D, U }, { 250, 0x20D, U }, { 251, 0x001, U }, { 252, 0x0AA, U }, { 253, 0x0BB, U }, { 254, 0x0CC, U },
    // system parameters
    { (unsigned) HeadsetSystemParameters::System0x700, 0x700, U },
    { (unsigned) HeadsetSystemParameters::System0x800, 0x800, U },
    { (unsigned) HeadsetSystemParameters::System0x900, 0x900, U },
};

constexpr bool hasExtraFlag (unsigned id) { return id == 242 || id == 244; }

// Item of each band field, in the field order of the ids (enable, type, gain, frequency, Q).
constexpr int fieldItems[] = { EqAddressRule::enable, EqAddressRule::type, EqAddressRule::gain, EqAddressRule::frequency,
                               EqAddressRule::q };

/** The whole table in id order: the single rows and both EQs by the band rule. */
std::vector<Row> headsetTable()
{
    std::vector<Row> rows (std::begin (singleRows), std::end (singleRows));
    for (int set = 0; set < 2; ++set)
        for (int band = 0; band < 9; ++band)
            for (int f = 0; f < 5; ++f)
                rows.push_back ({ (unsigned) voiceEqId (set, band, (HeadsetEqField) f),
                                  EqAddressRule::address (headsetBlocks.voiceEq, fieldItems[f], band, set),
                                  EqAddressRule::isFloatField (fieldItems[f]) });
    for (int side = 0; side < 2; ++side)
        for (int band = 0; band < 10; ++band)
            for (int f = 0; f < 5; ++f)
                rows.push_back ({ (unsigned) headphoneEqId (side, band, (HeadsetEqField) f),
                                  EqAddressRule::address (headsetBlocks.headphoneEq, fieldItems[f], band, side),
                                  EqAddressRule::isFloatField (fieldItems[f]) });
    return rows;
}
} // namespace

HeadsetParameterData::HeadsetParameterData (ValueReader reader, bool defer, std::function<void()> after)
    : valueReader (std::move (reader)), deferInitialRead (defer), afterInitialize (std::move (after))
{
}

HeadsetParameterData::~HeadsetParameterData() = default;

void HeadsetParameterData::addParameter (HeadsetAudioParameters id, unsigned address, bool extraFlag, bool isFloat)
{
    addParameter ((unsigned) id, address, extraFlag, isFloat);
}

void HeadsetParameterData::addParameter (HeadsetSystemParameters id, unsigned address, bool extraFlag, bool isFloat)
{
    addParameter ((unsigned) id, address, extraFlag, isFloat);
}

void HeadsetParameterData::addParameter (unsigned id, unsigned address, bool extraFlag, bool isFloat)
{
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        auto& record = records[id];
        record = ParameterDataHeadset {};
        record.address = address;
        record.extraFlag = extraFlag;
        record.isFloat = isFloat;
    }
    if (! deferInitialRead)
        loadValue (id, address);
}

void HeadsetParameterData::loadValue (unsigned id, unsigned address)
{
    if (! valueReader)
        return;
    // Outside the mutex: the reader talks to the device under the device lock, which is always
    // taken before this one.
    const auto v = valueReader (address);
    if (v == olvex::headset::kNoValue)
        return;
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    if (const auto it = records.find (id); it != records.end() && it->second.address == address && ! it->second.pendingWrite)
        it->second.value = v;
}

void HeadsetParameterData::initializeParameters()
{
    const auto table = headsetTable();
    {
        std::lock_guard<PriorityRecursiveMutex> g (mutex);
        records.clear();
        for (const auto& row : table)
        {
            auto& record = records[row.id];
            record.address = row.address;
            record.extraFlag = hasExtraFlag (row.id);
            record.isFloat = row.isFloat;
        }
    }

    if (deferInitialRead)
    {
        if (afterInitialize)
            afterInitialize();
        return;
    }
    for (const auto& row : table)
        loadValue (row.id, row.address);
}

ParameterDataHeadset HeadsetParameterData::read (unsigned id) const
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    const auto it = records.find (id);
    return it == records.end() ? ParameterDataHeadset {} : it->second;
}

size_t HeadsetParameterData::size() const
{
    std::lock_guard<PriorityRecursiveMutex> g (mutex);
    return records.size();
}
