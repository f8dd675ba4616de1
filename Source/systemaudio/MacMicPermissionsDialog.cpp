/*
 * Builds a small modal notice with one text and two buttons, laid out in proportion to its own
 * size. Show sizes it from the parent and hands ownership to the launched window; the button
 * handler later finds that window again through the parent chain. One button opens the system
 * settings and leaves the notice up, the other ends the modal state.
 */
#include "MacMicPermissionsDialog.h"

#include "shell/ShellDialogs.h"
#include "ui/CustomLookAndFeel.h"

#include <AppKit/AppKit.h>
#include <Foundation/Foundation.h>

namespace
{
const juce::Colour background (0xff272629);
const juce::Colour textColour (0xffe4e0eb);
const juce::Colour openSettingsText (0xff0c8279);
const juce::Colour okText (0xff74717a);
} // namespace

void MacMicPermissionsDialog::Show (juce::Component* parent, CustomLookAndFeel* lookAndFeel)
{
    auto dialog = std::make_unique<MacMicPermissionsDialog> (lookAndFeel);
    const int quarter = parent != nullptr ? parent->getHeight() / 4 : 0;
    // A parent 800 high gives a dialog of 400 by 200.
    dialog->setSize (2 * quarter, quarter);
    olvex::launchShellDialog (std::move (dialog), title, parent, true);
}

juce::String MacMicPermissionsDialog::microphoneSettingsAddress()
{
    // From macOS 13 on, System Settings addresses its privacy pane by another identifier than
    // System Preferences did.
    const bool settingsApp = NSProcessInfo::processInfo().isOperatingSystemAtLeastVersion ({ 13, 0, 0 });
    return juce::String ("x-apple.systempreferences:")
           + (settingsApp ? "com.apple.settings.PrivacySecurity.extension" : "com.apple.preference.security") + "?Privacy_Microphone";
}

MacMicPermissionsDialog::MacMicPermissionsDialog (CustomLookAndFeel* lookAndFeel)
{
    setLookAndFeel (lookAndFeel);
    appText.setText ("OLVEX requires microphone access to function.\n"
                     "Please enable OLVEX in System Settings > Privacy & Security > Microphone.\n",
                     juce::dontSendNotification);
    appText.setJustificationType (juce::Justification::centred);
    appText.setEditable (false);
    appText.setColour (juce::Label::textColourId, textColour);
    appText.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (appText);

    openSettingsButton.setTooltip ("Open Microphone privacy settings");
    olvex::setFlatButtonColours (openSettingsButton, background, openSettingsText);
    olvex::setFlatButtonColours (okButton, background, okText);
    for (auto* button : { &openSettingsButton, &okButton })
    {
        button->setLookAndFeel (lookAndFeel);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
}

// The look and feel belongs to someone else, so the buttons and the dialog let go of it before
// they are destroyed.
MacMicPermissionsDialog::~MacMicPermissionsDialog()
{
    openSettingsButton.setLookAndFeel (nullptr);
    okButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MacMicPermissionsDialog::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void MacMicPermissionsDialog::resized()
{
    const int w = getWidth(), h = getHeight();
    // The inherited look and feel may be of another class or have no bold font yet; the default
    // font then serves.
    auto* lookAndFeel = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel());
    auto font = lookAndFeel != nullptr && lookAndFeel->boldFont != nullptr ? *lookAndFeel->boldFont : juce::Font().boldened();
    font.setHeight (0.1f * (float) h);
    if (appText.getFont() != font)
        appText.setFont (font);
    appText.setBounds (0, 0, w, (int) (0.75 * h));

    // At 400 by 200 the margin is 33 and each button 150 by 30 at height 150, right below the
    // text: one spans 33 to 183, the other 217 to 367. Giving up one and a half margins per button
    // leaves a gap of about one margin between them.
    const int margin = (int) (w * 0.25 / 3);
    const int buttonWidth = (int) (-1.5 * margin + w / 2);
    const int buttonHeight = (int) (0.15 * h);
    const int buttonTop = (int) (0.75 * h);
    openSettingsButton.setBounds (margin, buttonTop, buttonWidth, buttonHeight);
    okButton.setBounds (w - margin - buttonWidth, buttonTop, buttonWidth, buttonHeight);
}

void MacMicPermissionsDialog::buttonClicked (juce::Button* button)
{
    // Without a surrounding dialog window neither button does anything.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;
    if (button == &openSettingsButton)
        NSWorkspace::sharedWorkspace().openURL (microphoneSettingsAddress().toStdString());
    else if (button == &okButton)
        window->exitModalState (0);
}
