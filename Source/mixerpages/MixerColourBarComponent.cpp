/*
 * Shows a strip's colour and lets the user change it through a menu or a colour selector. A reset
 * and a selector change both end in colourChosen, which stores the colour, tells the listener and
 * the title pane, and repaints. The fader record is read for the starting colour and the mute
 * state, but new colours are not written to it here.
 */
#include "mixerpages/MixerColourBarComponent.h"

MixerColourBarComponent::MixerColourBarComponent (ITitleSourceColourPaneChangeListener* pane, Listener* l, std::shared_ptr<faderData> f)
    : colour (f != nullptr ? juce::Colour (f->faderColourBarColour) : juce::Colours::transparentBlack),
      listener (l),
      titlePane (pane),
      fader (std::move (f))
{
    if (titlePane != nullptr)
        titlePane->setMainColourHighlight (colour);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void MixerColourBarComponent::setDefaultColour (juce::Colour c)
{
    defaultColour = c;
    hasDefaultColour = true;
}

juce::Colour MixerColourBarComponent::getColour() const
{
    // The mute state is read at each call, so the chosen colour survives muting and returns
    // afterwards.
    if (fader != nullptr && fader->buttonMuteState)
        return juce::Colour (buttonMutedColour);
    return colour;
}

void MixerColourBarComponent::colourChosen (juce::Colour c)
{
    // Stored before the listener is told, so a listener that calls getColour() gets the new colour
    // unless the strip is muted.
    colour = c;
    if (listener != nullptr)
        listener->colourBarColourChanged();
    if (titlePane != nullptr)
        titlePane->setMainColourHighlight (colour);
    repaint();
}

void MixerColourBarComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;
    // With no default, or with the default already showing, there is nothing to reset, so the menu
    // is skipped.
    if (! hasDefaultColour || colour == defaultColour)
    {
        showColourSelector();
        return;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, juce::translate ("Choose Colour..."));
    menu.addItem (2, juce::translate ("Reset to Default Colour"));
    // The menu answers later, when this bar may be gone; the weak pointer then drops the answer.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe = juce::Component::SafePointer<MixerColourBarComponent> (this)] (int result) {
                            if (safe != nullptr)
                                safe->menuResult (result);
                        });
}

void MixerColourBarComponent::menuResult (int result)
{
    // Dismissing the menu gives 0, which matches neither branch.
    if (result == 1)
        showColourSelector();
    else if (result == 2)
        colourChosen (defaultColour);
}

void MixerColourBarComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
        showColourSelector();
}

void MixerColourBarComponent::showColourSelector()
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop | juce::ColourSelector::editableColour
                                                            | juce::ColourSelector::showColourspace);
    selector->setName ({});
    selector->setCurrentColour (colour);
    selector->addChangeListener (this);
    selector->setBounds (selectorBounds);
    // The call-out box takes ownership of the selector; the bar stays on as its listener.
    juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

void MixerColourBarComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Runs on each change in the selector, so the strip follows while the user is still choosing.
    // Alpha is forced to opaque.
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        colourChosen (selector->getCurrentColour().withAlpha (1.0f));
}

void MixerColourBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (colour);
    g.setColour (juce::Colour (0xff0e0e11));
    g.fillRect (0, 0, getWidth(), 1);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void MixerColourBarComponent::resized()
{
    // The selector opens as a square as wide as the bar.
    selectorBounds = { 0, 0, getWidth(), getWidth() };
}
