#pragma once

#include <string>

/** A relay that plays one of the plug-in's mixes on the listening device the user chose (the Mix's
    personal mix, for the default output setter). Main thread only. */
class IListeningDeviceRelay
{
public:
    virtual ~IListeningDeviceRelay() = default;
    /** Chooses the output device by its Core Audio UID. */
    virtual void switchListeningDevice (const std::string& deviceUID) {}
};
