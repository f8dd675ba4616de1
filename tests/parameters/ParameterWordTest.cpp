/*
 * Checks the conversions between a parameter word, a float, raw bits and a stored property. A word
 * is 32 bits that may hold an integer or a float's pattern, so the tests compare exact bits and
 * cover the edges of each source type.
 */
#include "ParameterTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace olvex;
using namespace olvex::test;

TEST (ParameterWord, FloatBitPatternsSurviveIncludingNaNPayloads)
{
    const std::uint32_t patterns[] = {
        0x00000000, 0x80000000 /* -0.0 */, 0x3F333333 /* 0.7 */, 0xC04027F6,
        0x7F800000 /* +inf */, 0x7FC00001 /* quiet NaN with payload */, 0x7F800001 /* signalling NaN */,
        0xFFFFFFFF, 0x00000001 /* denormal */,
    };

    for (auto pattern : patterns)
    {
        const auto word = wordFromBits (pattern);
        // Bits are compared, not floats: a NaN is unequal even to itself, and -0.0 equals 0.0, so
        // a float comparison would fail on the first and miss a lost sign on the second.
        EXPECT_EQ (bitsFromWord (wordFromFloat (floatFromWord (word))), pattern) << std::hex << pattern;

        // and through a profile property written as text and read back
        EXPECT_EQ (bitsFromWord (wordFromVar (varFromWord (word).toString())), pattern) << std::hex << pattern;
    }
}

TEST (ParameterWord, FiniteFloatWordsAreTold)
{
    // Only an exponent with all its bits set, as in 0x7F800000, marks infinity or NaN. Negative
    // zero and the smallest denormal therefore count as finite.
    EXPECT_TRUE (isFiniteFloatWord (fl (0.7f)));
    EXPECT_TRUE (isFiniteFloatWord (hex (0x80000000)));
    EXPECT_TRUE (isFiniteFloatWord (hex (0x00000001)));
    EXPECT_FALSE (isFiniteFloatWord (hex (0x7F800000)));
    EXPECT_FALSE (isFiniteFloatWord (hex (0xFF800000)));
    EXPECT_FALSE (isFiniteFloatWord (hex (0x7FC00001)));
}

TEST (ParameterWord, IntegerConversionOfStoredProperties)
{
    struct Case { juce::var value; ParameterWord expected; const char* what; };

    // Values from -2147483648 to 4294967295 fit a word, and the upper half wraps to negative:
    // 3000000000 is 0xB2D05E00, which reads as -1294967296. Anything outside gives 0 and is not
    // cut to its low 32 bits, so 5000000000 must not become 705032704.
    const Case cases[] = {
        { 1092616192, 1092616192, "integer" },
        { -1049624576, -1049624576, "negative integer" },
        { juce::var ((juce::int64) 3000000000LL), hex (0xB2D05E00), "64-bit in the unsigned range" },
        { juce::var ((juce::int64) 5000000000LL), 0, "64-bit beyond any word" },
        { true, 1, "boolean" },
        { 2.5, 2, "floating point cut toward zero" },
        { -2.9, -2, "negative floating point cut toward zero" },
        { std::numeric_limits<double>::quiet_NaN(), 0, "NaN" },
        { std::numeric_limits<double>::infinity(), 0, "infinity" },
        { 1.0e20, 0, "floating point beyond any word" },
        { "1092616192", 1092616192, "text" },
        { "  -70", -70, "text with white space and sign" },
        { "12.7", 12, "text with a fraction" },
        { "80abc", 80, "text with trailing letters" },
        { "abc", 0, "text without digits" },
        { "", 0, "empty text" },
        { "+5", 0, "a plus sign is no digit" },
        { "-2147483648", hex (0x80000000), "lowest word (the stored -0.0)" },
        { "4294967295", -1, "unsigned spelling of a word" },
        { "99999999999", 0, "text beyond any word" },
        { "-2147483649", 0, "text below any word" },
        { juce::var(), 0, "missing" },
        { juce::var (juce::Array<juce::var> { 1, 2 }), 0, "array" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (wordFromVar (c.value), c.expected) << c.what;
}
