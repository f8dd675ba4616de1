#pragma once

#include <JuceHeader.h>

/** What the expander scene asks of the expander panel, found by a dynamic cast of the component
    registered as "ExpanderUI". */
class ExpanderTutorialInterface
{
public:
    virtual ~ExpanderTutorialInterface() = default;

    /** Moves the panel's threshold-line marker to the current threshold and returns it; never null. */
    virtual juce::Component* getThresholdComponent() = 0;
};
