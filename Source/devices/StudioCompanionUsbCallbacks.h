#pragma once

#include "devices/OlvexStudioCompanionUsbCommunication.h"
#include "devices/StudioCompanionInterface.h"

#include <memory>

/** The second computer's half of the link's every-500-ms exchange: encodes this computer's
    playing applications and hands the payload to the companion device. The companion calls
    timerCallback on the message thread once per link loop. */
class StudioCompanionUsbCallbacks
{
public:
    StudioCompanionUsbCallbacks (StudioCompanionInterface* device, std::shared_ptr<IStudioCompanionAudio> audio);

    /** Encodes into a zeroed 520-byte buffer and sends the encoded length. */
    void timerCallback();

    OlvexStudioCompanionUsbCommunication& getCommunication() { return communication; }

private:
    StudioCompanionInterface* device;
    OlvexStudioCompanionUsbCommunication communication;

    JUCE_DECLARE_NON_COPYABLE (StudioCompanionUsbCallbacks)
};
