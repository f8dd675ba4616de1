/*
 * Converts between dotted version text and four integers, so that versions are compared as numbers
 * and 1.10 ranks above 1.9.
 */
#include "diagnostics/AppVersion.h"

#include <limits>

namespace
{
    // atoi's reading of a token, saturating instead of overflowing.
    int leadingInteger (const juce::String& token)
    {
        const char* p = token.toRawUTF8();

        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;

        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = (*p++ == '-');

        juce::int64 value = 0;
        // One above the largest int, so that -2147483648 can still be reached. Capping at every
        // digit keeps the 64-bit value from overflowing however long the token is.
        constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;

        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin (limit, value * 10 + (*p - '0'));

        if (negative)
            return (int) juce::jmax ((juce::int64) std::numeric_limits<int>::min(), -value);

        return (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), value);
    }
}

AppVersion AppVersion::fromString (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", {});

    AppVersion v;
    int* fields[] = { &v.major, &v.minor, &v.patch, &v.build };

    // "1.4" gives 1, 4, 0, 0, and "1.5beta.2" gives 1, 5, 2, 0, since reading stops at the first
    // non-digit.
    for (int i = 0; i < 4 && i < tokens.size(); ++i)
        *fields[i] = leadingInteger (tokens[i]);

    return v;
}

juce::String AppVersion::toString() const
{
    return toDisplayString() + "." + juce::String (build);
}

juce::String AppVersion::toDisplayString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}
