#pragma once

#include <JuceHeader.h>

/** A heading, a body text and one or two buttons on the dark dialog background. Either button
    ends the modal state of the window that holds the dialog, which closes it. */
class UsbDeviceResetDialog : public juce::Component
{
public:
    struct Content
    {
        juce::String title, heading, body, confirmText, cancelText;
    };

    UsbDeviceResetDialog (const Content& content, std::function<void (bool)> answer, juce::Component* parent);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Height of the body text laid out at the given width in the body font. */
    static int bodyTextHeight (const juce::String& body, int width);

    /** Opens the "isn't responding" prompt for a device, centred on the primary display and
        kept on top. Message thread; does nothing without a primary display. */
    static void showReplugPrompt (const juce::String& promptName);

    static constexpr juce::uint32 backgroundColour = 0xFF272629;
    static constexpr int margin = 24;

private:
    void finish (bool confirmed);

    Content content;
    std::function<void (bool)> answer;
    juce::TextButton confirmButton, cancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UsbDeviceResetDialog)
};
