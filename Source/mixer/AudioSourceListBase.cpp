/*
 * Keeps lists of audio sources in step with the system. updateList takes names from the first
 * facade, or one fixed name, and hands them to publish, which adds and removes items by name and
 * tells the listener when something changed.
 */
#include "AudioSourceListBase.h"

#include <algorithm>

AudioSourceListBase::AudioSourceListBase (Facades facades, AudioSourceType type, Listener* toTell)
    : controls (std::move (facades)), sourceType (type), listener (toTell)
{
}

// With items A and B and names B and C, C is added, A is removed and B keeps its object, so its
// fader assignment survives. An empty names list removes every item.
bool AudioSourceListBase::updateSourceListItems (const std::vector<juce::String>& names)
{
    bool changed = false;
    for (const auto& name : names)
    {
        // Checked against items as they grow, so a name given twice is added once.
        const bool known = std::any_of (items.begin(), items.end(), [&] (const auto& item) { return item->name == name; });
        if (known)
            continue;
        auto item = std::make_shared<AudioSourceListItem>();
        item->name = name;
        item->sourceType = sourceType;
        items.push_back (std::move (item));
        changed = true;
    }

    // Collected first, since erasing inside a loop over items would invalidate its iterators.
    std::vector<juce::String> gone;
    for (const auto& item : items)
        if (std::find (names.begin(), names.end(), item->name) == names.end())
            gone.push_back (item->name);

    for (const auto& name : gone)
    {
        auto it = std::find_if (items.begin(), items.end(), [&] (const auto& item) { return item->name == name; });
        if (it != items.end())
            items.erase (it);
        changed = true;
    }
    return changed;
}

void AudioSourceListBase::getSourceItemNames (std::vector<juce::String>& out) const
{
    // Appends; out keeps what it already held.
    for (const auto& item : items)
        out.push_back (item->name);
}

void AudioSourceListBase::removeWindowsAudioControl (const std::shared_ptr<SystemAudioControl>& facade)
{
    // Compared by pointer. When the front facade goes, the next one answers later updates.
    auto it = std::find (controls.begin(), controls.end(), facade);
    if (it != controls.end())
        controls.erase (it);
}

void AudioSourceListBase::publish (const std::vector<juce::String>& names)
{
    // The update stands first in the condition, so items change even without a listener.
    if (updateSourceListItems (names) && listener != nullptr)
        listener->SourceListChanged (this);
}

//==============================================================================
InputDeviceSourceList::InputDeviceSourceList (Facades facades, Listener* listener)
    : AudioSourceListBase (std::move (facades), AudioSourceType::InputDevice, listener)
{
}

void InputDeviceSourceList::updateList()
{
    // A facade without discovery gives no names, which empties the list; having no facade at all
    // leaves the list untouched.
    updateFromFirstFacade ([] (SystemAudioControl& facade) {
        return facade.audioDeviceDiscovery != nullptr ? facade.audioDeviceDiscovery->getListOfCaptureDevices() : std::vector<juce::String> {};
    });
}

OutputDeviceSourceList::OutputDeviceSourceList (Facades facades, Listener* listener)
    : AudioSourceListBase (std::move (facades), AudioSourceType::OutputDevice, listener)
{
}

void OutputDeviceSourceList::updateList()
{
    updateFromFirstFacade ([] (SystemAudioControl& facade) {
        return facade.audioDeviceDiscovery != nullptr ? facade.audioDeviceDiscovery->getListOfRenderDevices() : std::vector<juce::String> {};
    });
}

ApplicationSourceList::ApplicationSourceList (Facades facades, Listener* listener)
    : AudioSourceListBase (std::move (facades), AudioSourceType::Application, listener)
{
}

void ApplicationSourceList::updateList()
{
    updateFromFirstFacade ([] (SystemAudioControl& facade) {
        return facade.audioSessionDiscovery != nullptr ? facade.audioSessionDiscovery->getSessions() : std::vector<juce::String> {};
    });
}

OtherSourcesList::OtherSourcesList (Facades facades, Listener* listener)
    : AudioSourceListBase (std::move (facades), AudioSourceType::Other, listener)
{
}

void OtherSourcesList::updateList()
{
    // The first call adds the item; a repeat finds it and tells nobody.
    publish ({ listeningDeviceName });
}
