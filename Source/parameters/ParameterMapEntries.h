#pragma once

#include "parameters/ParameterAddress.h"

#include <span>

class MicTreeData;

/** What the three address-map builders share: the form of their hand-written entries and the
    generation of the EQ entries by the address rule. */
namespace olvex
{

/** The record (and, for the compressor and expander, the set) that holds a mapped word; each has
    its own update function. */
enum class MapSection
{
    system,
    lighting,
    setSelectors, // micEQindex, compressorIndex and expanderIndex of the model itself
    input,
    noiseReduction,
    compressor0,
    compressor1,
    expander0,
    expander1,
    exciter,
    micLowEnd,
    deEsser,
    headphoneLowEnd
};

/** Short names, so that each map table entry fits on one line. */
namespace sections
{
inline constexpr auto sys = MapSection::system;
inline constexpr auto lighting = MapSection::lighting;
inline constexpr auto selectors = MapSection::setSelectors;
inline constexpr auto input = MapSection::input;
inline constexpr auto noise = MapSection::noiseReduction;
inline constexpr auto compressor0 = MapSection::compressor0;
inline constexpr auto compressor1 = MapSection::compressor1;
inline constexpr auto expander0 = MapSection::expander0;
inline constexpr auto expander1 = MapSection::expander1;
inline constexpr auto exciter = MapSection::exciter;
inline constexpr auto micLowEnd = MapSection::micLowEnd;
inline constexpr auto deEsser = MapSection::deEsser;
inline constexpr auto hpLowEnd = MapSection::headphoneLowEnd;
} // namespace sections

/** One irregular entry: an address bound to the word of that property key in that section. */
struct MapEntry
{
    std::uint32_t address;
    MapSection section;
    const char* key;
};

/** Binds each entry to its word and to its section's update function. Entries are stored by
    assignment, so the map never holds an address twice. */
void addEntries (MicTreeData& model, std::span<const MapEntry> entries);

/** Binds the 90 voice-EQ and 100 headphone-EQ band words by the EQ address rule. */
void addEqEntries (MicTreeData& model, const ParameterBlocks& blocks);

} // namespace olvex
