#pragma once

#include "screen/LumavoThemes.h"

#include <array>
#include <memory>

/** Geometry, colours and font of one knob ring of the display, for a theme and a knob index
    (1..4 from the left). Offsets are relative to the top-left corner of `knobArea`. A record
    is never changed after its factory returns it. */
class LumavoKnobUIVariables
{
public:
    virtual ~LumavoKnobUIVariables() = default;

    juce::Rectangle<int> knobArea;          // the region re-sent when the knob changes
    juce::Rectangle<int> volumeLabelBounds; // offset x, y, width, height
    juce::Colour volumeLabelColour;
    juce::Point<int> plateOffset;
    juce::Point<int> overlayOffset;
    float plateOpacity = 1.0f;
    /** Mute modes 42 (all), 44 (self), 43 and 46 (audience, recording tracks), 45 (chat). */
    std::array<juce::Point<int>, 4> muteImageOffsets;
    juce::Point<int> meterFrameOffset;
    juce::Point<int> volumeFrameOffset;
    std::shared_ptr<juce::Font> volumeLabelFont;
    int volumeLabelJustification = juce::Justification::centred;
};

class LumavoDefaultThemeKnobUIVariables : public LumavoKnobUIVariables
{
public:
    explicit LumavoDefaultThemeKnobUIVariables (int const& index);
};

class LumavoNeumorphicThemeKnobUIVariables : public LumavoKnobUIVariables
{
public:
    explicit LumavoNeumorphicThemeKnobUIVariables (int const& index);
};

class LumavoNeumorphicDarkThemeKnobUIVariables : public LumavoNeumorphicThemeKnobUIVariables
{
public:
    explicit LumavoNeumorphicDarkThemeKnobUIVariables (int const& index);
};

class LumavoAnalogueThemeKnobUIVariables : public LumavoKnobUIVariables
{
public:
    explicit LumavoAnalogueThemeKnobUIVariables (int const& index);
};

class LumavoAnalogueDarkThemeKnobUIVariables : public LumavoAnalogueThemeKnobUIVariables
{
public:
    explicit LumavoAnalogueDarkThemeKnobUIVariables (int const& index);
};

class LumavoKnobUIVariableFactory
{
public:
    /** A new record; empty for a theme outside 1..5. */
    static std::shared_ptr<LumavoKnobUIVariables> getKnobUIVariablesForTheme (lumavoThemes theme, int const& knobIndex);
};
