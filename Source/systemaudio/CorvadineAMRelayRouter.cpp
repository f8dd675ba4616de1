/*
 * Fills and empties the hub's single audience-mix relay slot, which instances of this router
 * therefore share.
 */
#include "CorvadineAMRelayRouter.h"

#include "MacAudioDeviceManager.h"
#include "OlvexDeviceHub.h"

#include <os/log.h>

juce::String CorvadineAMRelayRouter::startRoutingOutputMixToListeningDevice (mixerRecordingDevice, juce::String deviceName)
{
    std::string uid;
    if (! deviceNameToStdDeviceUID (deviceName, uid))
        return {};
    auto& audienceMix = OlvexDeviceHub::current().getAudienceMixListeningRelay();
    // A relay that is already running keeps its listening device, and the requested name is still
    // returned. Moving to another device takes stopRoutingAudio first, then a new start.
    if (audienceMix != nullptr)
    {
        os_log (OS_LOG_DEFAULT, "already routing audience mix, stop first");
        return deviceName;
    }
    audienceMix = std::make_unique<OlvexMixListeningDeviceRelaySingleton> (OlvexMixListeningDeviceRelaySingleton::mixScreenAudienceMix);
    audienceMix->switchListeningDevice (uid);
    return deviceName;
}

void CorvadineAMRelayRouter::stopRoutingAudio()
{
    auto& audienceMix = OlvexDeviceHub::current().getAudienceMixListeningRelay();
    if (audienceMix == nullptr)
        return;
    audienceMix->destroy();
    audienceMix.reset();
}
