/*
 * Relays device changes to a listener and device questions to a provider, through raw pointers it
 * does not own; once either is null, that direction does nothing.
 */
#include "StudioListeningDeviceInfo.h"

StudioListeningDeviceInfo::StudioListeningDeviceInfo (ICurrentListeningDeviceProvider* provider, Listener* listenerToTell)
    : currentListeningDeviceProvider (provider), listener (listenerToTell)
{
}

void StudioListeningDeviceInfo::activeListeningDeviceChanged (const juce::String&)
{
    if (listener != nullptr)
        listener->listeningDeviceChanged();
}

bool StudioListeningDeviceInfo::getActivePersonalListeningDevice (juce::String& internalName) const
{
    // On false, internalName keeps whatever the caller had in it.
    if (currentListeningDeviceProvider == nullptr)
        return false;
    internalName = currentListeningDeviceProvider->getActivePersonalListeningDevice();
    return true;
}
