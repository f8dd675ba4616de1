/*
 * Builds a message box whose height follows its text, and opens it in a window. show() depends on
 * its order: the constructor sets fonts and texts, heightForWidth() measures with them, setSize()
 * triggers the layout, and only then does the window take ownership. Either button ends in
 * answer(). replugPrompt() offers the same path through IReplugPrompt, with one button and no
 * callback.
 */
#include "headset/UsbDeviceResetDialog.h"

#include "headset/FirmwareDialogLook.h"
#include "ui/CustomLookAndFeel.h"

UsbDeviceResetDialog::UsbDeviceResetDialog (const Content& content, std::function<void (bool)> a, juce::Component*)
    : font (14.0f), onAnswer (std::move (a))
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto titleFont = font.boldened();
    if (auto* lnf = dynamic_cast<CustomLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel());
        lnf != nullptr && lnf->boldFont != nullptr)
    {
        setLookAndFeel (lnf);
        font = *lnf->boldFont;
        // 16 * 1.44 gives 23.04, and the title becomes 1.2 times that, about 27.6. Without the
        // custom look both stay at 14.
        font.setHeight (16.0f * 1.44f);
        titleFont = lnf->extraBoldFont != nullptr ? *lnf->extraBoldFont : font.boldened();
        titleFont.setHeight (font.getHeight() * 1.2f);
    }

    titleLabel.setText (content.title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (titleFont);
    addAndMakeVisible (titleLabel);

    messageLabel.setText (content.message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centredTop);
    // Keeps the label from squeezing glyphs to fit, so lines break at the natural width that
    // heightForWidth() measures.
    messageLabel.setMinimumHorizontalScale (1.0f);
    messageLabel.setFont (font);
    addAndMakeVisible (messageLabel);

    confirmButton.setButtonText (content.confirmButtonText);
    confirmButton.onClick = [this] { answer (true); };
    addAndMakeVisible (confirmButton);

    cancelButton.setButtonText (content.cancelButtonText);
    cancelButton.onClick = [this] { answer (false); };
    // A child that is never added stays invisible, and resized() reads that to pick the one-button
    // layout.
    if (content.cancelButtonText.isNotEmpty())
        addAndMakeVisible (cancelButton);
}

UsbDeviceResetDialog::~UsbDeviceResetDialog()
{
    setLookAndFeel (nullptr);
}

// The callback must leave this dialog alive, because the close call still uses it afterwards.
void UsbDeviceResetDialog::answer (bool confirmed)
{
    // The callback comes first; closing the window deletes this dialog later, on the loop.
    if (onAnswer)
        onAnswer (confirmed);
    olvex::firmware::closeWindowOf (*this, 0);
}

void UsbDeviceResetDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (olvex::firmware::backgroundColour));
}

// Space is handed out from the bottom up, each part clamped to what is left, so a small window
// gives zero heights rather than negative ones.
void UsbDeviceResetDialog::resized()
{
    const int W = juce::jmax (0, getWidth() - 40);
    int H = juce::jmax (0, getHeight() - 40);

    const int bh = juce::jmin (H, 40);
    H -= bh;
    // At a width of 440, W is 400 and bw is 180; the pair starts at x 30 and ends at 410, leaving
    // 30 on both sides.
    const int bw = juce::jmin ((W - 20) / 2, 180);
    if (cancelButton.isVisible())
    {
        const int x = 20 + (W - (2 * bw + 20)) / 2;
        confirmButton.setBounds (x, 20 + H, bw, bh);
        cancelButton.setBounds (x + bw + 20, 20 + H, bw, bh);
    }
    else
    {
        confirmButton.setBounds (20 + (W - bw) / 2, 20 + H, bw, bh);
    }

    H -= juce::jmin (H, 8);
    const int t = juce::jmin (H, 36);
    titleLabel.setBounds (20, 20, W, t);
    const int gap = juce::jmin (H - t, 8);
    // At a height of 240 the message runs from 72 to 164, 16 above the buttons at 180.
    messageLabel.setBounds (20, 28 + t + gap, W, juce::jmax (0, H - t - gap - 16));
}

int UsbDeviceResetDialog::heightForWidth (int width, int displayHeight) const
{
    const auto border = messageLabel.getBorderSize();
    // The 40 is the two side margins of resized(); both must change together or the measured
    // wrapping no longer matches the label.
    const int wrap = juce::jmax (width - border.getLeftAndRight() - 40, 120);
    const int text = olvex::firmware::wrappedTextHeight (messageLabel.getText(), font, wrap);
    return juce::jmin (juce::roundToInt (displayHeight * 0.92), text + olvex::firmware::fixedLayoutHeight);
}

UsbDeviceResetDialog* UsbDeviceResetDialog::show (const Content& content, std::function<void (bool)> a)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return nullptr;

    auto dialog = std::make_unique<UsbDeviceResetDialog> (content, std::move (a), nullptr);
    const auto area = display->totalArea;
    const int w = olvex::firmware::contentWidthFor (area);
    dialog->setSize (w, dialog->heightForWidth (w, area.getHeight()));
    // Taken before the move empties the pointer. Callers get a borrowed pointer that is valid only
    // until the window closes.
    auto* raw = dialog.get();
    auto* window = olvex::firmware::launchWindow (std::move (dialog), content.windowTitle, false, false);
    if (window == nullptr)
        return nullptr;
    window->setCentrePosition (area.getCentre());
    return raw;
}

UsbDeviceResetDialog::Content UsbDeviceResetDialog::replugPromptContent (const juce::String& deviceName)
{
    return { "OLVEX Devices", deviceName + " isn't responding",
             "Unplug the " + deviceName + "'s USB cable, wait a few seconds, then plug it back in.", "OK", {} };
}

IReplugPrompt& UsbDeviceResetDialog::replugPrompt()
{
    struct Prompt final : IReplugPrompt
    {
        // The empty callback makes answer() just close the window.
        void showReplugPrompt (const juce::String& name) override { show (replugPromptContent (name), {}); }
    };
    static Prompt prompt;
    return prompt;
}
