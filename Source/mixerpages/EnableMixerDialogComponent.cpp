/*
 * Shows two centred lines of text above two buttons and turns their clicks into actions. The
 * constructor styles the children and registers for clicks, resized() places everything in
 * proportion to the window, and buttonClicked() either calls the listener or opens a web address.
 */
#include "mixerpages/EnableMixerDialogComponent.h"

#include "common/SettingsFile.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/WebAddress.h"

namespace
{
const juce::Colour background (0xff272629);
}

EnableMixerDialogComponent::EnableMixerDialogComponent (CustomLookAndFeel* look, Listener& l) : listener (l), lookAndFeel (look)
{
    for (auto* button : { &enableButton, &learnMoreButton })
    {
        button->setColour (juce::TextButton::buttonColourId, background);
        button->setColour (juce::TextButton::buttonOnColourId, background);
    }
    // On and off states get the same text colour, so a button's toggle state does not change its
    // text.
    for (auto id : { juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
    {
        enableButton.setColour (id, juce::Colour (0xff0c8279));
        learnMoreButton.setColour (id, juce::Colour (0xff74717a));
    }
    for (auto* button : { &enableButton, &learnMoreButton })
    {
        button->setLookAndFeel (lookAndFeel);
        button->addListener (this);
    }
    for (auto* line : { &firstLine, &secondLine })
    {
        line->setJustificationType (juce::Justification::centred);
        line->setEditable (false, false, false);
        line->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
        line->setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    }
    addAndMakeVisible (enableButton);
    addAndMakeVisible (learnMoreButton);
    addAndMakeVisible (firstLine);
    addAndMakeVisible (secondLine);
}

EnableMixerDialogComponent::~EnableMixerDialogComponent()
{
    // The buttons outlive this body, so they let go of the shared look first; a look must not be
    // destroyed while a component still uses it.
    for (auto* button : { &enableButton, &learnMoreButton })
        button->setLookAndFeel (nullptr);
}

juce::String EnableMixerDialogComponent::getLearnMoreAddress()
{
    return SettingsFile::getString ("mixingSuiteAddress", "https://www.olvex.invalid/pages/mixing-suite");
}

void EnableMixerDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void EnableMixerDialogComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // A copy, so that setting the height leaves the look's shared bold font alone. Without a look
    // or a bold font the default font serves.
    auto font = lookAndFeel != nullptr && lookAndFeel->boldFont != nullptr ? *lookAndFeel->boldFont : juce::Font();
    font.setHeight ((float) (h / 10.0));
    for (auto* line : { &firstLine, &secondLine })
        line->setFont (font);

    // Integer division throughout. At 500 by 200, third is 66 and tenth 20: the lines start at y
    // 46 and 66, the buttons at y 132 with height 30, "Enable" spans x 125 to 225 and "Learn More"
    // 235 to 360.
    const int third = h / 3, tenth = h / 10;
    const int buttonHeight = (int) (tenth * 1.5);
    firstLine.setBounds (0, third - tenth, w, tenth);
    secondLine.setBounds (0, third, w, tenth);
    enableButton.setBounds (w / 4, 2 * third, w / 5, buttonHeight);
    learnMoreButton.setBounds (enableButton.getRight() + h / 20, 2 * third, w / 4, buttonHeight);
}

void EnableMixerDialogComponent::buttonClicked (juce::Button* button)
{
    if (button == &enableButton)
        listener.enableMicOrStudioMixing();
    else if (button == &learnMoreButton)
    {
        // An empty setting means no page to show.
        if (const auto address = getLearnMoreAddress(); address.isNotEmpty())
            openWebAddress (address);
    }
}
