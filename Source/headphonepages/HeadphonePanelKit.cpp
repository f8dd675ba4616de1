/*
 * Builds the captions, link icons and frames shared by the headphone panels, using the fonts and
 * colours of the microphone pages' kit. Creators return owning pointers, so the caller decides how
 * long a component or drawable lives.
 */
#include "headphonepages/HeadphonePanelKit.h"

#include "ui/CustomLookAndFeel.h"

#include <BinaryData.h>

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
    // With null the label follows its parent's look and feel, although its font was already taken
    // from the default one.
    label->setLookAndFeel (lookAndFeel);
    // On a narrow page the panels shrink and a caption may be shortened: the tooltip keeps it whole.
    label->setTooltip (text);
    return label;
}

std::unique_ptr<juce::Drawable> linkIcon (bool linked, juce::Colour colour)
{
    auto icon = linked ? juce::Drawable::createFromImageData (BinaryData::LinkClosed_svg, BinaryData::LinkClosed_svgSize)
                       : juce::Drawable::createFromImageData (BinaryData::LinkBroken_svg, BinaryData::LinkBroken_svgSize);
    // Only white is replaced, so a shape drawn in another colour keeps it. The drawable is null if
    // the image data cannot be parsed, and that null is passed on to the caller.
    if (icon != nullptr)
        icon->replaceColour (juce::Colours::white, colour);
    return icon;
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
