/*
 * Compares the link devices present now with those of the previous scan and turns each difference
 * into a log line and, for a QUAD device, a relay call. A scan collects the matching devices in
 * current, looks for entries missing from known, then for known entries missing from current, and
 * ends by making current the new known. The two sets have no lock, so scans must stay on the
 * message thread.
 */
#include "MacAudioDeviceLister.h"
#include "CoreAudioUtilities.h"
#include "OlvexDeviceUIDs.h"
#include "OlvexUsbAudioDeviceMatching.h"
#include "WrapperStateDictionaries.h"

#include <os/log.h>

namespace
{
constexpr auto secondPort = MacAudioDeviceDiscovery::USB2;

const char* modeName (const MacAudioDeviceLister::StudioUsb2& entry)
{
    return entry.quad != 0 ? "QUAD" : "MONO";
}
} // namespace

MacAudioDeviceLister& MacAudioDeviceLister::getInstance()
{
    static MacAudioDeviceLister instance;
    return instance;
}

void MacAudioDeviceLister::scanForStudioLinkUSB2Devices (IWrapperRelayHub& hub)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<AudioObjectID> devices;
    // Leaving here keeps known as it was; going on with an empty list would report each known
    // device as disconnected.
    if (MacAudioDeviceDiscovery::getDevices (devices) != kAudioHardwareNoError)
        return;

    using namespace OlvexUsbAudioDeviceMatching;
    static const auto quadModel = makerModelUID ("OLVEX Studio Link", ProductId::studioLinkQuad);
    static const auto monoModel = makerModelUID ("OLVEX Studio Link", ProductId::studioLinkMono);
    current.clear();
    for (auto device : devices)
    {
        const auto model = getAudioObjectStringProperty (device, kAudioDevicePropertyModelUID);
        if (model == quadModel || model == monoModel)
            current.insert ({ getAudioObjectStringProperty (device, kAudioDevicePropertyDeviceUID), model == quadModel ? 1 : 0 });
    }

    for (auto& came : current)
    {
        // Entries compare by UID and quad together, so a UID that changes from MONO to QUAD counts
        // as one arrival and one departure.
        if (known.count (came) != 0)
            continue;
        os_log (OS_LOG_DEFAULT, "Connected %{public}s in %s", came.uid.c_str(), modeName (came));
        if (came.quad == 0)
            continue;
        const auto relayUID = studioLinkRelayUID (secondPort, usbSerialNumberFromCoreAudioUID (came.uid));
        auto state = createStudioLinkWrapperStateDictionary (4, kSecondPortLinkSetCode, "OLVEX Studio", secondPort);
        hub.OlvexStudioLinkRelayWrapperEnable (state.get(), secondPort, olvex::cf::makeString (came.uid).get(),
                                               olvex::cf::makeString (relayUID).get());
    }
    for (auto& went : known)
    {
        if (current.count (went) != 0)
            continue;
        os_log (OS_LOG_DEFAULT, "Disconnected %{public}s in %s", went.uid.c_str(), modeName (went));
        if (went.quad == 0)
            continue;
        // The relay UID is rebuilt from the remembered device UID, which gives the same string as
        // on arrival although the device itself is gone.
        const auto relayUID = studioLinkRelayUID (secondPort, usbSerialNumberFromCoreAudioUID (went.uid));
        auto state = createStudioLinkWrapperStateDictionary (0, kSecondPortLinkSetCode, std::nullopt, secondPort);
        hub.OlvexStudioLinkRelayWrapperDisable (state.get(), secondPort, olvex::cf::makeString (relayUID).get());
    }
    known = std::move (current);
    current.clear();
}
