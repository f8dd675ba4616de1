/*
 * Shows a modal message with one or two buttons and uses it for the replug prompt.
 * showReplugPrompt() fills in the content, sizes the dialog from the measured body text and hands
 * it to a window that goes modal. A button press runs finish(), which ends the modal state and
 * then reports the choice. paint() and resized() cut the same margin and button row out of the
 * bounds, so their measures must change together.
 */
#include "usb/UsbDeviceResetDialog.h"

namespace
{
juce::Font headingFont() { return juce::Font (22.0f, juce::Font::bold); }
juce::Font bodyFont() { return juce::Font (16.0f); }
constexpr int headingHeight = 40;
constexpr int buttonHeight = 36;
} // namespace

UsbDeviceResetDialog::UsbDeviceResetDialog (const Content& c, std::function<void (bool)> a, juce::Component*)
    : content (c), answer (std::move (a))
{
    confirmButton.setButtonText (content.confirmText);
    confirmButton.onClick = [this] { finish (true); };
    addAndMakeVisible (confirmButton);
    // A component starts out invisible, so without a cancel text the second button stays hidden,
    // and resized() reads that visibility to reserve no space for it.
    if (content.cancelText.isNotEmpty())
    {
        cancelButton.setButtonText (content.cancelText);
        cancelButton.onClick = [this] { finish (false); };
        addAndMakeVisible (cancelButton);
    }
}

void UsbDeviceResetDialog::finish (bool confirmed)
{
    // Ending the modal state can lead to the window and this dialog being deleted, so the callback
    // is held in a local copy that does not depend on the member.
    auto callback = answer;
    if (auto* window = getTopLevelComponent())
        window->exitModalState (confirmed ? 1 : 0);
    if (callback)
        callback (confirmed);
}

int UsbDeviceResetDialog::bodyTextHeight (const juce::String& body, int width)
{
    // Font and word wrap must stay the same as in paint(), or the measured height no longer fits
    // the drawn text.
    juce::AttributedString text;
    text.append (body, bodyFont(), juce::Colours::white);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, width));
    return (int) std::ceil (layout.getHeight());
}

void UsbDeviceResetDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    auto area = getLocalBounds().reduced (margin);
    g.setColour (juce::Colours::white);
    g.setFont (headingFont());
    g.drawFittedText (content.heading, area.removeFromTop (headingHeight), juce::Justification::centredLeft, 1);
    // Keeps the body clear of the buttons: 36 for the row plus a gap of 12.
    area.removeFromBottom (buttonHeight + margin / 2);
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    juce::AttributedString text;
    text.append (content.body, bodyFont(), juce::Colours::white.withAlpha (0.85f));
    text.setWordWrap (juce::AttributedString::byWord);
    text.draw (g, area.toFloat());
}

void UsbDeviceResetDialog::resized()
{
    // Filled from the right: the confirm button sits at the edge, the cancel button 12 pixels to
    // its left.
    auto row = getLocalBounds().reduced (margin).removeFromBottom (buttonHeight);
    confirmButton.setBounds (row.removeFromRight (120));
    if (cancelButton.isVisible())
    {
        row.removeFromRight (12);
        cancelButton.setBounds (row.removeFromRight (120));
    }
}

void UsbDeviceResetDialog::showReplugPrompt (const juce::String& promptName)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;

    Content c;
    c.title = "OLVEX Devices";
    c.heading = promptName + " isn't responding";
    c.body = "Unplug the " + promptName + "'s USB cable, wait a few seconds, then plug it back in.";
    c.confirmText = "OK";

    const auto total = display->totalArea;
    // Takes 45 % of the display width within 560 to 760: a display 1440 wide gives 648, one 1920
    // wide would give 864 and is held at 760.
    const int width = juce::jlimit (560, 760, juce::roundToInt (total.getWidth() * 0.45));
    // paint() uses 136 pixels around the body: two margins of 24, the heading's 40 and 48 for the
    // buttons. Adding 148 leaves 12 to spare.
    const int height = juce::jmin (bodyTextHeight (c.body, width - 2 * margin) + 148,
                                   (int) (total.getHeight() * 0.92));

    auto* dialog = new UsbDeviceResetDialog (c, {}, nullptr);
    dialog->setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = c.title;
    options.dialogBackgroundColour = juce::Colour (backgroundColour);
    options.content.setOwned (dialog);
    options.useNativeTitleBar = false;
    options.resizable = false;
    // The title-bar buttons are removed below too, so the prompt is dismissed through its OK
    // button.
    options.escapeKeyTriggersCloseButton = false;

    // Configured before it goes modal: changing the title-bar buttons or the always-on-top flag
    // of a window on the desktop puts it on the desktop again, which ends its modal state and
    // deletes it.
    auto* window = options.create();
    window->setTitleBarButtonsRequired (0, false);
    window->setAlwaysOnTop (true);
    window->setBounds (window->getBounds().withCentre (total.getCentre()));
    // Returns at once instead of waiting for the answer. The last argument deletes the window when
    // it is dismissed, and the dialog it owns goes with it.
    window->enterModalState (true, nullptr, true);
}
