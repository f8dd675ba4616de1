/*
 * Draws a dark strip with a darker one-pixel bottom line and fills it with a transparent toolbar,
 * whose items come from the factory and share one look-and-feel.
 */
#include "shell/MainToolbarComponent.h"

#include "ui/CustomLookAndFeel.h"

MainToolbarComponent::MainToolbarComponent (CustomLookAndFeel* lookAndFeel) : factory (lookAndFeel)
{
    setLookAndFeel (lookAndFeel);
    toolbar.setLookAndFeel (lookAndFeel);
    // The strip's own fill and bottom line show through the toolbar.
    toolbar.setColour (juce::Toolbar::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (toolbar);
    toolbar.setColour (juce::Toolbar::separatorColourId, juce::Colours::white);
    toolbar.addDefaultItems (factory);
}

MainToolbarComponent::~MainToolbarComponent()
{
    // The buttons hold the factory as their listener, so they are deleted while it still exists;
    // the look-and-feel pointers are dropped after that.
    toolbar.clear();
    toolbar.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MainToolbarComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1d1f));
    g.setColour (juce::Colour (0xff0e0e11));
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void MainToolbarComponent::resized()
{
    toolbar.setBounds (getLocalBounds());
}
