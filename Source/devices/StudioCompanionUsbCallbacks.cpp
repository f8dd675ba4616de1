/*
 * Each tick encodes the payload for the primary computer and hands it to the device; without a
 * device the encoding still runs and its result is dropped.
 */
#include "devices/StudioCompanionUsbCallbacks.h"

#include <array>

StudioCompanionUsbCallbacks::StudioCompanionUsbCallbacks (StudioCompanionInterface* d, std::shared_ptr<IStudioCompanionAudio> audio)
    : device (d), communication (std::move (audio))
{
}

void StudioCompanionUsbCallbacks::timerCallback()
{
    std::array<unsigned char, 520> buffer {};
    const auto length = communication.encodeToPrimaryPassthough (buffer.data());
    if (device != nullptr)
        device->sendPassthrough (buffer.data(), length);
}
