#pragma once

#include <JuceHeader.h>

class CustomLookAndFeel;

/** The regulatory notice a device settings page opens: the compliance text and an OK button,
    which closes the dialog window around it (and does nothing outside one). */
class LegalRegulatoryDialogComponent : public juce::Component, public juce::Button::Listener
{
public:
    explicit LegalRegulatoryDialogComponent (CustomLookAndFeel* lookAndFeel);
    ~LegalRegulatoryDialogComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Opens a notice asynchronously, a quarter of the page's width high and three times as wide,
        centred around the page's parent. */
    static void launch (juce::Component& page, CustomLookAndFeel* lookAndFeel);

    juce::Label& getTextLabel() noexcept { return appText; }
    juce::TextButton& getOkButton() noexcept { return okButton; }

    static constexpr const char* title = "Useful Information";

private:
    juce::Label appText { "appText" };
    juce::TextButton okButton { "OK" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LegalRegulatoryDialogComponent)
};
