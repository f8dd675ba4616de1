/*
 * Paints and arranges the two-answer dialogs by cutting strips off one shrinking rectangle, so the
 * order of the cuts sets the layout.
 */
#include "ui/DialogLayout.h"

#include "ui/DialogFonts.h"

void paintQuestionDialogBackground (juce::Graphics& g, juce::Component& dialog)
{
    g.fillAll (juce::Colour (0xff272629));
    g.setColour (juce::Colour (0xff23bcba));
    g.fillRect (0, 0, dialog.getWidth(), juce::jmin (3, dialog.getHeight()));
}

void layOutQuestionDialog (juce::Component& dialog, juce::Label& title, juce::Label& body, juce::Button& leftAnswer,
                           juce::Button& rightAnswer)
{
    title.setFont (dialogBoldFont (dialog, 30.0f));
    body.setFont (dialogBoldFont (dialog, 18.0f));

    auto area = dialog.getLocalBounds().reduced (24, 20);
    title.setBounds (area.removeFromTop (34));
    area.removeFromTop (16);

    // The answers go before the body, which gets the rest: a 600 by 300 dialog leaves 552 by 260
    // inside the margin, and 260 - 34 - 16 - 30 - 18 gives a body 162 high.
    auto answers = area.removeFromBottom (30);
    leftAnswer.setBounds (answers.removeFromLeft (240));
    rightAnswer.setBounds (answers.removeFromRight (240));
    area.removeFromBottom (18);

    body.setBounds (area);
}
