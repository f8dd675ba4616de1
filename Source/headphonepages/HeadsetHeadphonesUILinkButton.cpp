/*
 * Wraps a JUCE toggle in a painted frame and passes each click on to the listener as the state the
 * toggle has just taken.
 */
#include "headphonepages/HeadsetHeadphonesUILinkButton.h"

#include "headphonepages/HeadphonePanelKit.h"

HeadsetHeadphonesUILinkButton::HeadsetHeadphonesUILinkButton (Listener* l, juce::LookAndFeel* lookAndFeel) : listener (l)
{
    const auto off = olvex::headphonepages::linkIcon (false, juce::Colour (0xff3a383d));
    const auto on = olvex::headphonepages::linkIcon (true, juce::Colour (0xff23bcba));
    // setImages copies the drawables, so these locals may go out of scope.
    linkToggle.setImages (off.get(), off.get(), nullptr, nullptr, on.get(), on.get());
    linkToggle.setTooltip (TRANS ("Link / Unlink"));
    linkToggle.setLookAndFeel (lookAndFeel);
    linkToggle.setClickingTogglesState (true);
    linkToggle.setColour (juce::DrawableButton::backgroundColourId, juce::Colour (0xff1e1d1f));
    linkToggle.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (0xff272629));
    linkToggle.addListener (this);
    addAndMakeVisible (linkToggle);
}

HeadsetHeadphonesUILinkButton::~HeadsetHeadphonesUILinkButton()
{
    linkToggle.removeListener (this);
    linkToggle.setLookAndFeel (nullptr);
}

void HeadsetHeadphonesUILinkButton::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

void HeadsetHeadphonesUILinkButton::resized()
{
    // One pixel stays free on each side so that the toggle does not cover the painted outline: 30
    // by 30 gives a toggle of 28 by 28.
    linkToggle.setBounds (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2));
}

void HeadsetHeadphonesUILinkButton::buttonClicked (juce::Button*)
{
    // The toggle flips before JUCE reports the click, so this is already the new state.
    if (listener != nullptr)
        listener->linkButtonClicked (linkToggle.getToggleState());
}
