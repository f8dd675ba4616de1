#pragma once

#include "ui/OlvexExitButton.h"
#include "ui/OlvexNextButton.h"
#include "ui/OlvexPrevButton.h"
#include "ui/TutorialManager.h"

#include <JuceHeader.h>

/** One step of the guided tutorial: a transparent layer over the veil with Prev, Next and Exit
    buttons. Its component name is the scene's name. */
class TutorialScene : public juce::Component
{
public:
    TutorialScene (const juce::String& name, TutorialManager* manager);
    ~TutorialScene() override;

    /** The scene becomes current; it has not got its bounds yet. */
    virtual void enter (bool startedFromHelp);
    /** The scene is about to be removed. */
    virtual void exit();
    /** A left-button press inside one of the active components; may come several times per press. */
    virtual void mouseClicked (juce::Component* component);

    /** True when the point (scene coordinates) lies on one of the scene's own controls. */
    bool isOwnControlAt (juce::Point<int> point);

    OlvexPrevButton& getPrevButton() { return prevButton; }
    OlvexNextButton& getNextButton() { return nextButton; }
    OlvexExitButton& getExitButton() { return exitButton; }

protected:
    TutorialManager* manager;
    OlvexPrevButton prevButton;
    OlvexNextButton nextButton;
    OlvexExitButton exitButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialScene)
};
