#pragma once

#include <cstdint>

/** A device parameter address of the Mic, Studio and Headset.

    Bits 0-7 name the block, bits 8-11 the item within it (the system block uses bits 8-15, its
    item numbers run past 15), bits 12-15 the band of an EQ or the compressor or expander set,
    bits 16-19 the voice-EQ set or the headphone ear. Bits 20-31 are zero in every address in use.
    Block and item numbers differ between the Mic and Studio on one side and the Headset on the
    other; the same address names different parameters on different device kinds. */
struct ParameterAddress
{
    static constexpr std::uint32_t systemBlock = 0x00;

    std::uint32_t block = 0;
    std::uint32_t item = 0;
    std::uint32_t instance = 0;
    std::uint32_t set = 0;

    static constexpr ParameterAddress fromValue (std::uint32_t address) noexcept
    {
        const auto block = address & 0xFFu;

        if (block == systemBlock)
            return { block, (address >> 8) & 0xFFu, 0, (address >> 16) & 0xFu };

        return { block, (address >> 8) & 0xFu, (address >> 12) & 0xFu, (address >> 16) & 0xFu };
    }

    constexpr std::uint32_t value() const noexcept
    {
        return block | (item << 8) | (instance << 12) | (set << 16);
    }

    /** Whether the address uses only the bits of the layout (nothing in bits 20-31). */
    static constexpr bool fitsLayout (std::uint32_t address) noexcept
    {
        return (address & 0xFFF00000u) == 0;
    }

    constexpr bool operator== (const ParameterAddress&) const = default;
};

/** The block numbers of one device kind. */
struct ParameterBlocks
{
    static constexpr std::uint32_t none = 0xFF;

    std::uint32_t system;
    std::uint32_t lighting;
    std::uint32_t voiceEq;
    std::uint32_t headphoneEq;
    std::uint32_t micLowEnd;
    std::uint32_t compressor;
    std::uint32_t deEsser;
    std::uint32_t exciter;
    std::uint32_t expander;
    std::uint32_t noiseReduction;
    std::uint32_t input;
    std::uint32_t headphoneLowEnd;
};

//                                                    system lighting voice hp    micLow comp  de-ess exciter expander noise input hpLow
inline constexpr ParameterBlocks micAndStudioBlocks { 0x00,  0x01,    0x02, 0x03, 0x04,  0x05, 0x06,  0x07,   0x08,    0x09,  0x0A, 0x0B };
inline constexpr ParameterBlocks headsetBlocks      { 0x00,  ParameterBlocks::none,
                                                                      0x04, 0x0A, 0x07,  0x05, 0x06,  0x08,   0x03,    0x02,  0x01, 0x09 };

/** The EQ address rule: field p (2 type, 3 gain, 4 frequency, 5 Q, 6 enable) of band b of
    voice-EQ set s, or of headphone band b of ear e (0 left, 1 right), lives at
    block + (p << 8) + (b << 12) + (s or e << 16). Type and enable are integers; gain, frequency
    and Q are floats. The model's address map and the devices' parameter tables both follow it. */
struct EqAddressRule
{
    static constexpr int type = 2, gain = 3, frequency = 4, q = 5, enable = 6;
    static constexpr int firstField = type;
    static constexpr int numFields = 5;

    static constexpr bool isFloatField (int field) noexcept
    {
        return field == gain || field == frequency || field == q;
    }

    static constexpr std::uint32_t address (std::uint32_t block, int field, int band, int setOrEar) noexcept
    {
        return ParameterAddress { block, (std::uint32_t) field, (std::uint32_t) band, (std::uint32_t) setOrEar }.value();
    }
};
