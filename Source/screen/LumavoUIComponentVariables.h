#pragma once

#include "screen/LumavoThemes.h"

#include <array>
#include <memory>

/** The regions the renderer itself uses, for a theme. A record is never changed after its
    factory returns it. */
class LumavoUIComponentVariables
{
public:
    virtual ~LumavoUIComponentVariables() = default;

    juce::Rectangle<int> sourcePanelsArea;   // re-sent when any source panel changed
    juce::Rectangle<int> muteIndicatorsArea; // re-sent when any mute badge changed
    std::array<juce::Point<int>, 4> columnPlatePositions;
};

class LumavoDefaultThemeUIComponentVariables : public LumavoUIComponentVariables
{
public:
    LumavoDefaultThemeUIComponentVariables();
};

/** Themes 2 and 3. */
class LumavoNeumorphicThemeUIComponentVariables : public LumavoUIComponentVariables
{
public:
    LumavoNeumorphicThemeUIComponentVariables();
};

/** Themes 4 and 5. */
class LumavoAnalogueThemeUIComponentVariables : public LumavoUIComponentVariables
{
public:
    LumavoAnalogueThemeUIComponentVariables();
};

class LumavoUIComponentVariablesFactory
{
public:
    /** A new record; empty for a theme outside 1..5. */
    static std::shared_ptr<LumavoUIComponentVariables> getUIComponentVariablesForTheme (lumavoThemes theme);
};
