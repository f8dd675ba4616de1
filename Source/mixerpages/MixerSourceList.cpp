/*
 * Manages two orders, that of the row components and that of the fader's shared source records.
 * Construction sorts the records by place and builds the rows from them; a drop rearranges the
 * rows first, then writes their positions into the records, sorts those again and tells the
 * listener. Appending, removing, dropping and connectivity changes each end by giving the pane the
 * connected names and laying out the rows.
 */
#include "MixerSourceList.h"

#include "MixDeviceUIInterfaces.h"

#include <algorithm>

MixerSourceList::MixerSourceList (Sources* s, Listener* l, juce::DragAndDropContainer* container, ITitleSourceColourPaneChangeListener* pane,
                                  std::shared_ptr<SourceNameList> names)
    : sources (s), listener (l), dragContainer (container), titlePane (pane), sourceNameList (std::move (names))
{
    // Stored places need not be 1 ... n: order by them rather than index by them.
    renumber (*sources);
    for (auto& source : *sources)
        items.push_back (makeItem (source));
    tellPane();
}

MixerSourceList::~MixerSourceList() = default;

// source must not be null here, since its name is read.
std::shared_ptr<MixerSourceListItem> MixerSourceList::makeItem (std::shared_ptr<sourceData> source)
{
    auto item = std::make_shared<MixerSourceListItem> (source, source->sourceName, this, dragContainer, sourceNameList);
    addAndMakeVisible (*item);
    return item;
}

void MixerSourceList::renumber (Sources& list)
{
    // Stable, so equal places keep their stored order: places 5, 2, 5 are sorted to 2, 5, 5 and
    // then become 1, 2, 3.
    std::stable_sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a->sourcePlaceInOrder < b->sourcePlaceInOrder; });
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->sourcePlaceInOrder = (int) i + 1;
}

MixerSourceListItem& MixerSourceList::appendItem (std::shared_ptr<sourceData> source, bool connected)
{
    items.push_back (makeItem (std::move (source)));
    auto& item = *items.back();
    // Set before tellPane, which passes on connected rows only, because a new row starts
    // unconnected. The record is not added to sources here.
    item.setConnected (connected);
    tellPane();
    resized();
    return item;
}

MixerSourceListItem* MixerSourceList::findItem (const juce::String& name) const
{
    for (auto& item : items)
        if (item->getInternalName() == name)
            return item.get();
    return nullptr;
}

void MixerSourceList::tellPane()
{
    if (titlePane == nullptr)
        return;
    std::vector<juce::String> names;
    for (auto& item : items)
        if (item->isConnected())
            names.push_back (item->getInternalName());
    titlePane->setListOfSources (names);
}

void MixerSourceList::removeThisSource (MixerSourceListItem* item, bool notify)
{
    const auto it = std::find_if (items.begin(), items.end(), [item] (const auto& i) { return i.get() == item; });
    if (it == items.end())
        return;
    // Copied, since erasing may destroy the row that owns the string, and the listener still needs
    // it.
    const auto name = item->getInternalName();
    removeChildComponent (item);
    items.erase (it);
    if (listener != nullptr)
        listener->removeThisSource (name, notify);
    tellPane();
    resized();
}

void MixerSourceList::sourceNameChange (const juce::String& internalName)
{
    if (listener != nullptr)
        listener->audioSourceDisplayNameChanged (internalName);
    tellPane();
}

bool MixerSourceList::removeSourceIfAssigned (const juce::String& name, int)
{
    auto* item = findItem (name);
    if (item == nullptr)
        return false;
    removeThisSource (item, false);
    return true;
}

std::vector<std::pair<juce::String, AudioSourceType>> MixerSourceList::getListOfSourcesAndTypes() const
{
    std::vector<std::pair<juce::String, AudioSourceType>> list;
    for (auto& item : items)
        list.emplace_back (item->getInternalName(), item->getKind());
    return list;
}

void MixerSourceList::setConnectivity (const std::vector<juce::String>& presentNames, bool listeningDevicePresent)
{
    for (auto& item : items)
    {
        const auto& name = item->getInternalName();
        const bool present = name == "Listening Device" ? listeningDevicePresent
                                                        : std::find (presentNames.begin(), presentNames.end(), name) != presentNames.end();
        item->setConnected (present);
    }
    // Rows A absent, B present, C absent, D present become B, D, A, C. The records keep their
    // places, so this order is for display until a drop writes it into them.
    std::stable_partition (items.begin(), items.end(), [] (const auto& item) { return item->isConnected(); });
    tellPane();
    resized();
}

//==============================================================================
bool MixerSourceList::isInterestedInDragSource (const SourceDetails& details)
{
    auto* dragged = dynamic_cast<MixerSourceListItem*> (details.sourceComponent.get());
    // Matches by name, while itemDropped looks for the dragged row itself: a row of another list
    // whose name is also found here passes this test but moves nothing.
    return dragged != nullptr && findItem (dragged->getInternalName()) != nullptr;
}

void MixerSourceList::itemDropped (const SourceDetails& details)
{
    auto* dragged = dynamic_cast<MixerSourceListItem*> (details.sourceComponent.get());
    if (dragged == nullptr || items.size() < 2)
        return;
    const auto from = std::find_if (items.begin(), items.end(), [dragged] (const auto& i) { return i.get() == dragged; });
    if (from == items.end())
        return;

    const int y = details.localPosition.y;
    // Row bounds and the drop position are both in the list's coordinates. When no row is hit, as
    // below the last one, the dragged row goes to the end.
    const auto target = std::find_if (items.begin(), items.end(), [y] (const auto& i) {
        return i->getY() < y && y < i->getBottom();
    });
    // Keeps the row alive while it is out of the vector.
    auto moved = *from;
    if (target == from)
        return;
    if (target == items.end())
    {
        items.erase (from);
        items.push_back (moved);
    }
    else
    {
        // Copied because erase invalidates iterators, so the target has to be found again. With A,
        // B, C, dropping A on the lower half of B leaves B, C, finds B and inserts after it: B, A,
        // C.
        const auto targetItem = *target;
        const bool after = targetItem->getY() + targetItem->getHeight() / 2 < y;
        items.erase (from);
        auto at = std::find (items.begin(), items.end(), targetItem);
        items.insert (after ? at + 1 : at, moved);
    }

    for (size_t i = 0; i < items.size(); ++i)
        for (auto& source : *sources)
            if (source->sourceName == items[i]->getInternalName())
                source->sourcePlaceInOrder = (int) i + 1;
    renumber (*sources);

    if (listener != nullptr)
        listener->sourceListOrderChanged();
    tellPane();
    resized();
}

//==============================================================================
void MixerSourceList::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
}

void MixerSourceList::resized()
{
    const float r = rowHeight();
    // Each top is truncated from the full product, so rounding does not add up: at width 200 a row
    // is 29 high, yet the row with i = 10 starts at 291, not 290.
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setBounds (0, (int) ((float) i * r), (int) (6.85f * r), (int) r);
}
