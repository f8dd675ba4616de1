#pragma once

#include "usb/IReplugPrompt.h"

#include <JuceHeader.h>

#include <functional>

/** A small message dialog: a title, a wrapped message and one or two buttons; the answer
    callback hears which was pressed, then the window closes. Its one use is the replug prompt. */
class UsbDeviceResetDialog : public juce::Component
{
public:
    struct Content
    {
        juce::String windowTitle;
        juce::String title;
        juce::String message;
        juce::String confirmButtonText;
        juce::String cancelButtonText; // no second button when empty
    };

    /** The parent is not used. */
    UsbDeviceResetDialog (const Content& content, std::function<void (bool)> onAnswer, juce::Component* parent);
    ~UsbDeviceResetDialog() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The dialog's height for a message at a content width: the message wrapped in the dialog's
        font, plus the fixed parts, at most 92 percent of the display's height. */
    int heightForWidth (int width, int displayHeight) const;

    /** Opens the dialog in its window, centred on the primary display and kept on top, closable
        only through its buttons. Nothing without a primary display. Returns the dialog. */
    static UsbDeviceResetDialog* show (const Content& content, std::function<void (bool)> onAnswer);

    /** The replug prompt's texts for a device name ("OLVEX Mix"). */
    static Content replugPromptContent (const juce::String& deviceName);

    /** The prompt the transport shows when a device stops answering; installed at start. */
    static IReplugPrompt& replugPrompt();

private:
    void answer (bool confirmed);

    juce::Font font;
    juce::Label titleLabel, messageLabel;
    juce::TextButton confirmButton, cancelButton;
    std::function<void (bool)> onAnswer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UsbDeviceResetDialog)
};
