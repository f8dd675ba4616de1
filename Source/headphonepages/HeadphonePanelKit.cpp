#include "headphonepages/HeadphonePanelKit.h"

#include "ui/CustomLookAndFeel.h"

namespace olvex::headphonepages
{
juce::Font boldFont (CustomLookAndFeel* lookAndFeel, float height)
{
    if (lookAndFeel != nullptr)
        return olvex::micpages::boldFont (*lookAndFeel, height);
    return olvex::micpages::boldFont (juce::LookAndFeel::getDefaultLookAndFeel(), height);
}

std::unique_ptr<juce::Label> makeCentredCaption (const juce::String& name, const juce::String& text,
                                                 CustomLookAndFeel* lookAndFeel, float height)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (boldFont (lookAndFeel, height));
    label->setColour (juce::Label::textColourId, colours::caption);
    label->setLookAndFeel (lookAndFeel);
    return label;
}

void paintPanelFrame (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto area = bounds.toFloat();
    g.setColour (colours::well);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (colours::frame);
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}
} // namespace olvex::headphonepages
