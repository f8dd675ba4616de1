/*
 * Turns the stored setting into a theme and a theme into its file word.
 */
#include "screen/LumavoThemes.h"

#include "common/SettingsFile.h"

namespace olvex::screen
{

lumavoThemes readThemeToLoad()
{
    return themeToLoad (SettingsFile::getInt ("theme", 1));
}

juce::String themeFileWord (lumavoThemes theme)
{
    // No default label, so the compiler can warn when a new theme has no word here.
    switch (theme)
    {
        case lumavoThemes::Default: return "default";
        case lumavoThemes::Neumorphic: return "neumorphic";
        case lumavoThemes::NeumorphicDark: return "neumorphicDark";
        case lumavoThemes::Analogue: return "analogue";
        case lumavoThemes::AnalogueDark: return "analogueDark";
    }
    return {};
}

} // namespace olvex::screen
