/*
 * Paints a dark sheet over the page that leaves the focused controls clear. The path is cached:
 * resized() and setComponentsInFocus() rebuild it from the manager's current bounds, and paint()
 * only fills it, so a control that moves later keeps its old hole until the next rebuild.
 */
#include "ui/TutorialOverlay.h"

TutorialOverlay::TutorialOverlay (TutorialManager& tutorial) : manager (tutorial) {}

TutorialOverlay::~TutorialOverlay() = default;

void TutorialOverlay::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xcc));
    if (! g.getClipBounds().isEmpty() && ! shade.isEmpty())
        g.fillPath (shade);
}

void TutorialOverlay::resized()
{
    rebuildShade();
    repaint();
}

void TutorialOverlay::setComponentsInFocus (juce::StringArray names)
{
    componentsInFocus.clear();
    for (const auto& name : names)
        if (auto* c = manager.getComponent (name))
            componentsInFocus.add (c);
    rebuildShade();
}

void TutorialOverlay::addComponentInFocus (juce::Component* component)
{
    if (component != nullptr)
        componentsInFocus.add (component);
}

juce::Array<juce::Component*> TutorialOverlay::getComponentsInFocus() const
{
    return olvex::liveComponents (componentsInFocus);
}

void TutorialOverlay::rebuildShade()
{
    shade.clear();
    shade.addRectangle (getLocalBounds());
    // Even-odd: each focus rectangle inside the veil is a clear hole.
    shade.setUsingNonZeroWinding (false);
    // Under even-odd a point in one hole is enclosed twice and stays clear; in two overlapping
    // holes it is enclosed three times and is painted again.
    for (auto* c : getComponentsInFocus())
        shade.addRectangle (manager.getComponentBounds (c));
}

juce::Array<juce::Component*> olvex::liveComponents (const juce::Array<juce::Component::SafePointer<juce::Component>>& list)
{
    juce::Array<juce::Component*> live;
    for (const auto& c : list)
        if (c != nullptr)
            live.add (c.getComponent());
    return live;
}
