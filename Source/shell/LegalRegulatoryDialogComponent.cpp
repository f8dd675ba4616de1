/*
 * Shows a fixed compliance text above an OK button in a modal dialog. launch builds and sizes the
 * component and hands its ownership to the dialog launcher; a click on OK then ends the modal
 * state of the window found around it. Layout is proportional to the component's size.
 */
#include "shell/LegalRegulatoryDialogComponent.h"

#include "shell/ShellDialogs.h"
#include "shell/ShellPalette.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/DialogFonts.h"

using namespace olvex::shellPalette;

LegalRegulatoryDialogComponent::LegalRegulatoryDialogComponent (CustomLookAndFeel* lookAndFeel)
{
    setLookAndFeel (lookAndFeel);

    appText.setText ("This device complies with part 15 of the FCC Rules. Operation is subject to the following two conditions: "
                     "(1) This device may not cause harmful interference, and (2) this device must accept any interference "
                     "received, including interference that may cause undesired operation.\nCAN ICES-3 (B)/NMB-3(B)",
                     juce::dontSendNotification);
    appText.setJustificationType (juce::Justification::centred);
    appText.setColour (juce::Label::textColourId, lightText);
    appText.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    appText.setEditable (false);
    addAndMakeVisible (appText);

    okButton.setTooltip ("Close this dialog");
    olvex::setFlatButtonColours (okButton, pageBackground, captionText);
    okButton.addListener (this);
    addAndMakeVisible (okButton);
}

LegalRegulatoryDialogComponent::~LegalRegulatoryDialogComponent()
{
    okButton.removeListener (this);
    // Detaches the look and feel, which this component does not own, before the component goes
    // away.
    setLookAndFeel (nullptr);
}

void LegalRegulatoryDialogComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
}

void LegalRegulatoryDialogComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    // The font follows the height, so it is set again on each resize. At 600 by 200 the text fills
    // the top 140 and the button sits at x 200, y 150, sized 200 by 30.
    appText.setFont (dialogBoldFont (*this, 0.1f * (float) h));
    appText.setBounds (0, 0, w, (int) (0.7 * h));
    okButton.setBounds (w / 2 - w / 6, (int) (0.75 * h), w / 3, (int) (0.15 * h));
}

void LegalRegulatoryDialogComponent::buttonClicked (juce::Button* button)
{
    if (button != &okButton)
        return;
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}

void LegalRegulatoryDialogComponent::launch (juce::Component& page, CustomLookAndFeel* lookAndFeel)
{
    const int w = page.getWidth();
    auto notice = std::make_unique<LegalRegulatoryDialogComponent> (lookAndFeel);
    // Dividing before multiplying keeps the ratio at exactly three to one: a page 803 wide gives
    // 600 by 200.
    notice->setSize (3 * (w / 4), w / 4);

    olvex::launchShellDialog (std::move (notice), title, page.getParentComponent(), true);
}
