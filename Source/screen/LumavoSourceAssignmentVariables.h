#pragma once

#include "screen/LumavoThemes.h"

#include <memory>

/** Geometry, colours and fonts of one source panel (below knob 1..4), for a theme and a panel
    index. A record is never changed after its factory returns it. */
class LumavoSourceAssignmentVariables
{
public:
    virtual ~LumavoSourceAssignmentVariables() = default;

    /** The panel's origin is (x, y); its width takes no part (the re-sent region is
        x, y, sourceLineWidth, height). */
    juce::Rectangle<int> panelArea;
    juce::Point<int> nameBandPosition;
    juce::Point<int> underlinePosition; // themes 2 and 3: the origin of the outline drawn instead
    juce::Rectangle<int> knobNameBounds;
    juce::Colour knobNameColour;
    int sourceLineSpacing = 0; // below each source line, on top of the line's font height
    int firstSourceLineY = 0;  // relative to panelArea's y
    int sourceLineWidth = 0;
    int sourceLineHeight = 0;
    juce::Colour sourceColour;
    std::shared_ptr<juce::Font> knobNameFont;
    std::shared_ptr<juce::Font> sourceFont;
};

class LumavoDefaultThemeSourceAssignmentVariables : public LumavoSourceAssignmentVariables
{
public:
    explicit LumavoDefaultThemeSourceAssignmentVariables (int const& index);
};

class LumavoNeumorphicThemeSourceAssignmentVariables : public LumavoSourceAssignmentVariables
{
public:
    explicit LumavoNeumorphicThemeSourceAssignmentVariables (int const& index);
};

class LumavoNeumorphicDarkThemeSourceAssignmentVariables : public LumavoNeumorphicThemeSourceAssignmentVariables
{
public:
    explicit LumavoNeumorphicDarkThemeSourceAssignmentVariables (int const& index);
};

class LumavoAnalogueThemeSourceAssignmentVariables : public LumavoSourceAssignmentVariables
{
public:
    explicit LumavoAnalogueThemeSourceAssignmentVariables (int const& index);
};

class LumavoAnalogueDarkThemeSourceAssignmentVariables : public LumavoAnalogueThemeSourceAssignmentVariables
{
public:
    explicit LumavoAnalogueDarkThemeSourceAssignmentVariables (int const& index);
};

class LumavoSourceAssignmentVariablesFactory
{
public:
    /** A new record; empty for a theme outside 1..5. */
    static std::shared_ptr<LumavoSourceAssignmentVariables> getSourceAssignmentVariablesForTheme (lumavoThemes theme, int const& panelIndex);
};
