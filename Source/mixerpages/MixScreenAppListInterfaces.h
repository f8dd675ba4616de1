#pragma once
// What the application list, the knob source lists and the mixer page ask of one another.
#include "mixer/MixerTypes.h"

#include <JuceHeader.h>

#include <vector>

/** Anything dragged onto a knob as an application: a row of the application list or of a knob's
    source list. */
class IMixScreenAppListDragDropItem
{
public:
    virtual ~IMixScreenAppListDragDropItem() = default;
    virtual juce::String getItemName() { return {}; }
    virtual bool isThisItemASecondPCApp() { return false; }
};

/** The colour of the strip that carries a knob type (the mixer page). */
class IMixScreenColourProvider
{
public:
    virtual ~IMixScreenColourProvider() = default;
    virtual juce::Colour getColourForKnob (olvexMixerKnobTypes) { return juce::Colour (0xffa5a2a9); }
};

/** The knob types of the strips on the page (the mixer page). */
class IVisibleMixerKnobListProvider
{
public:
    virtual ~IVisibleMixerKnobListProvider() = default;
    virtual std::vector<olvexMixerKnobTypes> getListOfAvailableKnobs() { return {}; }
};
