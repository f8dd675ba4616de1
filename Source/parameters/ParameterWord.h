#pragma once

#include <JuceHeader.h>

#include <bit>
#include <cstdint>

/** One device parameter value as it travels between device, device table, address map, model and
    profile: an integer parameter is the integer's 32 bits, a float parameter the IEEE-754 single
    bit pattern of its value. Nothing converts between the two; every conversion goes through
    std::bit_cast so that every pattern, NaN payloads included, comes back unchanged. */
using ParameterWord = std::int32_t;

namespace olvex
{

constexpr ParameterWord wordFromFloat (float value) noexcept     { return std::bit_cast<ParameterWord> (value); }
constexpr float floatFromWord (ParameterWord word) noexcept       { return std::bit_cast<float> (word); }
constexpr ParameterWord wordFromBits (std::uint32_t bits) noexcept { return std::bit_cast<ParameterWord> (bits); }
constexpr std::uint32_t bitsFromWord (ParameterWord word) noexcept { return std::bit_cast<std::uint32_t> (word); }

/** True when the word, read as a float, is neither infinite nor a NaN. */
constexpr bool isFiniteFloatWord (ParameterWord word) noexcept
{
    return (bitsFromWord (word) & 0x7F800000u) != 0x7F800000u;
}

/** The value a word is stored as in a profile tree: an integer holding the word read as a signed
    32-bit number (a float as the decimal of its bit pattern). */
juce::var varFromWord (ParameterWord word);

/** The integer conversion of a stored property, defined for every input a profile file can hold:
    an integer as it is; a boolean 0 or 1; a floating-point number cut toward zero; text as its
    leading decimal integer (white space skipped, optional minus sign, digits up to the first other
    character). A number in 2^31 .. 2^32-1 is taken as the unsigned spelling of its word. A number
    that fits in no 32-bit word, a non-finite number, text without leading digits, a missing value
    and any other kind of value give 0. */
ParameterWord wordFromVar (const juce::var& value);

/** The decimal-text part of wordFromVar. */
ParameterWord wordFromText (const juce::String& text);

} // namespace olvex
