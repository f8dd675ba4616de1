#pragma once

#include "screen/LumavoThemes.h"

#include <array>
#include <memory>

/** The active-mix indicator and the fader-page indicator of a theme. A record is never changed
    after its factory returns it. */
class LumavoBackgroundLayerVariables
{
public:
    virtual ~LumavoBackgroundLayerVariables() = default;

    juce::Rectangle<int> mixIndicatorArea; // the region re-sent when the active mix changes
    juce::Point<int> mixFramePosition;
    float mixFrameOpacity = 1.0f;
    std::array<juce::Point<int>, 2> mixIconPositions; // the personal mix's icon, the audience mix's
    int pageIndicatorY = 0;
    int pageIndicatorHeight = 0;
    int pageIndicatorOutlineThickness = 0;
    int pageDotHalfPitch = 0;
    int otherPageDotHalfSize = 0;
    int currentPageDotHalfSize = 0;
    juce::Colour pageIndicatorOutlineColour;
    juce::Colour pageIndicatorFillColour;
};

class LumavoDefaultThemeBackgroundLayerVariables : public LumavoBackgroundLayerVariables
{
public:
    LumavoDefaultThemeBackgroundLayerVariables();
};

class LumavoNeumorphicThemeBackgroundLayerVariables : public LumavoBackgroundLayerVariables
{
public:
    LumavoNeumorphicThemeBackgroundLayerVariables();
};

class LumavoNeumorphicDarkThemeBackgroundLayerVariables : public LumavoNeumorphicThemeBackgroundLayerVariables
{
public:
    LumavoNeumorphicDarkThemeBackgroundLayerVariables();
};

class LumavoAnalogueThemeBackgroundLayerVariables : public LumavoBackgroundLayerVariables
{
public:
    LumavoAnalogueThemeBackgroundLayerVariables();
};

class LumavoAnalogueDarkThemeBackgroundLayerVariables : public LumavoAnalogueThemeBackgroundLayerVariables
{
public:
    LumavoAnalogueDarkThemeBackgroundLayerVariables();
};

class LumavBackgroundLayerVariablesFactory
{
public:
    /** A new record; empty for a theme outside 1..5. */
    static std::shared_ptr<LumavoBackgroundLayerVariables> getBackgroundLayerVariablesForTheme (lumavoThemes theme);
};
