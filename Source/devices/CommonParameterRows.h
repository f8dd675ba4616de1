#pragma once

/** The single (non-EQ) rows that the Mic and the Studio share in index, address and flags:
    input, noise reduction, expander, compressor, the voice-EQ set selector, the headphone-EQ
    selector, the 0x0C block, de-esser, low ends, exciter and lighting. */
namespace olvex::devices
{
struct RowDefinition
{
    unsigned index;
    unsigned address;
    bool pollBack;
    bool isFloat;
};

inline constexpr RowDefinition processingRowsBeforeEq[] = {
    { 15, 0x00A, false, false },
    // noise reduction
    { 16, 0x009, false, false }, { 17, 0x409, false, false }, { 18, 0x209, false, true },
    { 19, 0x509, false, true }, { 20, 0x809, false, true },
    // expander (item 0 selects the active set; 0x1000 addresses the second instance)
    { 21, 0x008, false, false }, { 22, 0x508, false, false }, { 23, 0x308, false, true },
    { 24, 0x408, false, true }, { 25, 0x108, false, true }, { 26, 0x208, false, true },
    { 27, 0x1308, false, true }, { 28, 0x1408, false, true }, { 29, 0x1108, false, true },
    { 30, 0x1208, false, true },
    // compressor
    { 31, 0x005, false, false }, { 32, 0x705, false, false }, { 33, 0x305, false, true },
    { 34, 0x505, false, true }, { 35, 0x605, false, true }, { 36, 0x105, false, true },
    { 37, 0x205, false, true }, { 38, 0x1305, false, true }, { 39, 0x1505, false, true },
    { 40, 0x1605, false, true }, { 41, 0x1105, false, true }, { 42, 0x1205, false, true },
    // active voice-EQ set
    { 43, 0x002, false, false },
};

inline constexpr RowDefinition headphoneEqSelectorRow { 134, 0x103, false, false };

inline constexpr RowDefinition processingRowsAfterEq[] = {
    { 235, 0x00C, false, false }, { 236, 0x10C, false, false },
    // de-esser
    { 237, 0x406, false, false }, { 238, 0x306, false, false },
    // microphone low end
    { 239, 0x004, false, false }, { 240, 0x104, false, false }, { 241, 0x204, false, true },
    // exciter
    { 242, 0x307, false, false }, { 243, 0x107, false, false }, { 244, 0x207, false, false },
    // headphone low end
    { 245, 0x30B, false, false }, { 246, 0x40B, false, true },
    // lighting
    { 247, 0x001, false, false }, { 248, 0x801, false, false }, { 249, 0x901, false, false },
    { 250, 0xB01, false, false }, { 251, 0xC01, false, false }, { 252, 0xA01, false, false },
    { 253, 0x101, false, false }, { 254, 0x201, false, false }, { 255, 0x501, false, false },
    { 256, 0x401, false, false }, { 257, 0x701, false, true }, { 258, 0x601, false, false },
};

// First row index of each of the four EQ banks (five rows per band); their addresses follow the
// EQ address rule with the Mic's and Studio's blocks, the bank's set or side as its last field.
inline constexpr unsigned voiceEqSet0FirstIndex = 44, voiceEqSet1FirstIndex = 89;
inline constexpr unsigned headphoneSide0FirstIndex = 135, headphoneSide1FirstIndex = 185;
inline constexpr unsigned voiceEqBands = 9, headphoneEqBands = 10;
} // namespace olvex::devices
