/*
 * Lays out the unlocked strips of a shared list side by side and lets the user reorder them by
 * dragging. itemDragEnter takes the strip out of the list, itemDragMove opens a gap under the
 * pointer through resized, and itemDragExit or itemDropped puts the strip back and calls
 * endStripDrag. Between those calls draggedStrip holds the strip while the list lacks it. An entry
 * dropped from the app list follows another path: that application is sent to the default output.
 * The list pointer is used without a check and must not be null.
 */
#include "MixScreenUnlockedMixerUIs.h"

#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/SystemAudioControl.h"

MixScreenUnlockedMixerUIs::MixScreenUnlockedMixerUIs (Strips* s, std::shared_ptr<AddMixerComponent> add, Listener* l,
                                                      std::shared_ptr<IAppDeviceAssignments> assignments,
                                                      std::function<juce::String()> defaultOutputName)
    : strips (s), addSourceButton (std::move (add)), listener (l),
      appAssignments (assignments != nullptr ? std::move (assignments) : std::make_shared<MacAppDeviceAssignments>()),
      defaultOutput (std::move (defaultOutputName))
{
    // The fallback asks at each call instead of keeping a name, so a system default changed since
    // then is picked up.
    if (defaultOutput == nullptr)
        defaultOutput = [] { return SystemAudioControl().getDefaultRenderDeviceName(); };
}

void MixScreenUnlockedMixerUIs::setLayout (int width, int margin, int gap)
{
    // The values are just stored; strips move at the next resized.
    stripWidth = width;
    verticalMargin = margin;
    stripGap = gap;
}

MixScreenMixerKnobAppUI* MixScreenUnlockedMixerUIs::unlockedStrip (const std::shared_ptr<MixerKnobAppUIBase>& strip)
{
    // Null for an empty entry, another strip type or a locked strip. Locked strips stay in the
    // shared list, and the layout passes over them.
    auto* s = dynamic_cast<MixScreenMixerKnobAppUI*> (strip.get());
    return s != nullptr && ! s->isLocked() ? s : nullptr;
}

void MixScreenUnlockedMixerUIs::resized()
{
    auto r = getLocalBounds();
    r.removeFromTop (std::min (r.getHeight(), verticalMargin));
    r.removeFromBottom (std::min (r.getHeight(), verticalMargin));
    r.removeFromLeft (std::min (r.getWidth(), stripGap));
    for (auto& entry : *strips)
    {
        auto* strip = unlockedStrip (entry);
        if (strip == nullptr)
            continue;
        if (strip->getParentComponent() != this)
            addChildComponent (strip);
        strip->setVisible (true);
        // Opens the gap where the pointer is within half a pitch of the next free edge. With width
        // 100 and gap 10, strips start at 10, 120 and 230; dragX = 130 is 10 from 120, so the
        // second strip moves to 230.
        if (stripDragActive && std::abs (dragX - r.getX()) <= (stripWidth + stripGap) / 2)
            r.removeFromLeft (std::min (r.getWidth(), stripWidth + stripGap));
        // Once the width is used up, the remaining strips get zero width at the right edge.
        strip->setBounds (r.removeFromLeft (std::min (r.getWidth(), stripWidth)));
        r.removeFromLeft (std::min (r.getWidth(), stripGap));
    }
    // Past the last strip the gap opens before the add button: with strips at 10 and 120, r starts
    // at 230, and any dragX above 170 qualifies.
    if (stripDragActive && dragX > r.getX() - stripWidth / 2 - stripGap)
        r.removeFromLeft (std::min (r.getWidth(), stripGap + stripWidth));
    if (addSourceButton != nullptr)
    {
        if (listener != nullptr && listener->shouldShowAddMixerComponent())
        {
            addAndMakeVisible (*addSourceButton);
            addSourceButton->setBounds (r.getX(), r.getY(), std::min (r.getWidth(), stripWidth), r.getHeight());
        }
        else
            removeChildComponent (addSourceButton.get());
    }
    repaint();
}

void MixScreenUnlockedMixerUIs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRect (0, getHeight() - 1, getWidth(), 1, 1);
    std::vector<MixScreenMixerKnobAppUI::GlowCard> cards;
    // A parent paints beneath its children, so the glows lie under the strips. The dragged strip
    // is out of the list and gets none.
    for (auto& entry : *strips)
        if (auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (entry.get());
            strip != nullptr && strip->isVisible() && strip->getParentComponent() == this)
            cards.push_back (strip->makeGlowCard (strip->getBounds().toFloat()));
    MixScreenMixerKnobAppUI::paintGroupedCardGlows (g, std::move (cards));
}

bool MixScreenUnlockedMixerUIs::isInterestedInDragSource (const SourceDetails& details)
{
    auto* c = details.sourceComponent.get();
    if (auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (c))
        return ! strip->isLocked();
    return dynamic_cast<IMixScreenAppListDragDropItem*> (c) != nullptr;
}

void MixScreenUnlockedMixerUIs::itemDragEnter (const SourceDetails& details)
{
    auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (details.sourceComponent.get());
    if (strip == nullptr || stripDragActive)
        return;
    auto it = std::find_if (strips->begin(), strips->end(), [&] (auto& s) { return s.get() == strip && unlockedStrip (s) != nullptr; });
    if (it == strips->end())
        return;
    stripDragActive = true;
    // Copied before the erase, which invalidates the iterator and drops the list's own reference.
    draggedStrip = *it;
    strips->erase (it);
    strip->setVisible (false);
    draggedStripCentre = strip->getX() + strip->getWidth() / 2;
    repaint();
}

void MixScreenUnlockedMixerUIs::itemDragMove (const SourceDetails& details)
{
    if (! stripDragActive || details.sourceComponent.get() != draggedStrip.get())
        return;
    dragX = details.localPosition.x;
    resized();
}

void MixScreenUnlockedMixerUIs::insertDragged (std::function<bool (MixScreenMixerKnobAppUI&)> before)
{
    // Compares positions from the last layout, gap included. Without a match the strip goes to the
    // end of the whole list, behind locked ones too.
    auto it = std::find_if (strips->begin(), strips->end(), [&] (auto& s) {
        auto* strip = unlockedStrip (s);
        return strip != nullptr && before (*strip);
    });
    strips->insert (it, draggedStrip);
}

void MixScreenUnlockedMixerUIs::endStripDrag()
{
    auto* strip = dynamic_cast<MixScreenMixerKnobAppUI*> (draggedStrip.get());
    // itemDragEnter accepts an unlocked strip, so a lock found here was set during the drag.
    const bool wasLocked = strip != nullptr && strip->isLocked();
    if (wasLocked)
        strip->clearLock();
    draggedStrip.reset();
    if (wasLocked && listener != nullptr)
        listener->mixerDraggedFromLocked();
    if (listener != nullptr)
        listener->unlockedMixersReordered();
    // Cleared before resized, so that the layout closes the gap and shows the returned strip
    // again.
    stripDragActive = false;
    resized();
}

void MixScreenUnlockedMixerUIs::itemDragExit (const SourceDetails& details)
{
    if (! stripDragActive || details.sourceComponent.get() != draggedStrip.get())
        return;
    // Leaving returns the strip to its old place. Take the middle one of centres 60, 170 and 280
    // and drag it off to the left: the others now sit at 170 and 280, the limit is 180, and it
    // lands between them.
    const int limit = dragX < draggedStripCentre ? draggedStripCentre + 10 : draggedStripCentre - 10;
    insertDragged ([limit] (MixScreenMixerKnobAppUI& s) { return s.getX() + s.getWidth() / 2 >= limit; });
    endStripDrag();
}

void MixScreenUnlockedMixerUIs::itemDropped (const SourceDetails& details)
{
    auto* c = details.sourceComponent.get();
    if (stripDragActive && c == draggedStrip.get())
    {
        const int x = details.localPosition.x;
        insertDragged ([x] (MixScreenMixerKnobAppUI& s) { return s.getX() + s.getWidth() / 2 >= x; });
        // JUCE may not call itemDragExit after a drop, so the drag has to be ended here as well.
        endStripDrag();
        return;
    }
    if (dynamic_cast<MixScreenMixerKnobAppUI*> (c) != nullptr)
        return;
    if (auto* item = dynamic_cast<IMixScreenAppListDragDropItem*> (c))
    {
        const auto name = item->getItemName();
        // The output is reassigned before the listener hears that the application was unassigned.
        appAssignments->setApplicationAudioOutputToThisDevice (name, defaultOutput(), true);
        if (listener != nullptr)
            listener->mixScreenAppUnassigned (name);
    }
}
