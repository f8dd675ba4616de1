/*
 * Keeps four columns of source rows in step with four source lists, matching rows to items by
 * source name. The timer asks the three system lists to update; a reported change arrives in
 * SourceListChanged, which updates the rows of that column, sends the current names to the
 * connectivity listener and lays the panel out again. Fader assignments come in by source name and
 * go to the matching row. The facades are held both here and by the lists, so addAudioControl and
 * removeAudioControl have to change both sides together.
 */
#include "AudioSourceListComponent.h"

#include "ui/CustomLookAndFeel.h"

#include <algorithm>

namespace
{
const char* const headings[] = { "RECORDING DEVICES", "PLAYBACK DEVICES", "Applications", "OTHER SOURCES" };
constexpr int refreshMs = 1000;

bool named (const std::shared_ptr<AudioSourceComponent>& row, const juce::String& name)
{
    return row->getItem()->name == name;
}
} // namespace

AudioSourceListComponent::AudioSourceListComponent (CustomLookAndFeel* lookAndFeel, std::vector<std::shared_ptr<SystemAudioControl>> facades,
                                                    IAudioSourceAssignmentNotification* notification,
                                                    IMixerAudioSourceListUpdate* connectivity, std::shared_ptr<SourceNameList> names,
                                                    IAudioSourceDisplayNameChangeListener* nameListener)
    : systemAudioControls (std::move (facades)), assignmentNotification (notification), connectivityListener (connectivity),
      sourceNameList (std::move (names)), displayNameListener (nameListener), look (lookAndFeel)
{
    setLookAndFeel (look);
    titleLabel.setText ("AUDIO SOURCES", juce::dontSendNotification);
    // The index ties heading and column together: resized walks the row columns in this same
    // order, so the two can only be reordered as a pair.
    for (size_t k = 0; k < headerLabels.size(); ++k)
    {
        headerLabels[k] = std::make_unique<juce::Label> (headings[k], headings[k]);
        headerLabels[k]->setColour (juce::Label::textColourId, juce::Colour (0xffa5a2a9));
    }
    for (auto* label : { &titleLabel, headerLabels[0].get(), headerLabels[1].get(), headerLabels[2].get(), headerLabels[3].get() })
    {
        label->setEditable (false);
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }

    // The labels and all four lists have to exist before the first updateList: a change reported
    // from it runs SourceListChanged, which calls each system list and places the headings.
    inputList = std::make_shared<InputDeviceSourceList> (systemAudioControls, this);
    outputList = std::make_shared<OutputDeviceSourceList> (systemAudioControls, this);
    applicationList = std::make_shared<ApplicationSourceList> (systemAudioControls, this);
    otherList = std::make_shared<OtherSourcesList> (systemAudioControls, this);
    inputList->updateList();
    outputList->updateList();
    applicationList->updateList();
    otherList->updateList();
    startTimer (refreshMs);
}

AudioSourceListComponent::~AudioSourceListComponent()
{
    // The timer is a base class and outlives the members, so the tick is stopped here, before the
    // lists it calls are destroyed.
    stopTimer();
    setLookAndFeel (nullptr);
}

// The other sources are left out on purpose of this set: facade changes, the periodic refresh and
// the connectivity names go through these three alone.
std::array<AudioSourceListBase*, 3> AudioSourceListComponent::systemLists() const
{
    return { inputList.get(), outputList.get(), applicationList.get() };
}

void AudioSourceListComponent::addAudioControl (const std::shared_ptr<SystemAudioControl>& facade)
{
    // Compared by object identity; a facade already held is skipped, so the lists are not handed
    // it a second time.
    if (std::find (systemAudioControls.begin(), systemAudioControls.end(), facade) != systemAudioControls.end())
        return;
    systemAudioControls.push_back (facade);
    for (auto* list : systemLists())
        list->addAudioControl (facade);
}

void AudioSourceListComponent::removeAudioControl (const std::shared_ptr<SystemAudioControl>& facade)
{
    if (auto it = std::find (systemAudioControls.begin(), systemAudioControls.end(), facade); it != systemAudioControls.end())
        systemAudioControls.erase (it);
    // The lists are told even when the facade was not held here.
    for (auto* list : systemLists())
        list->removeWindowsAudioControl (facade);
}

const AudioSourceListComponent::Rows& AudioSourceListComponent::getRows (AudioSourceType type) const
{
    switch (type)
    {
        case AudioSourceType::InputDevice: return inputRows;
        case AudioSourceType::OutputDevice: return outputRows;
        case AudioSourceType::Application: return applicationRows;
        case AudioSourceType::Other: break;
    }
    return otherRows;
}

//==============================================================================
void AudioSourceListComponent::SourceListChanged (AudioSourceListBase* list)
{
    if (list == nullptr)
        return;
    switch (list->getSourceType())
    {
        case AudioSourceType::InputDevice: updateInputDeviceComponentList(); break;
        case AudioSourceType::OutputDevice: updateOutputDeviceComponentList(); break;
        case AudioSourceType::Application: updateAudioAppComponentList(); break;
        case AudioSourceType::Other: updateListeningDeviceList(); break;
    }
    // The column is up to date by now, and the layout comes last because a row just made has no
    // bounds until then.
    updateMixerComponentSourceConnectivity();
    resized();
}

std::shared_ptr<AudioSourceComponent> AudioSourceListComponent::makeRow (const std::shared_ptr<AudioSourceListItem>& item)
{
    auto row = std::make_shared<AudioSourceComponent> (item, look, assignmentNotification, sourceNameList, displayNameListener);
    addAndMakeVisible (*row);
    return row;
}

// Works by name in both directions: an item without a row gets one at the end, and a row without
// an item goes. Rows that stay keep their object, and with it their badge, so the order is that of
// arrival. With rows A, B and items B, C, row C is appended, A is dropped and the column reads B,
// C.
void AudioSourceListComponent::updateColumn (AudioSourceListBase& list, Rows& rows)
{
    const auto& items = list.getItems();
    for (const auto& item : items)
        if (std::none_of (rows.begin(), rows.end(), [&] (auto& row) { return named (row, item->name); }))
            rows.push_back (makeRow (item));

    // The names are collected first, since erasing from rows inside the loop over it would
    // invalidate the iterators.
    std::vector<juce::String> gone;
    for (const auto& row : rows)
        if (std::none_of (items.begin(), items.end(), [&] (auto& item) { return item->name == row->getItem()->name; }))
            gone.push_back (row->getItem()->name);

    for (const auto& name : gone)
    {
        if (auto it = std::find_if (rows.begin(), rows.end(), [&] (auto& row) { return named (row, name); }); it != rows.end())
            rows.erase (it);
        // The name is a copy, so it can still be given to the facades after the row has been
        // erased.
        for (const auto& facade : systemAudioControls)
            if (facade != nullptr)
                facade->removeMeterForSource (name);
    }
}

void AudioSourceListComponent::updateInputDeviceComponentList()
{
    updateColumn (*inputList, inputRows);
}

void AudioSourceListComponent::updateOutputDeviceComponentList()
{
    updateColumn (*outputList, outputRows);
}

void AudioSourceListComponent::updateAudioAppComponentList()
{
    updateColumn (*applicationList, applicationRows);
}

void AudioSourceListComponent::updateListeningDeviceList()
{
    for (const auto& item : otherList->getItems())
        otherRows.push_back (makeRow (item));
}

//==============================================================================
void AudioSourceListComponent::updateSourceFaderAssignment (const juce::String& sourceName, int faderIndex, const juce::Colour& colour)
{
    // The system columns are searched in this order and the first match ends the call. Only a name
    // found in none of them is tried on the other sources, where each match is told.
    for (auto* rows : { &inputRows, &outputRows, &applicationRows })
        if (auto it = std::find_if (rows->begin(), rows->end(), [&] (auto& row) { return named (row, sourceName); }); it != rows->end())
        {
            (*it)->setKnobAssignment (faderIndex, colour);
            return;
        }
    for (auto& row : otherRows)
        if (named (row, sourceName))
            row->setKnobAssignment (faderIndex, colour);
}

void AudioSourceListComponent::clearSourceFaderAssignments()
{
    for (auto* rows : { &inputRows, &outputRows, &applicationRows, &otherRows })
        for (auto& row : *rows)
            row->clearKnobAssignment();
}

void AudioSourceListComponent::updateMixerComponentSourceConnectivity()
{
    // The names of all three lists are gathered, so the listener gets the full set and not just
    // the list that changed.
    std::vector<juce::String> names;
    for (auto* list : systemLists())
        list->getSourceItemNames (names);
    if (connectivityListener != nullptr)
        connectivityListener->updateMixerSourceConnectivity (names);
}

void AudioSourceListComponent::timerCallback()
{
    for (auto* list : systemLists())
        list->updateList();
    startTimer (refreshMs);
}

//==============================================================================
AudioSourceListComponent::Metrics AudioSourceListComponent::Metrics::of (int width, int height)
{
    // The height counts as at least 1, which avoids a division by zero. The threshold is 26 / 9.8,
    // so the tighter side sets u. At 1000 x 500 the ratio is 2, u is 38.46 rounded to 38, the
    // column 237.5 rounded to 238 and the row 22.8 cut to 22.
    const float w = (float) width, h = (float) std::max (1, height);
    Metrics m {};
    m.u = (int) ((w / h >= 2.6530612f ? h / 9.8f : w / 26.0f) + 0.5f);
    m.columnWidth = (int) ((float) m.u * 6.25f + 0.5f);
    m.rowHeight = (int) ((float) m.u * 0.6f);
    return m;
}

void AudioSourceListComponent::resized()
{
    const auto m = Metrics::of (getWidth(), getHeight());
    const float fontHeight = (float) m.u * 0.5f;
    const auto font = look != nullptr && look->extraBoldFont != nullptr ? look->extraBoldFont->withHeight (fontHeight) : juce::Font (fontHeight);
    titleLabel.setBounds (0, 0, 26 * m.u, m.u);
    titleLabel.setFont (font);
    const std::array<const Rows*, 4> columns { &inputRows, &outputRows, &applicationRows, &otherRows };
    for (size_t k = 0; k < columns.size(); ++k)
    {
        // One pixel stays free between columns for the line that paint draws: with a column width
        // of 238 they start at 0, 239, 478 and 717.
        const int x = (int) k * (m.columnWidth + 1);
        headerLabels[k]->setBounds (x, m.u, m.columnWidth, m.rowHeight);
        headerLabels[k]->setFont (font);
        int y = m.u + m.rowHeight;
        for (auto& row : *columns[k])
        {
            row->setBounds (x, y, m.columnWidth, m.rowHeight);
            y += m.rowHeight;
        }
    }
}

void AudioSourceListComponent::paint (juce::Graphics& g)
{
    const auto m = Metrics::of (getWidth(), getHeight());
    const int w = getWidth(), h = getHeight(), d = m.columnWidth;
    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRect (0, 0, w, m.u);
    g.setColour (juce::Colour (0xff272629));
    g.fillRect (0, m.u, w, h - m.u);
    g.setColour (juce::Colour (0xff0e0e11));
    g.fillRect (0, 0, w, 1);
    g.fillRect (0, m.u, w, 1);
    // These are the gaps resized leaves: 238, 477 and 716 for a column width of 238. The line at
    // -1 falls outside the panel.
    for (int x : { -1, d, 2 * d + 1, 3 * d + 2 })
        g.fillRect (x, m.u, 1, h - m.u);
}
