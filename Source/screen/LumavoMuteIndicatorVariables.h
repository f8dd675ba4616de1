#pragma once

#include "screen/LumavoThemes.h"

#include <memory>

/** Geometry, colours and font of one mute badge (below knob 1..4), for a theme and a knob index.
    A record is never changed after its factory returns it. */
class LumavoMuteIndicatorVariables
{
public:
    virtual ~LumavoMuteIndicatorVariables() = default;

    juce::Point<int> badgeSize;     // width, height
    juce::Point<int> badgePosition; // top-left; the badge's region is (position, size)
    float labelFontHeight = 0.0f;
    juce::Rectangle<int> labelBounds;
    float mutedImageOpacity = 1.0f; // of the muted plate in themes 1, 4 and 5
    juce::Colour labelColourA;      // unmuted in themes 1, 4, 5; muted in 2, 3
    juce::Colour labelColourB;      // muted in themes 1, 4, 5; unmuted in 2, 3
    juce::Colour pillColour;        // themes 2 and 3: the unmuted pill
    std::shared_ptr<juce::Font> labelFont;
};

class LumavoDefaultThemeMuteIndicatorVariables : public LumavoMuteIndicatorVariables
{
public:
    explicit LumavoDefaultThemeMuteIndicatorVariables (int const& index);
};

class LumavoNeumorphicThemeMuteIndicatorVariables : public LumavoMuteIndicatorVariables
{
public:
    explicit LumavoNeumorphicThemeMuteIndicatorVariables (int const& index);
};

class LumavoNeumorphicDarkThemeMuteIndicatorVariables : public LumavoNeumorphicThemeMuteIndicatorVariables
{
public:
    explicit LumavoNeumorphicDarkThemeMuteIndicatorVariables (int const& index);
};

class LumavoAnalogueThemeMuteIndicatorVariables : public LumavoMuteIndicatorVariables
{
public:
    explicit LumavoAnalogueThemeMuteIndicatorVariables (int const& index);
};

class LumavoAnalogueDarkThemeMuteIndicatorVariables : public LumavoAnalogueThemeMuteIndicatorVariables
{
public:
    explicit LumavoAnalogueDarkThemeMuteIndicatorVariables (int const& index);
};

class LumavoMuteIndicatorVariableFactory
{
public:
    /** A new record; empty for a theme outside 1..5. */
    static std::shared_ptr<LumavoMuteIndicatorVariables> getMuteIndicatorVariablesForTheme (lumavoThemes theme, int const& knobIndex);
};
