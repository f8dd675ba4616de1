/*
 * Recolours and draws the drag grip, starts the drag of a strip and fills the header's two popup
 * menus.
 */
#include "KnobStripHeader.h"

#include "MixerPageIcons.h"
#include "ui/CustomLookAndFeel.h"

KnobStripGrip::KnobStripGrip() : image (olvex::icons::grip())
{
    image->replaceColour (juce::Colour (0xff141415), colour);
}

void KnobStripGrip::setLit (bool lit)
{
    const juce::Colour to (lit ? litColour : darkColour);
    // replaceColour searches for the colour the image has now, so the field must name exactly that
    // colour; it is updated only after the replacement has been made.
    if (colour == to)
        return;
    image->replaceColour (colour, to);
    colour = to;
}

void KnobStripGrip::draw (juce::Graphics& g, juce::Rectangle<float> area) const
{
    image->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

void KnobStripGrip::startDrag (juce::Component& strip)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&strip);
    if (container != nullptr && ! container->isDragAndDropActive())
        container->startDragging ("goose", &strip, juce::ScaledImage(), false);
}

juce::PopupMenu knobstripmenus::assignApp (CustomLookAndFeel* look, const juce::String& title, const std::vector<juce::String>& names)
{
    juce::PopupMenu sub;
    sub.setLookAndFeel (look);
    // Ids start at 1 because a popup menu reports 0 when it is dismissed: two names get 1 and 2.
    int id = 1;
    for (auto& name : names)
        sub.addItem (id++, name);
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    menu.addSubMenu (title, sub);
    return menu;
}

juce::PopupMenu knobstripmenus::options (CustomLookAndFeel* look, bool deleteEnabled)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (look);
    menu.addItem (3, TRANS ("Delete Knob"), deleteEnabled, false);
    return menu;
}
