#pragma once

#include <JuceHeader.h>

#include <cstdint>

/** The display theme, stored as the user setting "theme". Other numbers can arrive from a damaged
    setting; every place that loads a theme goes through themeToLoad. */
enum class lumavoThemes : std::int32_t
{
    Default = 1, // shown to the user as "Original Theme"
    Neumorphic = 2,
    NeumorphicDark = 3, // the dark variant of 2
    Analogue = 4,
    AnalogueDark = 5 // the dark variant of 4
};

namespace olvex::screen
{

constexpr bool isKnownTheme (lumavoThemes theme) noexcept
{
    return (int) theme >= 1 && (int) theme <= 5;
}

/** The theme a stored number loads: a number outside 1..5 loads theme 1, so no display element
    ever holds the empty record the style factories give such a number. */
constexpr lumavoThemes themeToLoad (int stored) noexcept
{
    return isKnownTheme ((lumavoThemes) stored) ? (lumavoThemes) stored : lumavoThemes::Default;
}

/** The user setting "theme" (1 when absent), as loaded. */
lumavoThemes readThemeToLoad();

/** The theme's word in file names: "default", "neumorphic", "neumorphicDark", "analogue",
    "analogueDark"; empty for any other number. */
juce::String themeFileWord (lumavoThemes theme);

} // namespace olvex::screen
