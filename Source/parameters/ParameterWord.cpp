#include "parameters/ParameterWord.h"

#include <cmath>
#include <limits>

namespace olvex
{
namespace
{
constexpr std::int64_t lowestWord = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t highestWord = std::numeric_limits<std::uint32_t>::max();

// A 64-bit number as a word: negatives down to -2^31 as themselves, 2^31 .. 2^32-1 as the
// unsigned spelling of the word, anything else has no word.
ParameterWord wordFromWide (std::int64_t number)
{
    if (number < lowestWord || number > highestWord)
        return 0;

    return wordFromBits ((std::uint32_t) (std::uint64_t) number);
}
} // namespace

juce::var varFromWord (ParameterWord word)
{
    return juce::var ((int) word);
}

ParameterWord wordFromText (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    // Accumulate without overflow: the framework's own parser wraps a signed value, which is
    // undefined for the lowest word ("-2147483648", the stored form of -0.0f).
    std::int64_t magnitude = 0;

    for (;;)
    {
        const auto c = p.getAndAdvance();

        if (c < '0' || c > '9')
            break;

        magnitude = magnitude * 10 + (c - '0');

        if (magnitude > highestWord)
            return 0;
    }

    return wordFromWide (negative ? -magnitude : magnitude);
}

ParameterWord wordFromVar (const juce::var& value)
{
    if (value.isInt())
        return (int) value;

    if (value.isInt64())
        return wordFromWide ((juce::int64) value);

    if (value.isBool())
        return (bool) value ? 1 : 0;

    if (value.isDouble())
    {
        const double number = value;

        if (! std::isfinite (number))
            return 0;

        const double truncated = std::trunc (number);

        if (truncated < (double) lowestWord || truncated > (double) highestWord)
            return 0;

        return wordFromWide ((std::int64_t) truncated);
    }

    if (value.isString())
        return wordFromText (value.toString());

    return 0;
}

} // namespace olvex
