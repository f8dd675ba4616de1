/*
 * Turns lists of names into rows and keeps ticks, routes and the screen's source panel in step
 * with them. The listener does the routing: device rows ask it when they are created or clicked,
 * application rows come and go one by one, and listening-device rows mirror a panel. The shared
 * state is rows, from which getScreenOrder derives the order shown and resized the bounds. Adding
 * or removing rows is followed by resized and then updateToScreen. A re-route goes through the
 * availability checker, with the timer for a retry.
 */
#include "MixScreenMixerInfoList.h"

#include "IListeningDeviceUI.h"
#include "MixDeviceUIInterfaces.h"

#include <algorithm>

namespace
{
bool isLink (olvexMixerKnobTypes t)
{
    return (int) t >= (int) olvexMixerKnobTypes::LinkIn1 && (int) t <= (int) olvexMixerKnobTypes::LinkIn4;
}

bool isMakerDeviceName (const juce::String& name)
{
    return name.contains ("OLVEX Mic") || name.contains ("OLVEX Studio") || name.contains ("OLVEX Headset")
           || name.contains ("OLVEX Headset Wireless");
}
} // namespace

MixScreenMixerInfoList::MixScreenMixerInfoList (CustomLookAndFeel* lookAndFeel, olvexMixerKnobTypes type, std::shared_ptr<SourceNameList> names,
                                                Listener* l, juce::DragAndDropContainer* container)
    : knobType (type), sourceNames (std::move (names)), listener (l), dragContainer (container), look (lookAndFeel)
{
    setLookAndFeel (look);
}

// The timer and the checker go first, as their callbacks walk rows and use the listener. The rows
// are destroyed before the list lets go of its look and feel.
MixScreenMixerInfoList::~MixScreenMixerInfoList()
{
    stopTimer();
    availabilityChecker.reset();
    rows.clear();
    setLookAndFeel (nullptr);
}

bool MixScreenMixerInfoList::isDeviceList() const noexcept
{
    return knobType == olvexMixerKnobTypes::Mic || knobType == olvexMixerKnobTypes::Hardware || knobType == olvexMixerKnobTypes::Hardware2;
}

bool MixScreenMixerInfoList::isLinkList() const noexcept
{
    return isLink (knobType);
}

MixScreenMixerInfoListItem* MixScreenMixerInfoList::findRow (const juce::String& internalName) const
{
    for (auto& row : rows)
        if (row->getInternalName() == internalName)
            return row.get();
    return nullptr;
}

// Appends the row without giving it bounds, so the caller must run resized. The accent is passed
// on because a new row starts with its own default.
std::shared_ptr<MixScreenMixerInfoListItem> MixScreenMixerInfoList::makeRow (const juce::String& name)
{
    auto row = std::make_shared<MixScreenMixerInfoListItem> (look, knobType, name, sourceNames, dragContainer, this, isLinkList());
    row->setAccentColour (accentColour);
    addAndMakeVisible (*row);
    rows.push_back (row);
    return row;
}

// Brings rows in line with names: missing rows are added, rows whose name is gone are removed, and
// surviving rows stay. A name that occurs twice yields one row, since the second pass finds the
// first. Removing a row does not call the listener, so it ends no route.
void MixScreenMixerInfoList::setListOfItems (std::vector<juce::String> names, std::vector<juce::String> routedNames)
{
    auto contains = [] (const std::vector<juce::String>& list, const juce::String& name) {
        return std::find (list.begin(), list.end(), name) != list.end();
    };
    for (auto& name : names)
    {
        if (findRow (name) != nullptr)
            continue;
        auto row = makeRow (name);
        // The tests run left to right, so the listener is asked to route only for a new
        // input-device row that is in routedNames, and the tick follows its answer. A row that
        // already existed is not routed again.
        if (isDeviceList() && contains (routedNames, name) && listener != nullptr && listener->routeDeviceToThisMixerInput (name))
        {
            row->setChecked (true);
            row->repaint();
        }
    }
    // Walks backwards because rows shrinks on the way. Rows A, B, B with names A: index 2 is B and
    // takes out index 1, index 1 is then the second B and goes as well, index 0 stays.
    for (size_t i = rows.size(); i-- > 0;)
        if (i < rows.size() && ! contains (names, rows[i]->getInternalName()))
        {
            // The first row of that name goes.
            const auto gone = rows[i]->getInternalName();
            auto first = std::find_if (rows.begin(), rows.end(), [&] (auto& r) { return r->getInternalName() == gone; });
            // The row is held by a shared pointer, so erasing it need not destroy it; taking it
            // out as a child makes sure it is no longer shown.
            removeChildComponent (first->get());
            rows.erase (first);
        }
    // Listening devices follow the order of names, and their ticks are set both ways, so the
    // device selected before loses its tick. Input-device rows get no such reset.
    if (knobType == olvexMixerKnobTypes::ListeningDevice)
    {
        auto position = [&] (const juce::String& name) { return std::find (names.begin(), names.end(), name) - names.begin(); };
        std::stable_sort (rows.begin(), rows.end(), [&] (auto& a, auto& b) { return position (a->getInternalName()) < position (b->getInternalName()); });
        for (auto& row : rows)
        {
            row->setChecked (contains (routedNames, row->getInternalName()));
            row->repaint();
        }
    }
    resized();
    updateToScreen();
}

void MixScreenMixerInfoList::showListeningDevices (IListeningDeviceUI& panel)
{
    std::vector<juce::String> names, selected;
    const auto top = panel.getTopListeningDeviceName(), bottom = panel.getBottomListeningDeviceName();
    for (auto& name : { top, bottom })
        if (name.isNotEmpty())
            names.push_back (name);
    const auto chosen = panel.isTopListeningDeviceSelected() ? top : bottom;
    if (chosen.isNotEmpty())
        selected.push_back (chosen);
    setListOfItems (names, selected);
}

void MixScreenMixerInfoList::appAssigned (const juce::String& name)
{
    if (findRow (name) != nullptr)
        return;
    makeRow (name);
    resized();
    updateToScreen();
}

void MixScreenMixerInfoList::appUnassigned (const juce::String& name)
{
    auto it = std::find_if (rows.begin(), rows.end(), [&] (auto& r) { return r->getInternalName() == name; });
    if (it != rows.end())
    {
        removeChildComponent (it->get());
        rows.erase (it);
    }
    resized();
    updateToScreen();
}

void MixScreenMixerInfoList::appDisplayNameChanged (const juce::String& name)
{
    if (auto* row = findRow (name))
        row->refreshDisplayName();
}

// Only adds ticks: a row that is not in names keeps the state it has, and nothing is routed here.
// The caller routes the devices itself.
void MixScreenMixerInfoList::updateCheckboxStatesForTheseRoutedDevices (const std::vector<juce::String>& names)
{
    for (auto& row : rows)
        if (row->hasTickBox() && std::find (names.begin(), names.end(), row->getInternalName()) != names.end())
        {
            row->setChecked (true);
            row->repaint();
        }
}

// Starts a check on the ticked devices; the work continues in deviceAvailabilityCheckComplete.
// With nothing ticked no new check starts, and an earlier one is left alone.
void MixScreenMixerInfoList::rerouteRoutedHardware()
{
    std::vector<juce::String> checked;
    for (auto& row : rows)
        if (row->isChecked())
            checked.push_back (row->getInternalName());
    if (checked.empty())
        return;
    availabilityChecker.reset();
    availabilityChecker = std::make_unique<DeviceAvailabilityChecker> (this, std::move (checked), checkerStartDelayMs, checkerFinalWaitMs, 0);
}

// All or nothing: with found A and missing B neither is routed now, and the timer is started with
// 3000 ms. With none missing, each found row is ticked and routed again.
void MixScreenMixerInfoList::deviceAvailabilityCheckComplete (std::vector<juce::String> found, std::vector<juce::String> missing)
{
    if (! missing.empty())
    {
        startTimer (retryDelayMs);
        return;
    }
    for (auto& name : found)
        for (auto& row : rows)
            if (row->getInternalName() == name)
            {
                row->setChecked (true);
                row->repaint();
                if (listener != nullptr)
                    listener->routeDeviceToThisMixerInput (name);
                updateToScreen();
            }
}

// Stops the timer first so that one start gives one retry. Then each ticked maker's device is
// unrouted and routed afresh; other ticked devices are not touched here.
void MixScreenMixerInfoList::timerCallback()
{
    stopTimer();
    if (! isDeviceList())
        return;
    for (auto which : { MakerDevice::mic, MakerDevice::studio, MakerDevice::headset, MakerDevice::dongle })
        if (auto* row = findMakerDevice (which); row != nullptr && row->isChecked())
        {
            if (listener != nullptr)
                listener->stopRoutingDeviceToThisMixerInput (row->getInternalName());
            selectMakerDevice (which);
        }
}

MixScreenMixerInfoListItem* MixScreenMixerInfoList::findMakerDevice (MakerDevice which) const
{
    if (! isDeviceList())
        return nullptr;
    for (auto& row : rows)
    {
        const auto& n = row->getInternalName();
        // OLVEX Headset is also the beginning of OLVEX Headset Wireless, so headset has to exclude
        // the longer name; otherwise it could return the dongle's row.
        const bool match = which == MakerDevice::mic       ? n.contains ("OLVEX Mic")
                           : which == MakerDevice::studio  ? n.contains ("OLVEX Studio")
                           : which == MakerDevice::headset ? n.contains ("OLVEX Headset") && ! n.contains ("OLVEX Headset Wireless")
                                                           : n.contains ("OLVEX Headset Wireless");
        if (match)
            return row.get();
    }
    return nullptr;
}

bool MixScreenMixerInfoList::selectMakerDevice (MakerDevice which)
{
    auto* row = findMakerDevice (which);
    if (row == nullptr)
        return false;
    row->setChecked (true);
    row->repaint();
    if (listener != nullptr)
        listener->routeDeviceToThisMixerInput (row->getInternalName());
    updateToScreen();
    return true;
}

bool MixScreenMixerInfoList::selectOlvexMic() { return selectMakerDevice (MakerDevice::mic); }
void MixScreenMixerInfoList::selectStudioMic() { selectMakerDevice (MakerDevice::studio); }
bool MixScreenMixerInfoList::selectHeadsetMic() { return selectMakerDevice (MakerDevice::headset); }
bool MixScreenMixerInfoList::selectDongleMic() { return selectMakerDevice (MakerDevice::dongle); }

bool MixScreenMixerInfoList::isOlvexMicChecked() const
{
    auto* row = findMakerDevice (MakerDevice::mic);
    return row != nullptr && row->isChecked();
}

bool MixScreenMixerInfoList::isStudioMicChecked() const
{
    auto* row = findMakerDevice (MakerDevice::studio);
    return row != nullptr && row->isChecked();
}

juce::String MixScreenMixerInfoList::getOlvexMicName() const
{
    auto* row = findMakerDevice (MakerDevice::mic);
    return row != nullptr ? row->getInternalName() : juce::String();
}

juce::String MixScreenMixerInfoList::getStudioMicName() const
{
    auto* row = findMakerDevice (MakerDevice::studio);
    return row != nullptr ? row->getInternalName() : juce::String();
}

// Listening devices are sent with the index of the ticked row, or -1 when none is ticked.
// Elsewhere display names are sent in the order of rows, which can differ from the screen order.
void MixScreenMixerInfoList::updateToScreen()
{
    if (titlePane == nullptr)
        return;
    std::vector<juce::String> names;
    if (knobType == olvexMixerKnobTypes::ListeningDevice)
    {
        int selected = -1;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            names.push_back (rows[i]->getDisplayName());
            if (rows[i]->isChecked())
                selected = (int) i;
        }
        titlePane->setListOfSources (names, selected);
        return;
    }
    int applications = 0;
    for (auto& row : rows)
    {
        if (row->hasTickBox())
        {
            if (row->isChecked())
                names.push_back (row->getDisplayName());
            continue;
        }
        names.push_back (row->getDisplayName());
        if (++applications == 2)
            break; // the screen's panel shows two applications at most
    }
    titlePane->setListOfSources (names);
}

void MixScreenMixerInfoList::setAccentColour (juce::Colour c)
{
    if (c == accentColour)
        return;
    accentColour = c;
    for (auto& row : rows)
        row->setAccentColour (c);
}

// In a device list the click flips the tick, and the listener then routes or unroutes to match.
// The layout is redone because a ticked hardware row moves to the top.
void MixScreenMixerInfoList::mixScreenInfoListItemClicked (const juce::String& name)
{
    auto* row = isDeviceList() ? findRow (name) : nullptr;
    if (row != nullptr)
    {
        const bool nowChecked = row->hasTickBox() ? ! row->isChecked() : true;
        row->setChecked (nowChecked);
        row->repaint();
        resized();
        if (listener != nullptr)
        {
            if (row->hasTickBox() && nowChecked)
                listener->routeDeviceToThisMixerInput (name);
            else
                listener->stopRoutingDeviceToThisMixerInput (name);
        }
    }
    else if (listener != nullptr)
        listener->stopRoutingDeviceToThisMixerInput (name);
    updateToScreen();
}

void MixScreenMixerInfoList::mixScreenInfoListItemDisplayNameChanged()
{
    updateToScreen();
}

bool MixScreenMixerInfoList::isInterestedInDragSource (const SourceDetails& details)
{
    auto* c = details.sourceComponent.get();
    if (auto* row = dynamic_cast<MixScreenMixerInfoListItem*> (c))
    {
        if (row->getKnobType() == knobType)
            return ! isLinkList() || row->isThisItemASecondPCApp();
        if (isDeviceList() || knobType == olvexMixerKnobTypes::OlvexMic)
            return false;
        return isLinkList() == row->isThisItemASecondPCApp();
    }
    if (auto* item = dynamic_cast<IMixScreenAppListDragDropItem*> (c))
        return isLinkList() || ! item->isThisItemASecondPCApp();
    return false;
}

void MixScreenMixerInfoList::itemDropped (const SourceDetails& details)
{
    if (! isInterestedInDragSource (details) || listener == nullptr)
        return;
    auto* item = dynamic_cast<IMixScreenAppListDragDropItem*> (details.sourceComponent.get());
    listener->applicationDroppedHereFromOtherMixer (item->getItemName(), item->isThisItemASecondPCApp());
}

// Sorts pointers, so the order of rows itself is unchanged. In the Mic list the maker's devices
// lead and case is ignored: Beta, alpha, OLVEX Mic is shown as OLVEX Mic, alpha, Beta. Hardware
// lists move ticked rows to the front and keep the order within both groups; application rows have
// no tick box, so they stay as they are.
std::vector<MixScreenMixerInfoListItem*> MixScreenMixerInfoList::getScreenOrder() const
{
    std::vector<MixScreenMixerInfoListItem*> order;
    for (auto& row : rows)
        order.push_back (row.get());
    if (knobType == olvexMixerKnobTypes::ListeningDevice)
        return order;
    if (knobType == olvexMixerKnobTypes::Mic)
    {
        std::sort (order.begin(), order.end(), [] (auto* a, auto* b) {
            const bool makerA = isMakerDeviceName (a->getInternalName()), makerB = isMakerDeviceName (b->getInternalName());
            if (makerA != makerB)
                return makerA;
            return a->getDisplayName().compareIgnoreCase (b->getDisplayName()) < 0;
        });
        return order;
    }
    std::stable_partition (order.begin(), order.end(), [] (auto* r) { return r->hasTickBox() && r->isChecked(); });
    return order;
}

void MixScreenMixerInfoList::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e1d1f));
    g.setColour (juce::Colour (0xff0e0e11));
    g.drawRect (getLocalBounds(), 1);
}

void MixScreenMixerInfoList::resized()
{
    // The row pitch follows the width. At 206 wide, p is about 29.99: rows are 203 wide and 27
    // high, the first at y 1 and the second at y 30.
    const double p = getWidth() / 6.87;
    int i = 0;
    for (auto* row : getScreenOrder())
    {
        row->setBounds (1, (int) (i * p + 1), (int) (6.85 * p - 2), (int) (p - 2));
        ++i;
    }
}
