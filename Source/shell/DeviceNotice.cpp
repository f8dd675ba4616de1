/*
 * Lays out a centred text above an OK button and keeps at most one such notice open per flag.
 * launch() tests the caller's flag, has the factory build the notice, sizes it from the parent,
 * hands ownership to the shell dialog and then sets the flag. A click on OK only ends the modal
 * state of the enclosing window; the destructor clears the flag, so another notice can open once
 * the old one is destroyed.
 */
#include "shell/DeviceNotice.h"

#include "shell/ShellDialogs.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::Colour noticeBackground (0xff272629);
const juce::Colour noticeText (0xffe4e0eb);
const juce::Colour buttonText (0xff74717a);
} // namespace

DeviceNotice::DeviceNotice (const juce::String& text, CustomLookAndFeel* lookAndFeel, bool& shown) : shownFlag (shown)
{
    setLookAndFeel (lookAndFeel);
    appText.setText (text, juce::dontSendNotification);
    appText.setJustificationType (juce::Justification::centred);
    appText.setColour (juce::Label::textColourId, noticeText);
    appText.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    appText.setEditable (false);
    addAndMakeVisible (appText);

    olvex::setFlatButtonColours (okButton, noticeBackground, buttonText);
    okButton.setLookAndFeel (lookAndFeel);
    okButton.addListener (this);
    addAndMakeVisible (okButton);
}

DeviceNotice::~DeviceNotice()
{
    // The flag lives outside the notice and is held by reference, so it must outlive it.
    shownFlag = false;
    okButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void DeviceNotice::paint (juce::Graphics& g) { g.fillAll (noticeBackground); }

void DeviceNotice::resized()
{
    const int w = getWidth(), h = getHeight();
    auto* lookAndFeel = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel());
    auto font = lookAndFeel != nullptr && lookAndFeel->boldFont != nullptr ? *lookAndFeel->boldFont : juce::Font().boldened();
    font.setHeight (0.1f * (float) h);
    if (appText.getFont() != font) appText.setFont (font);
    const int u = w / 12;
    // In a 400 by 200 notice u is 33, so the button is 150 by 30 with its top at 135, and the text
    // gets a height of 135 instead of 150.
    okButton.setSize ((int) (w / 2 - 1.5 * u), (int) (0.15 * h));
    okButton.setCentrePosition (w / 2, 3 * h / 4);
    // The text's three quarters would run under the button centred on their edge: the text
    // ends where the button begins.
    appText.setBounds (0, 0, w, juce::jmin ((int) (0.75 * h), okButton.getY()));
}

void DeviceNotice::buttonClicked (juce::Button* button)
{
    if (button != &okButton) return;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void DeviceNotice::launch (juce::Component* parent, const juce::String& title, bool& shown,
                           const std::function<std::unique_ptr<DeviceNotice>()>& make)
{
    if (shown) return;
    const int k = parent != nullptr ? parent->getHeight() / 4 : 0;
    auto notice = make();
    notice->setSize (2 * k, k);

    olvex::launchShellDialog (std::move (notice), title, parent, true);
    shown = true;
}
