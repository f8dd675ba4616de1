#pragma once

#include <JuceHeader.h>

/** What a tutorial scene and its buttons drive: finding the page's registered controls, choosing
    which of them show through the veil and which take clicks, and moving between scenes. */
class TutorialManager
{
public:
    enum class SceneOption
    {
        previous = 0,
        next = 1,
        exit = 2
    };

    virtual ~TutorialManager() = default;

    /** The registered component of that name, preferring one that is showing; null when none. */
    virtual juce::Component* getComponent (const juce::String& name) = 0;
    /** A component's rectangle relative to the page the tutorial covers. */
    virtual juce::Rectangle<int> getComponentBounds (juce::Component* component) = 0;
    /** As above, looked up by name; the empty rectangle at the origin for an unknown name. */
    virtual juce::Rectangle<int> getComponentBounds (const juce::String& name) = 0;
    /** The components that show through the veil. */
    virtual void setComponentsInFocus (juce::StringArray names) = 0;
    virtual void addComponentInFocus (juce::Component* component) = 0;
    /** The components that take clicks; everything else on the page is blocked. */
    virtual void setActiveComponents (juce::StringArray names) = 0;
    virtual void setScene (SceneOption option) = 0;
    virtual void setScene (const juce::String& name) = 0;
};
