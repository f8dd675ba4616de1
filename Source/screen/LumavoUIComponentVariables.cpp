/*
 * Fills the pixel regions of the 800 x 480 picture for each theme and picks the record that
 * belongs to a theme number. Each constructor only assigns the inherited fields, so a record is
 * complete as soon as it is built.
 */
#include "screen/LumavoUIComponentVariables.h"

#include "screen/LumavoStyleFactory.h"

LumavoDefaultThemeUIComponentVariables::LumavoDefaultThemeUIComponentVariables()
{
    // The panels' area runs to the right edge of the picture: 12 + 788 = 800.
    sourcePanelsArea = { 12, 293, 788, 94 };
    muteIndicatorsArea = { 51, 433, 700, 47 };
    columnPlatePositions = { juce::Point<int> { 12, 111 }, { 208, 111 }, { 405, 111 }, { 601, 111 } };
}

// Sets no plate positions, so all four keep juce::Point's default of (0, 0); the analogue record
// does the same.
LumavoNeumorphicThemeUIComponentVariables::LumavoNeumorphicThemeUIComponentVariables()
{
    sourcePanelsArea = { 12, 267, 788, 120 };
    muteIndicatorsArea = { 64, 426, 670, 36 };
}

LumavoAnalogueThemeUIComponentVariables::LumavoAnalogueThemeUIComponentVariables()
{
    sourcePanelsArea = { 12, 293, 788, 94 };
    muteIndicatorsArea = { 50, 432, 700, 30 };
}

std::shared_ptr<LumavoUIComponentVariables> LumavoUIComponentVariablesFactory::getUIComponentVariablesForTheme (lumavoThemes theme)
{
    // Themes 3 and 5 share the records of 2 and 4.
    return olvex::screen::makeStyleRecord<LumavoUIComponentVariables, LumavoDefaultThemeUIComponentVariables,
                                          LumavoNeumorphicThemeUIComponentVariables, LumavoNeumorphicThemeUIComponentVariables,
                                          LumavoAnalogueThemeUIComponentVariables, LumavoAnalogueThemeUIComponentVariables> (theme);
}
