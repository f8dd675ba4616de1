#pragma once

#include <JuceHeader.h>
#include <functional>

/** Opens the modal window that asks whether crash and diagnostic reports may be sent. The
    answer is stored, reporting is switched to match, and the callback (may be empty) gets the
    choice. Returns at once. Message thread. */
void launchConsentDialog (std::function<void (bool)> onChoice);

/** The content of the consent window: title, explanation and the two answers. */
class ConsentDialog : public juce::Component, public juce::Button::Listener
{
public:
    explicit ConsentDialog (std::function<void (bool)> onChoice);
    ~ConsentDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::Label titleLabel, bodyLabel;
    juce::TextButton yesButton, noButton;

private:
    std::function<void (bool)> choiceCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConsentDialog)
};

/** The window around the dialog; closing it answers "No Thanks". */
class ConsentWindow : public juce::DialogWindow
{
public:
    ConsentWindow();
    ~ConsentWindow() override;
    void closeButtonPressed() override;
};
