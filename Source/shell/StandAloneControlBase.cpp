/*
 * Wraps one round button and tells its listener whether a click switched it on or hit it while it
 * was already on. A click never switches the button off here, so the owner has to clear the toggle
 * state when another control is chosen.
 */
#include "shell/StandAloneControlBase.h"

StandAloneControlBase::StandAloneControlBase (const juce::String& buttonName, olvex::ShellGlyph glyph,
                                              olvex::ShellGlyph activeGlyph, const juce::String& tooltip,
                                              Listener* l)
    : listener (l)
{
    auto active = olvex::createShellGlyph (activeGlyph);
    auto plain = olvex::createShellGlyph (glyph);
    button = std::make_unique<HardwareIconButton> (buttonName, active, plain, plain, false, false);
    addAndMakeVisible (*button);
    button->setTooltip (tooltip);
    button->addListener (this);
    button->setHitTestFunction ([this] (int x, int y) { return HardwareIconButton::isInOwnerDisc (getWidth(), x, y); });
}

StandAloneControlBase::~StandAloneControlBase() = default;

void StandAloneControlBase::resized()
{
    // At width 100 a is 20, which gives a button 80 by 80, starting 10 from the left and at the
    // top.
    const auto a = (float) getWidth() / 5.0f;
    button->setBounds ((int) (0.5f * a), 0, (int) (4.0f * a), (int) (4.0f * a));
}

void StandAloneControlBase::buttonClicked (juce::Button*)
{
    if (listener == nullptr)
        return;

    if (! button->getToggleState())
    {
        // Set before the listener is told, so the listener finds the button already on, and
        // without a notification.
        button->setToggleState (true, juce::dontSendNotification);
        listener->standAloneControlButtonPressed (this);
    }
    else
    {
        listener->standAloneControlReclicked (this);
    }
}

// buttonName is static, so it exists before the base constructor reads it; an ordinary member
// would not.
StandAloneMixerButton::StandAloneMixerButton (Listener* l)
    : StandAloneControlBase (buttonName, olvex::ShellGlyph::fader, olvex::ShellGlyph::faderActive,
                             juce::translate ("Mixer Controls"), l)
{
}

StandAloneSettingsButton::StandAloneSettingsButton (Listener* l)
    : StandAloneControlBase (buttonName, olvex::ShellGlyph::settings, olvex::ShellGlyph::settings,
                             juce::translate ("Global Settings"), l)
{
}
