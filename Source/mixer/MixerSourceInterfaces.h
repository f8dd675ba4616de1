#pragma once
// What the source panel and the source rows tell the mixer pages: fader assignments of sources,
// which sources are present, and renames. Every operation does nothing by default.
#include <JuceHeader.h>

#include <vector>

/** The Mix page and the source panel: a source went onto a fader (index from 0) or came off (-1). */
class IAudioSourceAssignmentNotification
{
public:
    virtual ~IAudioSourceAssignmentNotification() = default;
    virtual void updateSourceFaderAssignment (const juce::String& sourceName, int faderIndex, const juce::Colour& colour) {}
    /** Drops every assignment the implementer shows. */
    virtual void clearSourceFaderAssignments() {}
};

/** The Mix page: the names of the sources present in the recording, playback and application lists. */
class IMixerAudioSourceListUpdate
{
public:
    virtual ~IMixerAudioSourceListUpdate() = default;
    virtual void updateMixerSourceConnectivity (const std::vector<juce::String>& sourceNames) {}
};

/** Who is told of a rename. */
enum class AudioSourceNameChangeDestination : int
{
    MixerPages = 0,
    AssignmentPages = 1
};

/** The mixing container, which passes a rename on to the pages of the destination. */
class IAudioSourceDisplayNameChangeListener
{
public:
    virtual ~IAudioSourceDisplayNameChangeListener() = default;
    virtual void sourceDisplayNameChanged (const juce::String& internalName, AudioSourceNameChangeDestination destination) {}
};
