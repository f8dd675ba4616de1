/*
 * Lays out a page's knob strips from left to right and lets a drag change their order. A drag
 * takes its strip out of the page's shared vector on entry and puts it back on drop or exit; in
 * between only an x coordinate changes. resized() does the layout in both states, reading
 * dragInProgress and dragX to leave an open slot, so the handlers set these before they call it.
 * paint() walks the same vector for the glows.
 */
#include "DeviceMixerViewedComponent.h"

#include "MixScreenMixerKnobAppUI.h"

#include <algorithm>

DeviceMixerViewedComponent::DeviceMixerViewedComponent (Strips* s, std::shared_ptr<AddMixerComponent> add, Listener* l, bool rightEdge)
    : strips (s), addButton (std::move (add)), listener (l), rightEdgeLine (rightEdge)
{
    jassert (strips != nullptr);
    if (addButton != nullptr)
        addAndMakeVisible (*addButton);
}

DeviceMixerViewedComponent::~DeviceMixerViewedComponent()
{
    draggedStrip.reset();
    addButton.reset();
}

// Stores the numbers only; the strips move at the next resized(). Until the first call all three
// are 0 and the strips get no width.
void DeviceMixerViewedComponent::setStripMetrics (int width, int margin, int gap) noexcept
{
    stripWidth = width;
    stripMargin = margin;
    stripGap = gap;
}

std::shared_ptr<DeviceMixerKnobUI> DeviceMixerViewedComponent::abandonDrag()
{
    dragInProgress = false;
    auto strip = std::move (draggedStrip);
    draggedStrip.reset();
    // itemDragEnter() hides the strip but leaves it a child of the zone, so it is detached here
    // before the caller takes it over.
    if (strip != nullptr && strip->getParentComponent() == this)
        removeChildComponent (strip.get());
    return strip;
}

bool DeviceMixerViewedComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return isStripOfThisPage (details.sourceComponent.get());
}

void DeviceMixerViewedComponent::itemDragEnter (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* source = details.sourceComponent.get();
    if (dragInProgress || ! isStripOfThisPage (source))
        return;
    auto it = std::find_if (strips->begin(), strips->end(), [source] (auto& s) { return s.get() == source; });
    // The class test also accepts a strip that is not in this vector. Leaving here keeps
    // dragInProgress false, so the later callbacks of that drag do nothing.
    if (it == strips->end())
        return;
    dragInProgress = true;
    // Take a share before erase(), which drops the vector's own.
    draggedStrip = *it;
    strips->erase (it);
    draggedStrip->setVisible (false);
    dragStartCentreX = draggedStrip->getX() + draggedStrip->getWidth() / 2;
}

void DeviceMixerViewedComponent::itemDragMove (const SourceDetails& details)
{
    if (! dragInProgress || ! isStripOfThisPage (details.sourceComponent.get()))
        return;
    dragX = details.localPosition.x;
    resized();
}

void DeviceMixerViewedComponent::reinsertDraggedStrip (int x)
{
    // The centres are those of the last layout, so callers run this before resized() closes the
    // slot. With no centre at or right of x the strip goes to the end.
    auto it = std::find_if (strips->begin(), strips->end(), [x] (auto& s) { return s != nullptr && s->getX() + s->getWidth() / 2 >= x; });
    strips->insert (it, draggedStrip);
}

void DeviceMixerViewedComponent::itemDropped (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! dragInProgress || draggedStrip == nullptr || ! isStripOfThisPage (details.sourceComponent.get()))
        return;
    reinsertDraggedStrip (details.localPosition.x);
    dragInProgress = false;
    resized();
    if (listener != nullptr)
        listener->mixersReordered();
    draggedStrip.reset();
}

// With width 100 and gap 10, three strips start at 10, 120 and 230, and the middle one's centre is
// 170. If it leaves at 300, its right neighbour has closed up to centre 170, so x = 160 inserts
// before that one. If it leaves at 50, its left neighbour has moved to centre 170, so x = 180
// passes it.
void DeviceMixerViewedComponent::itemDragExit (const SourceDetails& details)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! dragInProgress || draggedStrip == nullptr || ! isStripOfThisPage (details.sourceComponent.get()))
        return;
    // Ten pixels to the side the drag came from, so equal widths give the strip its old place.
    reinsertDraggedStrip (dragX >= dragStartCentreX ? dragStartCentreX - 10 : dragStartCentreX + 10);
    dragInProgress = false;
    draggedStrip.reset();
    if (listener != nullptr)
        listener->mixersReordered();
    resized();
}

void DeviceMixerViewedComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (edgeColour));
    if (rightEdgeLine)
        g.drawRect (juce::Rectangle<float> ((float) getWidth() - 1.0f, 0.0f, 1.0f, (float) getHeight()), 1.0f);
    g.drawRect (juce::Rectangle<float> (0.0f, (float) getHeight() - 1.0f, (float) getWidth(), 1.0f), 1.0f);

    std::vector<MixScreenMixerKnobAppUI::GlowCard> cards;
    for (auto& s : *strips)
    {
        if (s == nullptr || ! s->isVisible())
            continue;
        const auto type = s->getKnobType();
        if (type == olvexMixerKnobTypes::ListeningDevice)
            cards.push_back ({ s->getBounds().toFloat(), s->getMonitorAccentColour(), 2 });
        else if (type >= olvexMixerKnobTypes::LinkIn1 && type <= olvexMixerKnobTypes::LinkIn4)
            cards.push_back ({ s->getBounds().toFloat(), juce::Colour (linkGlowColour), 1 });
        else
            cards.push_back ({ s->getBounds().toFloat(), juce::Colour (stripGlowColour), 0 });
    }
    MixScreenMixerKnobAppUI::paintGroupedCardGlows (g, std::move (cards));
}

void DeviceMixerViewedComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (std::min (area.getHeight(), stripMargin));
    area.removeFromBottom (std::min (area.getHeight(), stripMargin));
    area.removeFromLeft (std::min (area.getWidth(), stripGap));
    const auto take = [&area] (int w) { return area.removeFromLeft (std::min (area.getWidth(), w)); };

    for (auto& s : *strips)
    {
        if (s == nullptr)
            continue;
        if (s->getParentComponent() != this)
            addChildComponent (*s);
        s->setVisible (true);
        // Opens the slot when the mouse is within half a pitch of the next free x: with width 100
        // and gap 10, a next x of 120 takes dragX from 65 to 175.
        if (dragInProgress && std::abs (dragX - area.getX()) <= (stripWidth + stripGap) / 2)
            take (stripWidth + stripGap);
        s->setBounds (take (stripWidth));
        take (stripGap);
    }
    // Beyond the last strip's centre the slot opens at the end and pushes the add button along.
    if (dragInProgress && dragX > area.getX() - stripWidth / 2 - stripGap)
        take (stripGap + stripWidth);

    if (addButton != nullptr)
    {
        if (listener == nullptr || listener->shouldShowAddMixerComponent())
        {
            if (addButton->getParentComponent() != this)
                addChildComponent (*addButton);
            addButton->setVisible (true);
            addButton->setBounds (take (stripWidth));
        }
        else
            removeChildComponent (addButton.get());
    }
    repaint();
}
