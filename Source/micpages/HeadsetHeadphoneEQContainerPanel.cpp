/*
 * Draws a rounded frame with a dividing line at splitX and places one component on each side. The
 * owner sets splitX and both pointers, either of which may be null.
 */
#include "micpages/HeadsetHeadphoneEQContainerPanel.h"

#include "micpages/PanelKit.h"

using namespace olvex::micpages;

HeadsetHeadphoneEQContainerPanel::HeadsetHeadphoneEQContainerPanel (CustomLookAndFeel* lnf) : lookAndFeel (lnf) {}

HeadsetHeadphoneEQContainerPanel::~HeadsetHeadphoneEQContainerPanel() = default;

void HeadsetHeadphoneEQContainerPanel::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (colours::well);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (colours::frame);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
    g.drawLine ((float) splitX, 6.0f, (float) splitX, (float) (getHeight() - 6), 1.0f);
}

void HeadsetHeadphoneEQContainerPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto leftWidth = juce::jmin (w, splitX);
    const auto gap = juce::jmin (w - leftWidth, 1);

    if (leftComponent != nullptr)
        leftComponent->setBounds (0, 0, leftWidth, h);
    if (rightComponent != nullptr)
        rightComponent->setBounds (leftWidth + gap, 0, w - leftWidth - gap, h);
}
