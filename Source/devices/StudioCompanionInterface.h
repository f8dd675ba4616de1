#pragma once

/** How the companion's callbacks hand a payload to the companion device. */
class StudioCompanionInterface
{
public:
    virtual ~StudioCompanionInterface() = default;

    /** Sends at most 508 bytes to the primary computer through the Studio's relay. */
    virtual void sendPassthrough (unsigned char* data, unsigned length) = 0;
};
