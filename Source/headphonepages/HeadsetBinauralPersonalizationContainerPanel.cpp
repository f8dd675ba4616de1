/*
 * Draws a rounded frame with a centred title and places two borrowed child components on either
 * side of a vertical line. The owner sets dividerX, which paint() uses for the line and resized()
 * for the split, so both must run after it changes.
 */
#include "headphonepages/HeadsetBinauralPersonalizationContainerPanel.h"

#include "micpages/PanelKit.h"
#include "ui/CustomLookAndFeel.h"

namespace
{
const juce::Colour face (0xff1e1d1f);
const juce::Colour outline (0xff0e0e11);
const juce::Colour titleColour (0xffa5a2a9);
constexpr int topInset = 3;
constexpr int titleHeight = 15;
constexpr int dividerTop = 22;
} // namespace

HeadsetBinauralPersonalizationContainerPanel::HeadsetBinauralPersonalizationContainerPanel (CustomLookAndFeel* lookAndFeel)
{
    titleLabel.setName ("binauralPersonalizationTitle");
    titleLabel.setText ("Binaural Personalization", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, titleColour);
    if (lookAndFeel != nullptr)
    {
        titleLabel.setLookAndFeel (lookAndFeel);
        titleLabel.setFont (olvex::micpages::boldFont (*lookAndFeel, 18.0f));
    }
    addAndMakeVisible (titleLabel);
}

HeadsetBinauralPersonalizationContainerPanel::~HeadsetBinauralPersonalizationContainerPanel()
{
    // The panel does not own the look-and-feel, so the label lets go of it here.
    titleLabel.setLookAndFeel (nullptr);
}

void HeadsetBinauralPersonalizationContainerPanel::setContentPanels (juce::Component* left, juce::Component* right)
{
    hearingCurvePanel = left;
    personalizationPanel = right;
    for (auto* child : { left, right })
        if (child != nullptr)
            addAndMakeVisible (child);
    // Adding children does not change the panel's size, so the layout has to be asked for.
    resized();
}

void HeadsetBinauralPersonalizationContainerPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (face);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (bounds, 6.0f, 1.0f);
    // The line runs from y 22 to 4 px above the bottom; at a height of 27 it is 1 px long, and
    // below that it would be empty or run upwards.
    if (getHeight() >= 27)
        g.drawLine ((float) dividerX, (float) dividerTop, (float) dividerX, (float) (getHeight() - 4), 1.0f);
}

void HeadsetBinauralPersonalizationContainerPanel::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (topInset);
    titleLabel.setBounds (area.removeFromTop (titleHeight));
    auto left = area.removeFromLeft (dividerX);
    area.removeFromLeft (1);
    if (hearingCurvePanel != nullptr)
        hearingCurvePanel->setBounds (left);
    if (personalizationPanel != nullptr)
        personalizationPanel->setBounds (area);
}
