/*
 * Shows a message about a missing mixer device with one button to go on without it. There are two
 * ways out: a click closes the window and reports that the device is not coming back, while
 * showConnected swaps the message for a second label and starts a timer whose callback closes the
 * window and reports the reconnection. Both labels share one font and one area, which resized
 * works out from the message text.
 */
#include "MissingClockSourceDialog.h"

#include "DeviceEnumerationProgress.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::Colour background (0xff272629);

void styleLabel (juce::Label& label, const juce::String& text)
{
    label.setName ("appText");
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffe4e0eb));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setEditable (false);
}
} // namespace

juce::String MissingClockSourceDialogComponent::deviceName (HardwareType type)
{
    // The progress dialogs name the families the same way but call the others "Device".
    return type == HardwareType::Mix || type == HardwareType::None ? juce::String() : DeviceEnumerationProgressThread::kindOf (type);
}

MissingClockSourceDialogComponent::MissingClockSourceDialogComponent (HardwareType type, Listener* l, juce::LookAndFeel* lookAndFeel)
    : messageLabel (std::make_unique<juce::Label>()),
      connectedLabel (std::make_unique<juce::Label>()),
      proceedButton (std::make_unique<juce::TextButton>()),
      listener (l)
{
    setLookAndFeel (lookAndFeel);
    const auto name = deviceName (type);
    styleLabel (*messageLabel, "We detected that your mixer device (" + name + ") is missing.\n Please reconnect it, or click below to proceed without it.");
    addAndMakeVisible (*messageLabel);
    styleLabel (*connectedLabel, "Mixer device connected.");
    // Added hidden; showConnected reveals it in the message's place.
    addChildComponent (*connectedLabel);

    proceedButton->setButtonText ("Proceed without " + name);
    proceedButton->setTooltip ("This may cause a delay as we configure for mixing");
    proceedButton->setColour (juce::TextButton::buttonColourId, background);
    proceedButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff23bcba));
    proceedButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff74717a));
    proceedButton->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffb6b3bb));
    proceedButton->addListener (this);
    addAndMakeVisible (*proceedButton);
}

MissingClockSourceDialogComponent::~MissingClockSourceDialogComponent()
{
    stopTimer();
    proceedButton.reset();
    messageLabel.reset();
    connectedLabel.reset();
    // The look and feel comes from the caller, so the component lets go of it before it is
    // destroyed.
    setLookAndFeel (nullptr);
}

void MissingClockSourceDialogComponent::showConnected()
{
    messageLabel->setVisible (false);
    connectedLabel->setVisible (true);
    resized();
    startTimer (connectedCloseDelayMs);
}

void MissingClockSourceDialogComponent::closeWindow()
{
    if (auto* window = dynamic_cast<juce::DialogWindow*> (getParentComponent()))
        window->exitModalState (0);
}

void MissingClockSourceDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void MissingClockSourceDialogComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The layout follows the component's size. At 500 by 200 the button's top is at 80, the labels
    // run from 33 to 80 and the font starts 20 high.
    const int buttonTop = 4 * h / 10;
    juce::Font font;
    if (auto* custom = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel()); custom != nullptr && custom->regularFont != nullptr)
        font = *custom->regularFont;
    font.setHeight (0.1f * (float) h);

    // The message breaks its own lines and a label wraps any line wider than itself, which would
    // run the text into the button: the font shrinks until the widest line fits.
    const auto room = (float) messageLabel->getBorderSize().subtractedFrom (juce::Rectangle<int> (w, h)).getWidth();
    // Measures the message alone, line by line at the font's current height, so each call after a
    // height change gives a new width.
    const auto widest = [&font, this] {
        float width = 0.0f;
        for (auto& line : juce::StringArray::fromLines (messageLabel->getText()))
            width = juce::jmax (width, font.getStringWidthFloat (line));
        return width;
    };
    // Shrinks in one step by the ratio of room to width: a 20 high font with a 500 wide line and
    // room for 400 becomes 16. With no room the step is skipped, as the height would fall to zero
    // or below.
    if (const auto width = widest(); width > room && room > 0.0f)
        font.setHeight (std::floor (font.getHeight() * room / width));
    // Text width need not scale exactly with height, so single steps finish the fit. The limit of
    // 1 ends the loop even when nothing fits.
    while (widest() > room && font.getHeight() > 1.0f)
        font.setHeight (font.getHeight() - 1.0f);

    for (auto* label : { messageLabel.get(), connectedLabel.get() })
    {
        if (label->getFont() != font)
            label->setFont (font);
        // From a sixth of the height down to the button, so the text never runs under it.
        label->setBounds (0, h / 6, w, juce::jmax (0, buttonTop - h / 6));
    }
    // Centred and about two thirds of the width: at 500 wide it starts at 84, is 332 wide and 33
    // high. Its height follows the width, not the component's height.
    proceedButton->setBounds (w / 2 - w / 3, buttonTop, 2 * (w / 3), w / 15);
}

void MissingClockSourceDialogComponent::buttonClicked (juce::Button*)
{
    closeWindow();
    if (listener != nullptr)
        listener->clockSourceNotBeingReconnected();
}

void MissingClockSourceDialogComponent::timerCallback()
{
    // Stopped first, so no later tick closes the window or tells the listener again.
    stopTimer();
    closeWindow();
    if (listener != nullptr)
        listener->clockSourceDeviceReconnected();
}
