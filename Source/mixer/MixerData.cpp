/*
 * Builds a mixer page's default state, turns it into a profile's value tree and reads it back.
 * Records made here hold the model as their listener, so an edit to one arrives at a change
 * handler that writes the whole model into the attached tree. Loading attaches the tree first,
 * then reads the faders, repairs duplicates and old numbering, reads the remaining sections and
 * finally tells the page. The Mix has no audience output and no routing rows, so the steps that
 * touch them are skipped for it. Adding, removing and reordering faders change memory only; a
 * later save stores the result.
 */
#include "mixer/MixerData.h"

#include "diagnostics/OlvexLog.h"

#include <algorithm>

using namespace olvex::mixer;

namespace
{
// These names are the keys of stored profiles. Changing one makes the values saved under the old
// name read as absent.
const juce::Identifier mixerTreeType ("mixerTree");
const juce::Identifier defaultProfileType ("DefaultProfile");
const juce::Identifier mixerDeviceTypeKey ("mixerDeviceType");
const juce::Identifier mixerSNKey ("mixerSN");
const juce::Identifier mixerCountKey ("mixerCount");
const juce::Identifier pldFaderAutoAddedKey ("pldFaderAutoAdded");
const juce::Identifier activeFaderKey ("activeFader");

/** The Mix Screen's LED colours, in the order of `ledColours`. */
const juce::Identifier ledColourKeys[MixerData::numLedColours] = {
    "fader1LEDColour", "fader2LEDColour", "fader3LEDColour", "fader4LEDColour",
    "mixerButton5Colour", "faderPageLeftLEDColour", "faderPageRightLEDColour"
};

/** The knobs every kind but the Mix starts with, in the order they are added. */
const std::pair<olvexMixerKnobTypes, const char*> defaultKnobs[] = {
    { olvexMixerKnobTypes::Mic,     "Mic" },
    { olvexMixerKnobTypes::Chat,    "Chat" },
    { olvexMixerKnobTypes::Music,   "Music" },
    { olvexMixerKnobTypes::Browser, "Browser" },
    { olvexMixerKnobTypes::Game,    "Game" },
    { olvexMixerKnobTypes::System,  "System" },
};

const char* const listeningDeviceName = "Listening Device";

/** Earlier names of the Listening Device fader. */
const juce::StringArray supersededDefaultNames { "Master", "Main Out", "Mix Device", "Monitor" };

juce::String faderChildName (size_t index)
{
    // The index is the position in the fader list, from 0, so the first fader is stored as
    // "mixer0".
    return "mixer" + juce::String (index);
}

/** Inputs whose levels start full rather than half-way. */
bool startsAtFullLevel (olvexMixerKnobTypes knob)
{
    using enum olvexMixerKnobTypes;
    return knob == Mic || knob == Hardware || knob == Hardware2 || knob == OlvexMic;
}
} // namespace

MixerData::MixerData (HardwareType type) : TreeHandlerBase ("mixerTree"), hardwareType (type)
{
    if (isMix())
    {
        // One fader per palette colour, which gives the Mix "Knob 1" to "Knob 4" at places 0 to 3.
        for (size_t i = 0; i < defaultFaderColours.size(); ++i)
            addNewFader()->faderColourBarColour = defaultFaderColours[i];
    }
    else
    {
        for (const auto& [knob, name] : defaultKnobs)
            addNewMixScreenFader (knob, name);
    }

    // Must follow the knobs: the palette goes by list size at the time of adding, so a Listening
    // Device fader added first would shift each knob's colour by one.
    ensureMasterListeningDeviceFader();

    ledColours.assign (numLedColours, initialLedColour);

    listeningDevice = std::make_shared<listeningDeviceData>();
    listeningDevice->listener = this;

    if (! isMix())
    {
        broadcastOutput = std::make_shared<broadcastMixOutputData>();
        broadcastOutput->listener = this;

        // The rows are numbered from 1 while the array counts from 0: element 0 is output 1 and
        // element 5 is output 6.
        for (size_t i = 0; i < routingRows.size(); ++i)
            routingRows[i] = std::make_shared<routingTableRowData> (static_cast<mixerRecordingDevice> (i + 1), this);
    }
}

MixerData::~MixerData() = default;

//==============================================================================
std::shared_ptr<faderData> MixerData::makeFader()
{
    // Faders get their listener here; one made elsewhere without it would not report its edits,
    // and they would not be saved.
    auto fader = std::make_shared<faderData>();
    fader->listener = this;
    return fader;
}

std::shared_ptr<faderData> MixerData::addNewFader()
{
    auto fader = makeFader();
    // The place is taken before the push and the number after it, so the third fader has place 2
    // and number 3.
    fader->mixerPlaceInOrder = (int) faders.size();
    faders.push_back (fader);
    syncFaderCount();

    const auto number = juce::String (faders.size());
    fader->mixerName = isMix() ? "Knob " + number : number;
    return fader;
}

std::shared_ptr<faderData> MixerData::addNewMixScreenFader (olvexMixerKnobTypes knob, const juce::String& name)
{
    auto fader = makeFader();
    fader->mixerName = name;
    fader->mixerPlaceInOrder = (int) faders.size();
    fader->tolvanKnobType = knob;

    if (startsAtFullLevel (knob))
        fader->mixerHPLevel = fader->mixerBroadcastLevel = 1.0f;

    faders.push_back (fader);
    syncFaderCount();

    // The palette repeats by position; faders beyond the first sixteen stay uncoloured.
    const auto n = faders.size();

    // The size counts the fader just added, hence n - 1: the fifth takes colour 0 again and the
    // sixteenth colour 3. The Listening Device fader has its own colour but still counts towards
    // n.
    if (knob == olvexMixerKnobTypes::ListeningDevice)
        fader->faderColourBarColour = listeningDeviceFaderColour;
    else if (n <= 16)
        fader->faderColourBarColour = defaultFaderColours[(n - 1) % defaultFaderColours.size()];

    return fader;
}

void MixerData::ensureMasterListeningDeviceFader()
{
    if (isMix())
        return;

    const auto found = std::find_if (faders.begin(), faders.end(), [] (const auto& fader)
                                     { return fader->tolvanKnobType == olvexMixerKnobTypes::ListeningDevice; });

    if (found != faders.end())
    {
        // Finding the fader also sets the flag, so a profile that stored the fader without the
        // flag still respects a later removal.
        pldFaderAutoAdded = true;

        // Only the listed old default names are replaced; another name the user gave is kept.
        if (supersededDefaultNames.contains ((*found)->mixerName))
            (*found)->mixerName = listeningDeviceName;

        return;
    }

    // The user removed it once; it is not brought back.
    if (pldFaderAutoAdded)
        return;

    pldFaderAutoAdded = true;
    addNewMixScreenFader (olvexMixerKnobTypes::ListeningDevice, listeningDeviceName);
    // Moves the new last fader to the front and shifts the others back by one, keeping their
    // order. The places must then be renumbered, because the fader was added with the highest one.
    std::rotate (faders.begin(), faders.end() - 1, faders.end());
    renumberPlaces();
}

void MixerData::removeFader (const std::shared_ptr<faderData>& fader)
{
    // Compares pointers, so a different fader of the same knob type does not match, and an unknown
    // or null pointer changes nothing.
    const auto found = std::find (faders.begin(), faders.end(), fader);

    if (found == faders.end())
        return;

    faders.erase (found);
    syncFaderCount();
}

// With Mic, Chat, Game and the order Game, Mic, the result is Game 0, Mic 1, Chat 2. Places are
// handed out again from 0, which also closes gaps left by removals.
void MixerData::reorderFaders (const std::vector<olvexMixerKnobTypes>& order)
{
    std::vector<std::shared_ptr<faderData>> reordered;
    reordered.reserve (faders.size());

    const auto taken = [&] (const std::shared_ptr<faderData>& fader)
    {
        return std::find (reordered.begin(), reordered.end(), fader) != reordered.end();
    };

    const auto place = [&] (const std::shared_ptr<faderData>& fader)
    {
        fader->mixerPlaceInOrder = (int) reordered.size();
        reordered.push_back (fader);
    };

    for (const auto knob : order)
    {
        // Skipping faders already placed lets an order that names a type twice pick up a second
        // fader of that type. A type with no fader left is ignored.
        const auto next = std::find_if (faders.begin(), faders.end(), [&] (const auto& fader)
                                        { return fader->tolvanKnobType == knob && ! taken (fader); });

        if (next != faders.end())
            place (*next);
    }

    for (const auto& fader : faders)
        if (! taken (fader))
            place (fader);

    faders = std::move (reordered);
}

void MixerData::renumberPlaces()
{
    for (size_t i = 0; i < faders.size(); ++i)
        faders[i]->mixerPlaceInOrder = (int) i;
}

//==============================================================================
void MixerData::faderDataChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! updatingFromProfileTree)
        SaveToTree();

    // Told after the save, and also while the page applies a load, when the save is skipped.
    if (nameChangeListener != nullptr)
        nameChangeListener->mixerNamesChanged();
}

void MixerData::listeningDeviceDataChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! updatingFromProfileTree)
        SaveToTree();
}

void MixerData::monitorMixDataChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! updatingFromProfileTree)
        SaveToTree();
}

void MixerData::routingTableDataChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Saved even while the page applies a load.
    SaveToTree();
}

//==============================================================================
void MixerData::SaveToTree()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (profileTree == nullptr)
        profileTree = std::make_shared<juce::ValueTree> (defaultProfileType);

    // The tree is shared with whoever passed it to the load, so the edit appears in their profile
    // as well.
    SaveToTree (profileTree);
}

void MixerData::SaveToTree (std::shared_ptr<juce::ValueTree> profile)
{
    if (profile == nullptr)
        return;

    auto mixerTree = profile->getOrCreateChildWithName (mixerTreeType, nullptr);
    // The fader list is public and may have been changed directly, so the count is refreshed
    // before it is written; a load relies on it to know how many children to read.
    syncFaderCount();

    // Only Mix or not-Mix is stored: a Studio is written as MixScreen too.
    mixerTree.setProperty (mixerDeviceTypeKey, isMix() ? (int) HardwareType::Mix : (int) HardwareType::MixScreen, nullptr);
    mixerTree.setProperty (mixerSNKey, mixerSN, nullptr);
    mixerTree.setProperty (mixerCountKey, mixerCount, nullptr);
    mixerTree.setProperty (pldFaderAutoAddedKey, pldFaderAutoAdded, nullptr);

    // Colours are stored as signed integers, so 0xFFEC373D becomes -1296579; the cast back on
    // loading restores the same bits. A list shorter than the keys is filled up with 0.
    if (hardwareType == HardwareType::MixScreen)
        for (size_t i = 0; i < std::size (ledColourKeys); ++i)
            mixerTree.setProperty (ledColourKeys[i], (int) (i < ledColours.size() ? ledColours[i] : 0), nullptr);

    if (isKnobMixer (hardwareType))
        mixerTree.setProperty (activeFaderKey, activeFader, nullptr);

    // Children go by list position, not by mixerPlaceInOrder, so existing ones are reused for
    // whichever fader is now at that index. Children beyond the last fader are not removed; the
    // stored count tells a load where to stop.
    for (size_t i = 0; i < faders.size(); ++i)
    {
        const auto name = faderChildName (i);
        auto child = mixerTree.getChildWithName (name);
        const auto isNew = ! child.isValid();

        if (isNew)
            child = juce::ValueTree (name);

        faders[i]->saveToTree (child, hardwareType);

        // A new child is attached only once filled, so listeners on the tree see it arrive
        // complete.
        if (isNew)
            mixerTree.appendChild (child, nullptr);
    }

    listeningDevice->saveToTree (mixerTree);

    if (! isMix())
    {
        broadcastOutput->saveToTree (mixerTree);

        for (const auto& row : routingRows)
            row->saveToTree (mixerTree);
    }
}

void MixerData::LoadFromTree (std::shared_ptr<juce::ValueTree> profile)
{
    LoadFromTree (std::move (profile), true);
}

void MixerData::LoadFromTree (std::shared_ptr<juce::ValueTree> profile, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD

    profileTree = profile != nullptr ? std::move (profile) : std::make_shared<juce::ValueTree> (defaultProfileType);

    // Has to be asked before the next line, which creates the child and would make the answer
    // always true.
    const auto hadMixerTree = profileTree->getChildWithName (mixerTreeType).isValid();
    auto mixerTree = profileTree->getOrCreateChildWithName (mixerTreeType, nullptr);

    // "mixerDeviceType" names only Mix or not-Mix; the model keeps its own kind, so a Studio's
    // or Headset's settings are read and written by their own kind's rules.
    mixerSN = mixerTree[mixerSNKey].toString();
    pldFaderAutoAdded = mixerTree.getProperty (pldFaderAutoAddedKey, false);
    readFaders (mixerTree);

    if (! isMix())
        dropDuplicateKnobs();

    // Older trees numbered the places from 1.
    const auto upgradePlaces = faders.empty()
                            || std::all_of (faders.begin(), faders.end(), [] (const auto& f) { return f->mixerPlaceInOrder > 0; });

    // Places 1, 2, 3 become 0, 1, 2, while a list that holds a 0 is left alone. A list whose place
    // 0 was removed also moves down by one. An empty list has nothing to shift but still causes
    // the save below.
    if (upgradePlaces)
        for (auto& fader : faders)
            --fader->mixerPlaceInOrder;

    // The upgrade is written at once. A stored tree is read before that save, so its own LED
    // colours, listening devices, audience output and routing are kept; a profile that had no
    // mixer yet takes the model's current ones.
    if (upgradePlaces && ! hadMixerTree)
        SaveToTree();

    readSections (mixerTree);

    if (upgradePlaces && hadMixerTree)
        SaveToTree();

    // Comes before the listener is told, so the page already sees the added or renamed fader.
    ensureMasterListeningDeviceFader();

    if (listener != nullptr)
        listener->UpdatedFromProfileTree (this, true);
}

void MixerData::readFaders (const juce::ValueTree& mixerTree)
{
    const auto count = storedCount ((int) mixerTree[mixerCountKey]);

    faders.clear();
    faders.reserve ((size_t) count);

    // What one profile may make is bounded as a whole: the faders share one budget of records.
    int remaining = maxStoredRecords;
    juce::int64 asked = 0;
    for (size_t i = 0; i < (size_t) count; ++i)
    {
        auto fader = makeFader();
        // The return value is what the fader's stored data asks for, which may exceed what is
        // left: with 100 remaining, a wish for 130 leaves 0, not -30. Later faders are still made,
        // with no records to spend. The sum is 64-bit so that large stored counts cannot overflow
        // it.
        const auto wanted = fader->loadFromTree (mixerTree.getChildWithName (faderChildName (i)), hardwareType, remaining);
        asked += wanted;
        remaining = std::max (0, remaining - wanted);
        faders.push_back (std::move (fader));
    }

    if (asked > maxStoredRecords)
        OlvexLog::write ("mixer", "a profile's " + juce::String (count) + " faders ask for " + juce::String (asked)
                                      + " source records in all, more than the " + juce::String (maxStoredRecords)
                                      + " a profile may hold; those beyond are not read");

    syncFaderCount();
}

void MixerData::dropDuplicateKnobs()
{
    // From the back, so the first fader of a knob type is the one kept; plain faders may repeat.
    for (auto i = faders.size(); i-- > 1;)
    {
        // For Mic, Chat, Mic, index 2 finds Mic before it and is erased. Going backwards leaves
        // the indices still to be visited valid; index 0 has nothing before it and is not tested.
        const auto knob = faders[i]->tolvanKnobType;

        if (knob != olvexMixerKnobTypes::NotApplicable
            && std::any_of (faders.begin(), faders.begin() + (std::ptrdiff_t) i, [knob] (const auto& f) { return f->tolvanKnobType == knob; }))
            faders.erase (faders.begin() + (std::ptrdiff_t) i);
    }

    syncFaderCount();
}

void MixerData::readSections (juce::ValueTree& mixerTree)
{
    if (hardwareType == HardwareType::MixScreen)
    {
        // Brings the list to exactly one entry per key, so the indexed writes below stay in range.
        // A colour missing from the tree reads as 0.
        ledColours.resize (numLedColours);

        for (size_t i = 0; i < std::size (ledColourKeys); ++i)
            ledColours[i] = (ArgbColour) (int) mixerTree[ledColourKeys[i]];
    }

    if (isKnobMixer (hardwareType))
        activeFader = mixerTree[activeFaderKey];

    listeningDevice->loadFromTree (mixerTree);

    if (! isMix())
    {
        // The audience output and the rows exist for every kind but the Mix; without this check
        // the Mix would dereference null pointers.
        broadcastOutput->loadFromTree (mixerTree);

        for (const auto& row : routingRows)
            row->loadFromTree (mixerTree);
    }
}
