#pragma once

// The one process-wide owner of everything the application builds on the plug-in's virtual
// devices: the two mixer relays with their proxies, the listening-device relays, the relays into
// mixer inputs and the microphone pages' duplex unit. A mode change, a change of the plug-in's rate,
// an audio-server restart and every device-list change end here, and the hub rebuilds exactly what
// the current mode needs. It also holds the microphone-wrapper and studio-link slots, which do not
// depend on the mode. Main queue only, except the proxies (see MixerProxy).

#include "AUHALRestartableWrapper.h"
#include "IWrapperRelayHub.h"
#include "MacMixerRelay.h"
#include "MacSwitchingRelayWrapper.h"
#include "MixerProxy.h"
#include "OlvexDriverEventManager.h"
#include "OlvexMixListeningDeviceRelaySingleton.h"
#include "RecreatableMacMicRelay.h"
#include "RecreatableMacStudioLinkRelay.h"

#include <array>

#include <memory>
#include <vector>

class OlvexDeviceHub final : public OlvexDriverEventManager, public IWrapperRelayHub
{
public:
    /** A microphone-wrapper slot: the last 'ovwr' value sent for the microphone, the relay's and the
        microphone's UIDs and the relay; free without a relay. */
    struct RecreatableMacMicRelayWithDriverState
    {
        olvex::cf::Owned<CFDictionaryRef> wrapperState;
        olvex::cf::Owned<CFStringRef> relayUID;
        olvex::cf::Owned<CFStringRef> sourceUID;
        std::unique_ptr<RecreatableMacMicRelay> relay;
    };
    /** A studio-link slot: the last 'ovst' value, the Studio's and the relay's UIDs and the relay. */
    struct RecreatableMacStudioLinkRelayWithDriverState
    {
        olvex::cf::Owned<CFDictionaryRef> linkState;
        olvex::cf::Owned<CFStringRef> studioUID;
        olvex::cf::Owned<CFStringRef> relayUID;
        std::unique_ptr<RecreatableMacStudioLinkRelay> relay;
    };
    static constexpr int kMicWrapperSlots = 4;

    /** The hub; the first call that finds it not yet initialised saves the user's output, listens
        to the system object and looks for the control device. */
    static OlvexDeviceHub& getInstance();
    /** The hub the mixer controls, routers and session volumes use: getInstance(), unless a test
        installed a hub of its own (null gives the process-wide one back). Main queue. */
    static OlvexDeviceHub& current();
    static void useForControls (OlvexDeviceHub* hub);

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

    // The wrapper and studio-link slots. The dictionaries and UIDs are borrowed; slots keep their own.
    void OlvexMicWrapperEnable (CFDictionaryRef wrapperState, CFStringRef relayUID, CFStringRef sourceUID) override;
    void OlvexMicWrapperDisable (CFDictionaryRef wrapperState, CFStringRef relayUID) override;
    void OlvexStudioLinkRelayWrapperEnable (CFDictionaryRef linkState, LinkType type, CFStringRef studioUID, CFStringRef relayUID) override;
    void OlvexStudioLinkRelayWrapperDisable (CFDictionaryRef linkState, LinkType type, CFStringRef relayUID) override;
    /** Starts a relay that is not running once every device of its aggregate exists. */
    void createRecreatableMacMicRelayIfPossible (RecreatableMacMicRelay& relay);
    void createRecreatableMacStudioLinkRelayWithDriverStateIfPossible (RecreatableMacStudioLinkRelayWithDriverState& slot);

    static bool isMixScreenFamily (VirtualDeviceMode mode) { return mode == mic || mode == mixScreen || mode == studio; }

private:
    friend struct OlvexDeviceHubTestAccess;

    OlvexDeviceHub();
    /** The first-use steps; false (logged) when the system object cannot be listened to. */
    bool initialize();

    /** Writes 'ovwr' or 'ovst' to the control device. */
    OSStatus writeWrapperState (AudioObjectPropertySelector selector, CFDictionaryRef value);
    /** The slot whose relay has this UID, or null. */
    RecreatableMacMicRelayWithDriverState* micSlotWithRelay (CFStringRef relayUID);
    /** The steps of a wrapper enable after its 'ovwr' write: a free slot takes the values and a relay
        that is not running. */
    void describeMicWrapper (CFDictionaryRef wrapperState, CFStringRef relayUID, CFStringRef sourceUID);
    void rebuildMicWrapperSlots();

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
    std::array<RecreatableMacMicRelayWithDriverState, kMicWrapperSlots> micWrapperSlots;
    std::array<RecreatableMacStudioLinkRelayWithDriverState, 2> studioLinkSlots; // by LinkType
};
