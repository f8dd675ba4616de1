#pragma once

#include "ui/TutorialManager.h"

#include <JuceHeader.h>
#include <memory>

class TutorialOverlay;
class TutorialScene;

/** The guided tutorial of one microphone page: a veil over the page with holes at the controls a
    scene explains, the scene's text and buttons on top, and a click filter that lets only the
    scene's active controls take clicks.

    The page creates it, sets itself as host, makes it always on top, adds it as a hidden child
    and calls its resized() last in its own. Help buttons start it:

        tutorial->setStartedFromHelp (true);
        tutorial->setScene ("Expander");

    Pages register their controls once, by name, with the static addComponent; the registry is
    shared by every tutorial of the process and forgets a component when it is destroyed. */
class Tutorial : public juce::Component, public TutorialManager
{
public:
    Tutorial();
    ~Tutorial() override;

    /** Gives the component the name as component ID and adds it to the registry. Names need not
        be unique. */
    static void addComponent (const juce::String& name, juce::Component* component);

    bool hitTest (int x, int y) override;
    void resized() override;

    juce::Component* getComponent (const juce::String& name) override;
    void setScene (SceneOption option) override;
    void setScene (const juce::String& name) override;
    void setComponentsInFocus (juce::StringArray names) override;
    void addComponentInFocus (juce::Component* component) override;
    void setActiveComponents (juce::StringArray names) override;
    juce::Rectangle<int> getComponentBounds (juce::Component* component) override;
    juce::Rectangle<int> getComponentBounds (const juce::String& name) override;

    /** The page the tutorial covers; rectangles are measured from its top-left corner. */
    void setHost (juce::Component* page) { host = page; }
    juce::Component* getHost() const { return host; }

    /** Set by a help button just before it starts a scene; cleared when the tutorial ends. */
    void setStartedFromHelp (bool fromHelp) { startedFromHelp = fromHelp; }
    bool isStartedFromHelp() const { return startedFromHelp; }

    int getNumScenes() const { return scenes.size(); }
    TutorialScene* getScene (int index) const { return scenes[index]; }
    int getCurrentSceneIndex() const { return currentScene; }
    TutorialScene* getCurrentScene() const { return scenes[currentScene]; }

    /** The components that take clicks during the current scene (destroyed ones left out). */
    juce::Array<juce::Component*> getActiveComponents() const;
    TutorialOverlay& getOverlay() const { return *overlay; }

private:
    void initializeScenes();
    void updateScene (int index);
    /** The host's area in the tutorial's parent: the page itself when the tutorial is its child. */
    juce::Rectangle<int> hostArea() const;

    juce::Component* host = nullptr;
    std::unique_ptr<TutorialOverlay> overlay;
    juce::OwnedArray<TutorialScene> scenes;
    int currentScene = -1;
    bool startedFromHelp = false;
    juce::Array<juce::Component::SafePointer<juce::Component>> activeComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Tutorial)
};
