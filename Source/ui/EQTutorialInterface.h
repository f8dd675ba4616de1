#pragma once

#include <JuceHeader.h>

/** What the equalizer scenes ask of the voice EQ page, found by a dynamic cast of the component
    registered as "EQUI". */
class EQTutorialInterface
{
public:
    virtual ~EQTutorialInterface() = default;

    /** Advanced mode for true, simple mode for false. */
    virtual void setAdvancedEQ (bool advanced) = 0;

    /** Every EQ control point of the page, in the page's own order; the scenes only read it.
        Handed over as components: the control-point class belongs to the pages, which sit
        above this library. */
    virtual juce::Array<juce::Component*> getDragControlArray() = 0;

    virtual bool isHeadset() const = 0;
};
