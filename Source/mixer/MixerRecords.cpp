/*
 * Moves the mixer records between memory and their profile tree. Each record type supplies a table
 * of keys and members that its save and load walk; the fader, listening-device and monitor loads
 * then convert percent values of older trees. A fader is handed its own child tree, while the
 * other records find or create theirs by name under the mixer tree. The device kind decides
 * whether a fader stores sources, routed devices or neither, so its save and load must be given
 * the same kind. No save or load here calls a record's listener.
 */
#include "mixer/MixerRecords.h"

#include <algorithm>
#include <cmath>

using namespace olvex::mixer;

namespace
{
const juce::Identifier listeningDeviceTreeType ("listeningDeviceTree");
const juce::Identifier broadcastOutputTreeType ("broadcastOutputTree");
const juce::Identifier routedDeviceCountKey ("mixScreenRoutedDeviceCount");
// Single-device form of older trees: loadFromTree reads it when no positive device count is
// stored, and saveToTree does not write it.
const juce::Identifier olderRoutedMicKey ("mixScreenRoutedMic");
const juce::String routedDeviceKeyPrefix ("mixScreenRoutedDevice");
const juce::String sourceChildPrefix ("mixerAudioSource");

/** Older trees stored percent levels; a level is brought into 0..1, a non-number becomes 0. */
float upgradedLevel (float level)
{
    // Tested first because NaN fails every comparison and would pass through the clamp unchanged.
    // Infinity becomes 0 here too, not 1.
    if (! std::isfinite (level))
        return 0.0f;

    // 75 becomes 0.75, and 250 becomes 2.5, which the clamp cuts to 1. Exactly 1 counts as full
    // level, not as one percent.
    if (level > 1.0f)
        level /= 100.0f;

    return std::clamp (level, 0.0f, 1.0f);
}

/** A volume above 1 is a percent value of an older tree. */
float fromPercentIfAboveOne (float volume)
{
    // 80 becomes 0.8, while exactly 1 is already full volume and stays.
    return volume > 1.0f ? volume / 100.0f : volume;
}
} // namespace

//==============================================================================
bool olvex::mixer::isKnobMixer (HardwareType type) noexcept
{
    switch (type)
    {
        case HardwareType::Mic:
        case HardwareType::MixScreen:
        case HardwareType::Studio:
        case HardwareType::Headset:
        case HardwareType::Dongle:
            return true;
        case HardwareType::Mix:
        case HardwareType::None:
            break;
    }
    return false;
}

//==============================================================================
std::span<const sourceData::Field> sourceData::fields()
{
    static const Field table[] = {
        { "sourceType",         &sourceData::sourceType },
        { "sourceName",         &sourceData::sourceName },
        { "sourcePlaceInOrder", &sourceData::sourcePlaceInOrder },
    };
    return table;
}

//==============================================================================
std::span<const faderData::Field> faderData::fields()
{
    // An entry without a third value loads as 0, false or empty when its key is missing, whatever
    // the member's initialiser says: a missing mixerHPLevel loads as 0, not 0.5. Give a new entry
    // an absent value if older trees should load something else.
    static const Field table[] = {
        { "mixerName",            &faderData::mixerName },
        { "mixerLockStatus",      &faderData::mixerLockStatus },
        { "mixerFadersLinked",    &faderData::mixerFadersLinked },
        { "mixerHPLevel",         &faderData::mixerHPLevel },
        { "mixerBroadcastLevel",  &faderData::mixerBroadcastLevel },
        { "mixerHPMute",          &faderData::mixerHPMute },
        { "mixerBroadcastMute",   &faderData::mixerBroadcastMute },
        { "mixerChatMute",        &faderData::mixerChatMute },
        { "mixerVodTrackMute",    &faderData::mixerVodTrackMute,  false },
        { "mixerVodTrack2Mute",   &faderData::mixerVodTrack2Mute, false },
        { "mixerVodTrack3Mute",   &faderData::mixerVodTrack3Mute, false },
        { "mixerPlaceInOrder",    &faderData::mixerPlaceInOrder },
        { "mixerSourceCount",     &faderData::mixerSourceCount },
        { "faderColourBarColour", &faderData::faderColourBarColour },
        { "tolvanKnobType",       &faderData::tolvanKnobType },
        { "knobMuteMode",         &faderData::knobMuteMode, (int) MuteModes::MuteToAll },
        { "muteMode",             &faderData::muteMode },
        { "mixerVolumeRatio",     &faderData::mixerVolumeRatio, 1.0 },
        { "knobMuteState",        &faderData::knobMuteState,      false },
        { "buttonMuteState",      &faderData::buttonMuteState,    false },
        { "firstTimeFaderLoad",   &faderData::firstTimeFaderLoad, false },
    };
    return table;
}

// Not const, because the source count is refreshed from the list before the table is written; the
// stored count then matches the children saved below.
void faderData::saveToTree (juce::ValueTree& child, HardwareType type)
{
    mixerSourceCount = (int) sources.size();
    writeFields (child, *this, fields());

    if (type == HardwareType::Mix)
    {
        for (size_t k = 0; k < sources.size(); ++k)
        {
            auto sourceChild = child.getOrCreateChildWithName (sourceChildPrefix + juce::String (k), nullptr);
            writeFields (sourceChild, *sources[k], sourceData::fields());
        }
    }
    else if (isKnobMixer (type))
    {
        // The count marks where the list ends. After shrinking from three devices to one, the
        // properties numbered 1 and 2 are still in the tree, but a load stops after number 0.
        child.setProperty (routedDeviceCountKey, routedDevices.size(), nullptr);

        for (int k = 0; k < routedDevices.size(); ++k)
            child.setProperty (routedDeviceKeyPrefix + juce::String (k), routedDevices[k], nullptr);
    }
}

// The order matters: the table is read first because the Mix branch takes its count from it, and
// the levels are converted before the ratio that may be derived from them. The result is limited
// to 0..1024 but not by recordLimit, so it can exceed the number of records made; for a kind that
// stores neither list it is 0.
int faderData::loadFromTree (const juce::ValueTree& child, HardwareType type, int recordLimit)
{
    readFields (child, *this, fields());

    // Loading into a fader already in use replaces its lists instead of appending to them.
    sources.clear();
    routedDevices.clear();
    int asked = 0;

    if (type == HardwareType::Mix)
    {
        asked = storedCount (mixerSourceCount);
        // A stored count of 2000 is asked as 1024, and a recordLimit of 300 then makes 300
        // sources. A negative limit makes none.
        const auto count = std::min (asked, std::max (recordLimit, 0));

        for (int k = 0; k < count; ++k)
        {
            auto source = std::make_shared<sourceData>();
            // A missing child gives an invalid tree, which reads as absent keys, so a source is
            // still added and later ones keep their positions.
            readFields (child.getChildWithName (sourceChildPrefix + juce::String (k)), *source, sourceData::fields());
            sources.push_back (std::move (source));
        }
    }
    else if (isKnobMixer (type))
    {
        asked = storedCount ((int) child[routedDeviceCountKey]);
        // The test is on asked, not on count: with three devices stored and a limit of 0 the list
        // stays empty instead of falling back to the older key.
        if (const auto count = std::min (asked, std::max (recordLimit, 0)); asked > 0)
        {
            // Repeated names collapse into one entry, so the list can end up shorter than count.
            for (int k = 0; k < count; ++k)
                routedDevices.addIfNotAlreadyThere (child[juce::Identifier (routedDeviceKeyPrefix + juce::String (k))].toString());
        }
        else if (const auto older = child[olderRoutedMicKey].toString(); older.isNotEmpty())
        {
            routedDevices.add (older);
        }
    }

    // The value read from the tree may exceed the sources actually made, because of the cap or the
    // limit.
    mixerSourceCount = (int) sources.size();

    mixerHPLevel = upgradedLevel (mixerHPLevel);
    mixerBroadcastLevel = upgradedLevel (mixerBroadcastLevel);

    // Levels stored as 80 and 40 are 0.8 and 0.4 by now and give a ratio of 2. The 0.01 floors
    // prevent a division by zero and, as levels end at 1, keep the result within 0.01..100. A
    // missing key does not come here, since the table reads it as 1.
    if (! std::isfinite (mixerVolumeRatio) || mixerVolumeRatio <= 0.0f)
        mixerVolumeRatio = std::max (mixerHPLevel, 0.01f) / std::max (mixerBroadcastLevel, 0.01f);
    else
        mixerVolumeRatio = std::clamp (mixerVolumeRatio, 0.01f, 100.0f);

    return asked;
}

//==============================================================================
std::span<const listeningDeviceData::Field> listeningDeviceData::fields()
{
    // These keys are the stored format, including the differing "vol" and "Vol"; with a changed
    // spelling, existing values would read as absent.
    static const Field table[] = {
        { "topListeningDevice",         &listeningDeviceData::topListeningDevice },
        { "bottomListeningDevice",      &listeningDeviceData::bottomListeningDevice },
        { "topListeningDeviceSelected", &listeningDeviceData::topListeningDeviceSelected },
        { "topListeningDevicevol",      &listeningDeviceData::topListeningDevicevol },
        { "bottomListeningDeviceVol",   &listeningDeviceData::bottomListeningDeviceVol },
        { "autoSetPldDevice",           &listeningDeviceData::autoSetPldDevice },
    };
    return table;
}

void listeningDeviceData::saveToTree (juce::ValueTree& mixerTree) const
{
    auto child = mixerTree.getOrCreateChildWithName (listeningDeviceTreeType, nullptr);
    writeFields (child, *this, fields());
}

// The tree is not const because a missing child is created. Such an empty child sets the stored
// fields to 0, false or empty text, replacing their initialisers.
void listeningDeviceData::loadFromTree (juce::ValueTree& mixerTree)
{
    readFields (mixerTree.getOrCreateChildWithName (listeningDeviceTreeType, nullptr), *this, fields());

    // Unequal, so the listening-device panel applies the loaded selection.
    lastTopListeningDeviceSelected = ! topListeningDeviceSelected;
    topListeningDevicevol = fromPercentIfAboveOne (topListeningDevicevol);
    bottomListeningDeviceVol = fromPercentIfAboveOne (bottomListeningDeviceVol);
}

//==============================================================================
std::span<const broadcastMixOutputData::Field> broadcastMixOutputData::fields()
{
    static const Field table[] = {
        { "broadcastOutputDeviceVolume", &broadcastMixOutputData::broadcastOutputDeviceVolume },
        { "broadcastMixVolume",          &broadcastMixOutputData::broadcastMixVolume },
        { "broadcastOutputDeviceName",   &broadcastMixOutputData::broadcastOutputDeviceName },
    };
    return table;
}

void broadcastMixOutputData::saveToTree (juce::ValueTree& mixerTree) const
{
    auto child = mixerTree.getOrCreateChildWithName (broadcastOutputTreeType, nullptr);
    writeFields (child, *this, fields());
}

void broadcastMixOutputData::loadFromTree (juce::ValueTree& mixerTree)
{
    readFields (mixerTree.getOrCreateChildWithName (broadcastOutputTreeType, nullptr), *this, fields());
    broadcastOutputDeviceVolume = fromPercentIfAboveOne (broadcastOutputDeviceVolume);
    broadcastMixVolume = fromPercentIfAboveOne (broadcastMixVolume);
}

//==============================================================================
routingTableRowData::routingTableRowData (mixerRecordingDevice output, Listener* owner)
    : row (output), listener (owner)
{
    // Picks the bool members out of the table; chatMicRoutedTo is a string, gives a null pointer
    // and is skipped. A flag missing from the table would keep its plain initialiser instead of
    // the route for this output.
    for (const auto& field : fields())
        if (const auto* flag = std::get_if<bool routingTableRowData::*> (&field.member))
            this->**flag = initialRoute (row, *flag);
}

std::span<const routingTableRowData::Field> routingTableRowData::fields()
{
    static const Field table[] = {
        { "routeOlvexMic1",     &routingTableRowData::routeOlvexMic1 },
        { "routeMic",           &routingTableRowData::routeMic },
        { "routeMusic",         &routingTableRowData::routeMusic },
        { "routeChat",          &routingTableRowData::routeChat },
        { "routeGame",          &routingTableRowData::routeGame },
        { "routeBrowser",       &routingTableRowData::routeBrowser },
        { "routeSystem",        &routingTableRowData::routeSystem },
        { "routeAux1",          &routingTableRowData::routeAux1 },
        { "routeAux2",          &routingTableRowData::routeAux2 },
        { "studioLinkChannel1", &routingTableRowData::studioLinkChannel1 },
        { "studioLinkChannel2", &routingTableRowData::studioLinkChannel2 },
        { "studioLinkChannel3", &routingTableRowData::studioLinkChannel3 },
        { "studioLinkChannel4", &routingTableRowData::studioLinkChannel4 },
        { "chatMicRoutedTo",    &routingTableRowData::chatMicRoutedTo },
    };
    return table;
}

bool routingTableRowData::initialRoute (mixerRecordingDevice output, bool routingTableRowData::* flag)
{
    using enum mixerRecordingDevice;

    // The personal mix leaves out the microphones; the chat mix and the VOD tracks leave out
    // the music; the chat mix carries nothing but the microphones.
    if (flag == &routingTableRowData::routeOlvexMic1 || flag == &routingTableRowData::routeMic)
        return output != PersonalMix;

    if (flag == &routingTableRowData::routeMusic)
        return output != ChatMix && output != VodTrack && output != VodTrack2 && output != VodTrack3;

    // Decides every flag except the two microphones and music: routeGame starts off in ChatMix and
    // on in VodTrack.
    return output != ChatMix;
}

// Each output needs its own name, or rows would overwrite each other's child. The names are part
// of the stored format, so renaming one leaves the routes saved under it unread.
juce::String routingTableRowData::getTreeName (mixerRecordingDevice output)
{
    switch (output)
    {
        case mixerRecordingDevice::PersonalMix: return "routingTableTreePersonalMix";
        case mixerRecordingDevice::AudienceMix: return "routingTableTreeAudienceMix";
        case mixerRecordingDevice::ChatMix:     return "routingTableTreeChatMix";
        case mixerRecordingDevice::VodTrack:    return "routingTableTreeVODMix";
        case mixerRecordingDevice::VodTrack2:   return "routingTableTreeVODMix2";
        case mixerRecordingDevice::VodTrack3:   return "routingTableTreeVODMix3";
        case mixerRecordingDevice::None:        break;
    }
    return "treeProblem";
}

void routingTableRowData::saveToTree (juce::ValueTree& mixerTree) const
{
    auto child = mixerTree.getOrCreateChildWithName (getTreeName (row), nullptr);
    writeFields (child, *this, fields());
}

// Rebuilding the row resets the flags and chatMicRoutedTo, while the output and the listener are
// passed through and survive.
void routingTableRowData::loadFromTree (juce::ValueTree& mixerTree)
{
    // An absent key reads as the row's initial value.
    *this = routingTableRowData (row, listener);
    // readFields would turn a missing flag into false and mute that input; here an AudienceMix row
    // without a stored routeAux2 keeps it on.
    readPresentFields (mixerTree.getOrCreateChildWithName (getTreeName (row), nullptr), *this, fields());
}
