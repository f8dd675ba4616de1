/*
 * Wires the three navigation buttons to the manager's setScene() and gives the enter, exit and
 * click hooks empty bodies for derived scenes to override.
 */
#include "ui/TutorialScene.h"

TutorialScene::TutorialScene (const juce::String& name, TutorialManager* sceneManager) : manager (sceneManager)
{
    setName (name);

    const auto go = [this] (TutorialManager::SceneOption option) {
        return [this, option] {
            if (manager != nullptr)
                manager->setScene (option);
        };
    };
    prevButton.onClick = go (TutorialManager::SceneOption::previous);
    nextButton.onClick = go (TutorialManager::SceneOption::next);
    exitButton.onClick = go (TutorialManager::SceneOption::exit);

    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);
    addAndMakeVisible (exitButton);
}

TutorialScene::~TutorialScene() = default;

void TutorialScene::enter (bool) {}
void TutorialScene::exit() {}
void TutorialScene::mouseClicked (juce::Component*) {}

bool TutorialScene::isOwnControlAt (juce::Point<int> point)
{
    // getComponentAt() returns the scene itself where no child is hit and null outside it, so
    // neither counts as a control.
    auto* hit = getComponentAt (point);
    return hit != nullptr && hit != this;
}
