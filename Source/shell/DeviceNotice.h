#pragma once

#include <JuceHeader.h>

class CustomLookAndFeel;

/** The layout and behaviour the two device notices share: a text and an OK button on the dialog
    background, in a 2k by k notice where k is a quarter of the parent's height. */
class DeviceNotice : public juce::Component, public juce::Button::Listener
{
public:
    ~DeviceNotice() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Label& getTextLabel() { return appText; }
    juce::TextButton& getOkButton() { return okButton; }

protected:
    /** `shown` is the class's flag: set while a notice of that class exists. */
    DeviceNotice (const juce::String& text, CustomLookAndFeel* lookAndFeel, bool& shown);

    /** Shows a notice over the parent unless one of its class is up; `make` builds it. */
    static void launch (juce::Component* parent, const juce::String& title, bool& shown,
                        const std::function<std::unique_ptr<DeviceNotice>()>& make);

private:
    bool& shownFlag;
    juce::Label appText { "appText" };
    juce::TextButton okButton { "OK" };

    JUCE_DECLARE_NON_COPYABLE (DeviceNotice)
};
