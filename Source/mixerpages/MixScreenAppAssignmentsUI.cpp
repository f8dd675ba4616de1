/*
 * Keeps two stacked lists of application rows, one for this computer and one for a second
 * computer, in step with the names reported to it. setNewAudioAppList and setLinkAppAssignmentInfo
 * each add rows for new names, drop rows for missing ones and lay the panel out again. Assignments
 * of local applications live in the manager: a menu choice in a row is written there, and
 * appAssignmentChanged reads it back into the row. Rows are looked up by internal name, not by
 * display name.
 */
#include "MixScreenAppAssignmentsUI.h"

#include "systemaudio/MacAppDeviceAssignments.h"
#include "ui/CustomLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
using K = olvexMixerKnobTypes;
// An application reported under exactly this name gets no row in either list.
constexpr const char* ownName = "OLVEX";

/** Link channel 1..4 as a knob type; 0 for any other channel. */
K linkKnob (int channel)
{
    // Channel 3 gives LinkIn1 + 2, which is LinkIn3. This depends on the four link types having
    // consecutive values in the enum.
    return channel >= 1 && channel <= 4 ? (K) ((int) K::LinkIn1 + channel - 1) : K::NotApplicable;
}
} // namespace

MixScreenAppAssignmentsUI::MixScreenAppAssignmentsUI (CustomLookAndFeel* lookAndFeel, juce::DragAndDropContainer* container,
                                                      std::shared_ptr<SourceNameList> names, IMixScreenColourProvider* colours,
                                                      std::shared_ptr<MixerAppAssignmentsManager> assignments,
                                                      std::shared_ptr<SystemAudioControl> facade, IVisibleMixerKnobListProvider* knobs,
                                                      std::unique_ptr<IAppDeviceAssignments> detectionService)
    : look (lookAndFeel),
      dragContainer (container),
      sourceNames (std::move (names)),
      colourProvider (colours),
      manager (std::move (assignments)),
      systemAudio (std::move (facade)),
      knobListProvider (knobs)
{
    if (sourceNames != nullptr)
        sourceNames->addListener (this);
    if (manager != nullptr)
        manager->addListener (this);
    setLookAndFeel (look);

    for (auto* label : { &header, &secondHeader })
    {
        label->setEditable (false);
        label->setJustificationType (juce::Justification::centredLeft);
        label->setFont (look != nullptr && look->regularFont != nullptr ? look->regularFont->withHeight (16.0f) : juce::Font (16.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (0xffa5a2a9));
        // Added hidden: the first heading is shown just below, the second by resized once its list
        // has rows.
        addChildComponent (label);
    }
    header.setVisible (true);

    // Created last, when the panel is ready for use. The pointer is stored before the thread
    // starts because setNewAudioAppList dereferences detection.
    detection = std::make_unique<AudioApplicationDetectionThread> (this, std::move (detectionService));
    detection->startThread();
}

MixScreenAppAssignmentsUI::~MixScreenAppAssignmentsUI()
{
    // The detection object holds a pointer to this panel, so it goes first, while the rows, lists
    // and manager still exist.
    detection.reset();
    if (sourceNames != nullptr)
        sourceNames->removeListener (this);
    if (manager != nullptr)
        manager->removeListener (this);
    setLookAndFeel (nullptr);
}

std::shared_ptr<MixScreenAppAssignmentListItem> MixScreenAppAssignmentsUI::makeRow (const juce::String& application, olvexMixerKnobTypes type,
                                                                                    bool secondComputer)
{
    auto row = std::make_shared<MixScreenAppAssignmentListItem> (look, application, sourceNames, dragContainer, colourProvider, systemAudio,
                                                                 knobListProvider, this, type, secondComputer);
    // Adding a child does not hand over ownership: the shared pointer returned here keeps the row
    // alive, and the caller must store it in one of the lists.
    addAndMakeVisible (*row);
    if (sourceNames != nullptr)
        sourceNames->addSourceToList (application);
    return row;
}

// Returns a borrowed pointer, good only until that row is erased from its list, or null when no
// row has the name.
MixScreenAppAssignmentListItem* MixScreenAppAssignmentsUI::find (const std::vector<std::shared_ptr<MixScreenAppAssignmentListItem>>& in,
                                                                 const juce::String& application)
{
    for (auto& row : in)
        if (row->getItemName() == application)
            return row.get();
    return nullptr;
}

//==============================================================================
void MixScreenAppAssignmentsUI::setNewAudioAppList (std::vector<juce::String> applications)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto& name : applications)
    {
        // Rows added in this loop are found too, so a name that occurs twice in the list still
        // gets one row.
        if (name == ownName || find (rows, name) != nullptr)
            continue;
        const auto type = manager != nullptr ? manager->getAssignment (name) : K::NotApplicable;
        // The row is in the list before the manager is notified, so an appAssignmentChanged raised
        // by that call would find it.
        rows.push_back (makeRow (name, type, false));
        if (manager != nullptr)
            manager->notifyAppStartedProducingAudio (name);
    }

    // Names are collected first because erasing from rows inside the loop over it would invalidate
    // its iterators.
    std::vector<juce::String> gone;
    for (auto& row : rows)
        if (std::find (applications.begin(), applications.end(), row->getItemName()) == applications.end())
            gone.push_back (row->getItemName());
    for (auto& name : gone)
    {
        auto it = std::find_if (rows.begin(), rows.end(), [&] (auto& row) { return row->getItemName() == name; });
        if (it != rows.end())
        {
            removeChildComponent (it->get());
            rows.erase (it);
        }
        if (manager != nullptr)
            manager->notifyAppStoppedProducingAudio (name);
    }

    resized();
    // Signalled once the rows match the new list.
    detection->wakeUp();
}

// Brings the second list in line with both arguments together: a row stays if its name occurs in
// either. Unlike the local list, this one takes its types from the channel numbers and does not
// consult the manager.
void MixScreenAppAssignmentsUI::setLinkAppAssignmentInfo (std::map<juce::String, int> withChannel, std::vector<juce::String> withoutChannel)
{
    for (auto& [name, channel] : withChannel)
    {
        if (auto* row = find (secondRows, name))
        {
            // A channel outside 1 to 4 leaves an existing row's type alone, while a new row with
            // such a channel starts as not assigned.
            if (linkKnob (channel) != K::NotApplicable)
                row->setKnobType (linkKnob (channel));
        }
        else if (name != ownName)
        {
            secondRows.push_back (makeRow (name, linkKnob (channel), true));
        }
    }
    // A name present in both arguments already has its row from the loop above and is skipped
    // here.
    for (auto& name : withoutChannel)
        if (find (secondRows, name) == nullptr && name != ownName)
            secondRows.push_back (makeRow (name, K::NotApplicable, true));

    std::erase_if (secondRows, [&] (auto& row) {
        const auto name = row->getItemName();
        const bool keep = withChannel.count (name) > 0 || std::find (withoutChannel.begin(), withoutChannel.end(), name) != withoutChannel.end();
        if (! keep)
            removeChildComponent (row.get());
        return ! keep;
    });
    resized();
}

//==============================================================================
void MixScreenAppAssignmentsUI::appAssignmentChanged (const juce::String& application)
{
    // The type is fetched from the manager, as the callback carries only the name. An application
    // without a row is ignored; makeRow is given the current assignment if it appears later.
    if (auto* row = find (rows, application))
        row->setKnobType (manager != nullptr ? manager->getAssignment (application) : K::NotApplicable);
}

void MixScreenAppAssignmentsUI::appUnassigned (const juce::String& application)
{
    if (auto* row = find (rows, application))
        row->setKnobType (K::NotApplicable);
}

void MixScreenAppAssignmentsUI::audioSourceDisplayNameChanged (const juce::String& internalName)
{
    if (auto* row = find (rows, internalName))
        row->updateDisplayName();
}

void MixScreenAppAssignmentsUI::updateKnobColour (olvexMixerKnobTypes type)
{
    for (auto& row : rows)
        if (row->getKnobType() == type)
        {
            // The name's colour is stored in its label and must be set again, whereas the pill
            // asks for its colour on each paint, so a repaint is enough.
            row->tintName();
            row->repaint();
        }
}

void MixScreenAppAssignmentsUI::appAssignedFromAppListItem (juce::String application, olvexMixerKnobTypes type, juce::String text)
{
    if (manager == nullptr)
        return;
    // The application's output is switched first, then the assignment is recorded. The row is not
    // updated here; that is left to appAssignmentChanged.
    MacMixScreenAppDeviceAssignmentsSingleton::getInstance().setApplicationAudioOutputToThisOLVEXDevice (application, text,
                                                                                                         manager->getMixerTypeString(), true);
    manager->setAssignment (application, type);
}

//==============================================================================
void MixScreenAppAssignmentsUI::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff272629));
    g.setColour (juce::Colour (0xff0e0e11));
    g.fillRect (0, 0, 1, getHeight());
    g.fillRect (getWidth() - 1, 0, 1, getHeight());
}

void MixScreenAppAssignmentsUI::resized()
{
    const int w = getWidth();
    const int hgt = getHeight();
    // The shorter side sets the scale, at a twelfth of it per line: a panel 240 by 360 gives u and
    // r of 20. u stays fractional for the fonts, while r is rounded so that rows stack on whole
    // pixels.
    const float u = (float) (w >= hgt ? hgt : w) / 12.0f;
    const int r = juce::roundToInt (u);
    const int border = header.getBorderSize().getLeft();
    const int x = (int) (u / 5.0f) + border;
    for (auto* label : { &header, &secondHeader })
        label->setFont (label->getFont().withHeight (u));

    // Headings start at the text border and end at the panel's edge.
    header.setBounds (border, border, w - border, (int) u);
    int y = (int) u + border;
    for (auto& row : rows)
    {
        row->setBounds (x, y, w - x, r);
        y += r;
    }

    secondHeader.setVisible (! secondRows.empty());
    // Without second rows the hidden heading needs no bounds.
    if (secondRows.empty())
        return;
    // One empty row separates the lists. With r and u at 20, a border of 5 and three local rows,
    // those rows end at 25 + 60 = 85, the heading starts at 20 + 80 + 5 = 105 and the second rows
    // at 20 + 100 + 5 = 125.
    secondHeader.setBounds (border, (int) (u + (float) (r * ((int) rows.size() + 1))) + border, w - border, r);
    y = (int) u + r * ((int) rows.size() + 2) + border;
    for (auto& row : secondRows)
    {
        row->setBounds (x, y, w - x, r);
        y += r;
    }
}
