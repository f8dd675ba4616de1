/*
 * Turns a display name into a device UID and hands it to the listening-device relay; a name that
 * gives no UID changes nothing and returns false.
 */
#include "MacDefaultDeviceSetter.h"
#include "MacAudioDeviceManager.h"

#include <cstdio>

MacDefaultDeviceSetter::MacDefaultDeviceSetter (IListeningDeviceRelay& relay) : mixListeningRelay (relay) {}

bool MacDefaultDeviceSetter::setDefaultOutputDevice (const juce::String& displayName)
{
    std::printf ("MacDefaultDeviceSetter::setDefaultOutputDevice:(%p) %s\n", (void*) this, displayName.toRawUTF8());
    std::string uid;
    if (! deviceNameToStdDeviceUID (displayName, uid))
        return false;
    mixListeningRelay.switchListeningDevice (uid);
    return true;
}
