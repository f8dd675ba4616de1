/*
 * Keeps one weak listener slot per hardware family for each of turns, quick presses and long
 * presses, and passes an action to the first live listener in priority order. The constructor
 * fills the slots that the lookup relies on, and removal empties a slot without erasing it. With
 * no live listener an action is dropped, and only a turn tells its caller so.
 */
#include "devices/StudioOutgoingEncoderActionManager.h"

namespace
{
/** Mix Screen first, then Studio, then Mix. Listeners of other families are kept but never
    chosen. */
template <typename Listener>
Listener* firstLiveListener (const std::map<HardwareType, juce::WeakReference<Listener>>& listeners)
{
    // at() throws for a missing key, so these three entries must exist in each map. With Mix
    // Screen empty and Studio and Mix live, Studio is chosen.
    for (auto type : { HardwareType::MixScreen, HardwareType::Studio, HardwareType::Mix })
        if (auto* listener = listeners.at (type).get())
            return listener;
    return nullptr;
}

template <typename Listener>
void createEntries (std::map<HardwareType, juce::WeakReference<Listener>>& listeners)
{
    for (auto type : { HardwareType::Studio, HardwareType::MixScreen, HardwareType::Mix })
        listeners[type] = nullptr;
}
} // namespace

StudioOutgoingEncoderActionManager::StudioOutgoingEncoderActionManager()
{
    createEntries (turnListeners);
    createEntries (quickPressListeners);
    createEntries (longPressListeners);
}

StudioOutgoingEncoderActionManager::~StudioOutgoingEncoderActionManager() = default;

void StudioOutgoingEncoderActionManager::addOutgoingEncoderTurnActionListener (EncoderTurnListener* l, HardwareType type)
{
    // A second listener of the same family replaces the first.
    turnListeners[type] = l;
}

void StudioOutgoingEncoderActionManager::addOutgoingEncoderQuickPressActionListener (EncoderQuickPressListener* l, HardwareType type)
{
    quickPressListeners[type] = l;
}

void StudioOutgoingEncoderActionManager::addOutgoingEncoderLongPressActionListener (EncoderLongPressListener* l, HardwareType type)
{
    longPressListeners[type] = l;
}

void StudioOutgoingEncoderActionManager::removeOutgoingEncoderTurnActionListener (HardwareType type)
{
    // Clears the slot whoever holds it, and keeps the key for the at() lookup.
    turnListeners[type] = nullptr;
}

void StudioOutgoingEncoderActionManager::removeOutgoingEncoderQuickPressActionListener (HardwareType type)
{
    quickPressListeners[type] = nullptr;
}

void StudioOutgoingEncoderActionManager::removeOutgoingEncoderLongPressActionListener (HardwareType type)
{
    longPressListeners[type] = nullptr;
}

bool StudioOutgoingEncoderActionManager::encoderTurnOccurred (float const& steps)
{
    // The result tells whether a listener took the turn, not what it did with it.
    auto* listener = firstLiveListener (turnListeners);
    if (listener != nullptr)
        listener->studioEncoderTurnOccurred (steps);
    return listener != nullptr;
}

void StudioOutgoingEncoderActionManager::studioHPVolumeChangeFromOutsideApp (float const& level)
{
    // Level changes have no slots of their own and go to the listener that would get a turn.
    if (auto* listener = firstLiveListener (turnListeners))
        listener->studioHPVolumeChangeFromOutsideApp (level);
}

void StudioOutgoingEncoderActionManager::studioEncoderQuickPressOccurred (bool const& muted)
{
    if (auto* listener = firstLiveListener (quickPressListeners))
        listener->studioEncoderQuickPressOccurred (muted);
}

void StudioOutgoingEncoderActionManager::studioEncoderLongPressOccurred()
{
    if (auto* listener = firstLiveListener (longPressListeners))
        listener->studioEncoderLongPressOccurred();
}

void StudioOutgoingEncoderActionManager::updateListeningDeviceSlider (float const& level)
{
    if (auto* listener = firstLiveListener (turnListeners))
        listener->updateListeningDeviceSlider (level);
}
