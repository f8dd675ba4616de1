#pragma once

#include "IDefaultDeviceSetter.h"
#include "IListeningDeviceRelay.h"

/** Sets where the Mix plays its personal mix: the device hub's Mix listening-device relay. It does
    not change the system's default output. Message thread only. */
class MacDefaultDeviceSetter : public IDefaultDeviceSetter
{
public:
    explicit MacDefaultDeviceSetter (IListeningDeviceRelay& mixListeningRelay);

    /** False, and the relay left alone, for a name no device scan has entered. */
    bool setDefaultOutputDevice (const juce::String& displayName) override;

private:
    IListeningDeviceRelay& mixListeningRelay;
};
