/*
 * Shows a two-line question above two buttons side by side and passes a click on the enable button
 * to the listener. Colours and wiring are set once in the constructor, while resized() derives
 * every position from the current size.
 */
#include "EnableMixingDialog.h"

EnableMixingDialogContent::EnableMixingDialogContent (Listener& listener)
{
    const juce::Colour background (0xff272629);
    enableButton.setTooltip ("Enable the OLVEX mixing suite");
    learnMoreButton.setTooltip ("Learn more about OLVEX mixing");
    for (auto* b : { &enableButton, &learnMoreButton })
    {
        b->setColour (juce::TextButton::buttonColourId, background);
        b->setColour (juce::TextButton::buttonOnColourId, background);
        addAndMakeVisible (*b);
    }
    for (auto id : { juce::TextButton::textColourOnId, juce::TextButton::textColourOffId })
    {
        enableButton.setColour (id, juce::Colour (0xff0c8279));
        learnMoreButton.setColour (id, juce::Colour (0xff74717a));
    }
    for (auto* l : { &line1, &line2 })
    {
        l->setJustificationType (juce::Justification::centred);
        l->setEditable (false);
        l->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        l->setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
        addAndMakeVisible (*l);
    }
    // The lambda keeps a reference to the listener, which must therefore outlive this button.
    enableButton.onClick = [&listener] { listener.enableMicOrStudioMixing(); };
}

void EnableMixingDialogContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
}

void EnableMixingDialogContent::resized()
{
    // At 400 by 200 the margins of 20 leave 360 by 160 and rows of 40: the lines start at 20 and
    // 60, the buttons at 120, each 164 wide.
    auto area = getLocalBounds().reduced (getWidth() / 20, getHeight() / 10);
    const int row = area.getHeight() / 4;
    line1.setBounds (area.removeFromTop (row));
    line2.setBounds (area.removeFromTop (row));
    area.removeFromTop (row / 2);
    auto buttons = area.removeFromTop (row);
    enableButton.setBounds (buttons.removeFromLeft (buttons.getWidth() / 2).reduced (8, 0));
    learnMoreButton.setBounds (buttons.reduced (8, 0));
}
