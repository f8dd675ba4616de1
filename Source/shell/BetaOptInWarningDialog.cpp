/*
 * Asks the user to confirm joining the open beta and passes the answer on. Both buttons and the
 * window's close button end in buttonClicked, which tells the listener first and then ends the
 * window's modal state.
 */
#include "shell/BetaOptInWarningDialog.h"

#include "shell/ShellPalette.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogLayout.h"

using namespace olvex::shellPalette;

namespace
{

const char* const bodyText =
    "The OLVEX Open Beta is designed to test new features and catch bugs before an official public release.\n\n"
    "By opting in, you acknowledge and accept the risks, including but not limited to, unstable performance, "
    "incomplete features, and inoperable products.\n\n"
    "Please report any bugs or issues to OLVEX's Discord server Open Beta channels.";
} // namespace

BetaOptInWarningDialog::BetaOptInWarningDialog (CustomLookAndFeel* lf, Listener* l)
    : titleLabel ("optInText", "OPT INTO OLVEX OPEN BETA"),
      bodyLabel ("optInText", bodyText),
      yesButton ("yesButton"),
      noButton ("yesButton"),
      lookAndFeel (lf),
      listener (l)
{
    setLookAndFeel (lookAndFeel);

    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, accent);
    bodyLabel.setJustificationType (juce::Justification::centred);
    bodyLabel.setColour (juce::Label::textColourId, lightText);
    for (auto* label : { &titleLabel, &bodyLabel })
    {
        // A scale of 1 keeps the label from squeezing its text horizontally to make it fit.
        label->setMinimumHorizontalScale (1.0f);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    yesButton.setButtonText ("Yes, Opt In");
    noButton.setButtonText ("No, Take Me Back");
    for (auto [button, colour] : { std::pair { &yesButton, darkAccent }, std::pair { &noButton, alertRed } })
    {
        button->setColour (juce::TextButton::textColourOffId, colour);
        button->setColour (juce::TextButton::textColourOnId, colour);
        // A click reports an answer and leaves no toggle state behind, which matters because the
        // same dialog is shown again.
        button->setClickingTogglesState (false);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

BetaOptInWarningDialog::~BetaOptInWarningDialog()
{
    yesButton.removeListener (this);
    noButton.removeListener (this);
    // The look and feel is not owned here, so the dialog lets go of it before its members are
    // destroyed.
    setLookAndFeel (nullptr);
}

void BetaOptInWarningDialog::paint (juce::Graphics& g)
{
    paintQuestionDialogBackground (g, *this);
}

void BetaOptInWarningDialog::resized()
{
    layOutQuestionDialog (*this, titleLabel, bodyLabel, yesButton, noButton);
}

void BetaOptInWarningDialog::buttonClicked (juce::Button* button)
{
    if (button != &yesButton && button != &noButton)
        return;
    // Looked up before the listener is told, so without a dialog window no answer is sent.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;

    const bool accepted = button == &yesButton;
    if (listener != nullptr)
        listener->betaOptInReturn (accepted ? optInAccepted : optInDeclined);
    // The modal result runs opposite to the enum: accepting sends optInAccepted (0) to the
    // listener but ends the modal state with 1, and declining sends 1 and ends with 0.
    window->exitModalState (accepted ? 1 : 0);
}

BetaOptInWarningWindow::BetaOptInWarningWindow (float desktopScale)
    : juce::DialogWindow ({}, pageBackground, false, true, desktopScale)
{
    // Only a close button is asked for, placed on the right. The false in the base constructor
    // call keeps Escape from closing the window.
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
}

void BetaOptInWarningWindow::closeButtonPressed()
{
    // Closing takes the same path as a click on the No button. With any other content, or none,
    // nothing happens and the window stays open.
    if (auto* dialog = dynamic_cast<BetaOptInWarningDialog*> (getContentComponent()))
        dialog->buttonClicked (&dialog->getNoButton());
}
