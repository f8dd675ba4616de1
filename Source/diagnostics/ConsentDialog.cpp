/*
 * Asks for consent to diagnostic reports and applies the answer. launchConsentDialog() builds a
 * window that owns the dialog and shows it modally without waiting. Both buttons and the window's
 * close button end in buttonClicked(), which stores the prompt details, switches reporting, runs
 * the callback and then ends the modal state, in that order.
 */
#include "diagnostics/ConsentDialog.h"
#include "common/SettingsFile.h"
#include "diagnostics/CrashReporting.h"
#include "ui/DialogLayout.h"

namespace
{
    const juce::Colour background { 0xff272629 };
    const juce::Colour accent { 0xff23bcba };
    const juce::Colour bodyText { 0xffe4e0eb };
    const juce::Colour yesText { 0xff0c8279 };
    const juce::Colour noText { 0xffdb363d };
}

ConsentDialog::ConsentDialog (std::function<void (bool)> onChoice) : choiceCallback (std::move (onChoice))
{
    titleLabel.setText ("HELP US IMPROVE OLVEX", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, accent);

    bodyLabel.setText ("By sharing diagnostic data, you help us find bugs faster, improve reliability, and make OLVEX "
                       "better for the entire community.\n\nNo audio recordings or personal files are collected.",
                       juce::dontSendNotification);
    bodyLabel.setJustificationType (juce::Justification::centred);
    bodyLabel.setColour (juce::Label::textColourId, bodyText);
    // A minimum scale of 1 stops the label from squeezing the text horizontally to make it fit.
    bodyLabel.setMinimumHorizontalScale (1.0f);

    yesButton.setButtonText ("Yes, Share Diagnostics");
    noButton.setButtonText ("No Thanks");
    for (auto [button, colour] : { std::pair { &yesButton, yesText }, std::pair { &noButton, noText } })
    {
        button->setColour (juce::TextButton::textColourOffId, colour);
        button->setColour (juce::TextButton::textColourOnId, colour);
        button->setClickingTogglesState (false);
        button->addListener (this);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &bodyLabel, &yesButton, &noButton })
        addAndMakeVisible (c);

    // Comes last because it triggers resized(), which lays out the children set up above.
    setSize (560, 300);
}

ConsentDialog::~ConsentDialog()
{
    yesButton.removeListener (this);
    noButton.removeListener (this);
}

void ConsentDialog::paint (juce::Graphics& g)
{
    paintQuestionDialogBackground (g, *this);
}

void ConsentDialog::resized()
{
    layOutQuestionDialog (*this, titleLabel, bodyLabel, yesButton, noButton);
}

// The version and consent revision are stored for either answer, so a refusal is recorded as well.
// The inner scope destroys the settings object before setEnabledInSettings() runs.
void ConsentDialog::buttonClicked (juce::Button* button)
{
    {
        SettingsFile settings;
        auto* app = juce::JUCEApplicationBase::getInstance();
        settings->setValue ("crashConsentPromptedVersion", app != nullptr ? app->getApplicationVersion() : juce::String ("unknown"));
        settings->setValue ("crashConsentRevision", CrashReporting::consentRevision);
    }

    // Anything other than the yes button counts as a refusal.
    const bool choice = button == &yesButton;
    CrashReporting::setEnabledInSettings (choice);

    // The window deletes this dialog when its modal state ends, so nothing of `this` is used
    // after the callback.
    auto callback = choiceCallback;
    // Looked up before the callback, because the search starts from this dialog.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();

    if (callback)
        callback (choice);

    if (window != nullptr)
        window->exitModalState (choice ? 1 : 0);
}

// The false argument keeps Escape from triggering the close button, so a stray key press does not
// count as an answer.
ConsentWindow::ConsentWindow()
    : juce::DialogWindow ({}, background, false, true)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    setUsingNativeTitleBar (false);
    setResizable (false, false);
}

ConsentWindow::~ConsentWindow() = default;

void ConsentWindow::closeButtonPressed()
{
    // Takes the same path as a click on "No Thanks", so closing the window also stores the refusal
    // and runs the callback.
    if (auto* dialog = dynamic_cast<ConsentDialog*> (getContentComponent()))
        dialog->buttonClicked (&dialog->noButton);
}

void launchConsentDialog (std::function<void (bool)> onChoice)
{
    auto* window = new ConsentWindow();
    // Passing true sizes the window to the dialog's 560 x 300, which the centring below relies on.
    window->setContentOwned (new ConsentDialog (std::move (onChoice)), true);

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        // On a 1920-pixel-wide display at x = 0, a window 600 wide starts at 960 - 300 = 660.
        // Without a primary display the window keeps its default position.
        const auto area = display->totalArea;
        window->setTopLeftPosition (area.getX() + area.getWidth() / 2 - window->getWidth() / 2,
                                    area.getY() + area.getHeight() / 2 - window->getHeight() / 2);
    }

    window->setAlwaysOnTop (true);
    window->setVisible (true);
    // The last argument makes the window delete itself when the modal state ends, which is why no
    // pointer to it is kept.
    window->enterModalState (true, nullptr, true);
    window->toFront (true);
}
