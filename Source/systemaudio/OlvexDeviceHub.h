#pragma once

// The one process-wide owner of everything the application builds on the plug-in's virtual
// devices: the two mixer relays with their proxies, the listening-device relays, the relays into
// mixer inputs and the microphone pages' duplex unit. A mode change, a change of the plug-in's rate,
// an audio-server restart and every device-list change end here, and the hub rebuilds exactly what
// the current mode needs. Main queue only, except the proxies (see MixerProxy).

#include "AUHALRestartableWrapper.h"
#include "MacMixerRelay.h"
#include "MacSwitchingRelayWrapper.h"
#include "MixerProxy.h"
#include "OlvexDriverEventManager.h"
#include "OlvexMixListeningDeviceRelaySingleton.h"
#include "RecreatableMacMicRelay.h"

#include <memory>
#include <vector>

class OlvexDeviceHub final : public OlvexDriverEventManager
{
public:
    /** The hub; the first call that finds it not yet initialised saves the user's output, listens
        to the system object and looks for the control device. */
    static OlvexDeviceHub& getInstance();

    /** Tears the old mode's objects down, sends the mode and builds the objects of the mode then
        current. 0, or the failed write's status (the previous mode stays, its objects rebuilt). */
    int setVirtualDeviceMode (VirtualDeviceMode mode) override;
    void recreateAudioObjects() override;
    void deviceListChanged() override;
    ~OlvexDeviceHub() override;

    void destroyDownCurrentModeObjects();
    /** Builds the mixer relay on the mixer device and attaches it to the proxy. The transform
        argument is not used: every relay carries the fourth-power law. */
    void recreateMixMixerRelay (std::unique_ptr<MacMixerRelay>& slot, MixerProxy& proxy, const char* mixerDeviceUID,
                                MacMixerRelay::CrossoverVolumeTransform transform = MacMixerRelay::CrossoverVolumeTransform::fourthPower);
    void destroyMixMixerRelay (std::unique_ptr<MacMixerRelay>& slot, MixerProxy& proxy);

    // What other parts reach directly: the mixer controls and meters the proxies, the routers the
    // Mix Screen relays, the listening-device page the Mix relay, the microphone pages the duplex unit.
    AUHALRestartableWrapper& getDuplexUnit() { return duplexUnit; }
    MixerProxy& getMixScreenProxy() { return mixScreenProxy; }
    MixerProxy& getMixProxy() { return mixProxy; }
    MacSwitchingRelayWrapper& getMixScreenListeningRelay() { return mixScreenListeningRelay; }
    std::unique_ptr<OlvexMixListeningDeviceRelaySingleton>& getChatMicListeningRelay() { return chatMicListeningRelay; }
    std::unique_ptr<OlvexMixListeningDeviceRelaySingleton>& getAudienceMixListeningRelay() { return audienceMixListeningRelay; }
    std::vector<std::unique_ptr<RecreatableMacMicRelay>>& getMixerInputRelays() { return mixerInputRelays; }
    OlvexMixListeningDeviceRelaySingleton& getMixListeningRelay() { return mixListeningRelay; }

    static bool isMixScreenFamily (VirtualDeviceMode mode) { return mode == mic || mode == mixScreen || mode == studio; }

private:
    friend struct OlvexDeviceHubTestAccess;

    OlvexDeviceHub();
    /** The first-use steps; false (logged) when the system object cannot be listened to. */
    bool initialize();

    AUHALRestartableWrapper duplexUnit;
    MixerProxy mixScreenProxy { 12, 6 };
    std::unique_ptr<MacMixerRelay> mixScreenMixerRelay;
    MacSwitchingRelayWrapper mixScreenListeningRelay;
    std::unique_ptr<OlvexMixListeningDeviceRelaySingleton> chatMicListeningRelay;
    std::unique_ptr<OlvexMixListeningDeviceRelaySingleton> audienceMixListeningRelay;
    std::vector<std::unique_ptr<RecreatableMacMicRelay>> mixerInputRelays;
    MixerProxy mixProxy { 5, 1 };
    std::unique_ptr<MacMixerRelay> mixMixerRelay;
    OlvexMixListeningDeviceRelaySingleton mixListeningRelay { OlvexMixListeningDeviceRelaySingleton::mixPersonalMix };
};
