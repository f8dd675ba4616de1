#pragma once

#include <JuceHeader.h>

class CustomLookAndFeel;

/** The warning shown before the user joins the open beta: the risks and two answers. It tells
    its listener the answer before closing the dialog window around it; outside a dialog window a
    click does nothing. The settings page keeps one for its whole life and shows it in a fresh
    BetaOptInWarningWindow each time. */
class BetaOptInWarningDialog : public juce::Component, public juce::Button::Listener
{
public:
    enum betaOptInDialogReturns : int
    {
        optInAccepted = 0,   // "Yes, Opt In"
        optInDeclined = 1    // "No, Take Me Back", also the window's close button
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void betaOptInReturn (betaOptInDialogReturns answer) = 0;
    };

    BetaOptInWarningDialog (CustomLookAndFeel* lookAndFeel, Listener* listener);
    ~BetaOptInWarningDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getBodyLabel() noexcept { return bodyLabel; }
    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }

    static constexpr int width = 560, height = 300;

private:
    juce::Label titleLabel;
    juce::Label bodyLabel;
    juce::TextButton yesButton;
    juce::TextButton noButton;
    CustomLookAndFeel* lookAndFeel;
    Listener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetaOptInWarningDialog)
};

/** The modal window around the warning; its close button answers "No, Take Me Back". It does
    not own the dialog. */
class BetaOptInWarningWindow : public juce::DialogWindow
{
public:
    BetaOptInWarningWindow (float desktopScale);
    void closeButtonPressed() override;
};
