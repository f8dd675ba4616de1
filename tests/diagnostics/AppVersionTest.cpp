/*
 * Checks how a version text is read into four numbers, how these are printed in full or as three,
 * and how two versions compare.
 */
#include "diagnostics/AppVersion.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
    struct ParseCase
    {
        const char* text;
        AppVersion expected;
    };

    // A field takes the number at its start, so 1a gives 1 and x1 gives 0. Missing or empty fields
    // are 0, a fifth is dropped, and a number too large for an int stops at its limit.
    const ParseCase parseCases[] = {
        { "1.4.5.6",        { 1, 4, 5, 6 } },
        { "  2.0 \t",       { 2, 0, 0, 0 } },
        { "",               { 0, 0, 0, 0 } },
        { "   ",            { 0, 0, 0, 0 } },
        { "1..3",           { 1, 0, 3, 0 } },
        { ".5",             { 0, 5, 0, 0 } },
        { "5.",             { 5, 0, 0, 0 } },
        { "1.2.3.4.5",      { 1, 2, 3, 4 } },
        { "1a.2b",          { 1, 2, 0, 0 } },
        { "x1.2",           { 0, 2, 0, 0 } },
        { "-1",             { -1, 0, 0, 0 } },
        { "+7. 8.-9",       { 7, 8, -9, 0 } },
        { "...",            { 0, 0, 0, 0 } },
        { "99999999999.1",  { std::numeric_limits<int>::max(), 1, 0, 0 } },
        { "-99999999999",   { std::numeric_limits<int>::min(), 0, 0, 0 } },
        { "\xc3\xa9.2",     { 0, 2, 0, 0 } },
    };
}

TEST (AppVersion, ParsesEveryFormOfText)
{
    for (auto& c : parseCases)
        EXPECT_EQ (AppVersion::fromString (juce::String::fromUTF8 (c.text)), c.expected) << "text: '" << c.text << "'";
}

TEST (AppVersion, PrintsFourOrThreeFields)
{
    const auto v = AppVersion::fromString ("1.4.5.6");
    EXPECT_EQ (v.toString(), "1.4.5.6");
    EXPECT_EQ (v.toDisplayString(), "1.4.5");
    EXPECT_EQ (AppVersion::fromString ("-1").toString(), "-1.0.0.0");
    EXPECT_EQ (AppVersion::fromString ("01.002").toString(), "1.2.0.0");
    EXPECT_EQ (AppVersion().toString(), "0.0.0.0");
}

TEST (AppVersion, OrdersNumericallyFieldByField)
{
    auto v = [] (const char* t) { return AppVersion::fromString (t); };
    EXPECT_LT (v ("1.4.5.6"), v ("1.4.10.0"));
    EXPECT_GT (v ("2.0.0.0"), v ("1.99.99.99"));
    EXPECT_GT (v ("1.4.5.7"), v ("1.4.5.6"));
    // The two differ only in the fourth field, which the short form leaves out, so equal display
    // text does not mean equal versions.
    EXPECT_EQ (v ("1.4.5.7").toDisplayString(), v ("1.4.5.6").toDisplayString());
    EXPECT_LT (v ("-1"), v ("0"));
    EXPECT_EQ (v ("1.2"), v ("1.2.0.0"));
    EXPECT_NE (v ("1.2.0.1"), v ("1.2"));
}
