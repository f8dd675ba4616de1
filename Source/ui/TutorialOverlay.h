#pragma once

#include "ui/TutorialManager.h"

#include <JuceHeader.h>

/** The tutorial's veil: 80 % black over the whole page with a clear hole at each component in
    focus. It never takes clicks. */
class TutorialOverlay : public juce::Component
{
public:
    explicit TutorialOverlay (TutorialManager& manager);
    ~TutorialOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Looks the names up, skipping those that find nothing, and rebuilds the veil; the caller
        repaints. */
    void setComponentsInFocus (juce::StringArray names);
    /** Adds a hole that shows at the next rebuild. */
    void addComponentInFocus (juce::Component* component);

    juce::Array<juce::Component*> getComponentsInFocus() const;
    const juce::Path& getShade() const { return shade; }

private:
    void rebuildShade();

    TutorialManager& manager;
    juce::Array<juce::Component::SafePointer<juce::Component>> componentsInFocus;
    juce::Path shade;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialOverlay)
};

namespace olvex
{
/** The components of a list of safe pointers that still exist, in order. */
juce::Array<juce::Component*> liveComponents (const juce::Array<juce::Component::SafePointer<juce::Component>>& list);
} // namespace olvex
