// The control device: hidden, without streams, the one device through which the companion
// application steers the plug-in, by seven custom properties (OlvexMixScreenProtocol.h). It owns
// what the whole plug-in shares: the one clock of every device, the seventeen knob rings, the
// registry of client processes, the per-mode routes, the output activity, and the registries of
// wrapper and studio-link devices.
#pragma once

#include "ClientKnobOverrides.h"
#include "ClientOutputActivity.h"
#include "StereoFloatBuffer.h"
#include "StudioLinkState.h"
#include "ZeroTimeStampClock.h"

#include <OlvexMixScreenProtocol.h>
#include <aspl/Plugin.hpp>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace olvex::mixscreen
{
class KnobRingWriters;
class KnobRoutingOutputHandler;
} // namespace olvex::mixscreen

namespace aspl
{

class ControlDevice : public Device, public ControlRequestHandler
{
public:
    /** The plug-in's own numbering; only the names cross to the application. */
    enum class MixerMode : UInt32
    {
        off = 0,
        mic = 1,
        mix = 2,
        mixScreen = 3,
        studio = 4,
        studioUSB2 = 5
    };

    using KnobRoutes = DoubleBuffer<olvex::mixscreen::ClientKnobOverrides>;

    /** Starts the shared clock (its anchor is the host time of now) and registers the properties. */
    ControlDevice (std::shared_ptr<const Context> context, std::shared_ptr<Plugin> plugin, const DeviceParameters& params);

    // ---- Clients of the control device ---------------------------------------------------------
    std::shared_ptr<Client> OnAddClient (const ClientInfo& clientInfo) override;
    /** The companion application leaving hides every device of the plug-in; the mode is kept. */
    void OnRemoveClient (std::shared_ptr<Client> client) override;

    // ---- Shared state --------------------------------------------------------------------------
    std::shared_ptr<const olvex::mixscreen::ZeroTimeStampClock> GetZeroTimeStampClock() const { return clock_; }

    /** The ring of a knob (0..16); null for any other value, which no caller should pass. */
    olvex::mixscreen::StereoFloatBuffer* getBuffer (olvexMixerKnobTypes knob);
    /** The same ring, held with the control device that owns it. */
    std::shared_ptr<olvex::mixscreen::StereoFloatBuffer> getSharedBuffer (olvexMixerKnobTypes knob);

    MixerMode GetCurrentMixerMode() const { return mixerMode_.load(); }
    /** The routes of a mode; null for off. */
    KnobRoutes* getMixerModeOverrides (MixerMode mode);

    // ---- The custom properties -----------------------------------------------------------------
    CFStringRef GetMixerMode() const;
    void SetMixerMode (CFStringRef mode);
    CFStringRef GetAggregateSampleRate() const;
    CFPropertyListRef GetKnobClients();
    CFPropertyListRef GetKnobRoutes() const { return nullptr; }
    void SetKnobRoutes (CFPropertyListRef routes);
    CFPropertyListRef GetBundleIDAliases() const { return nullptr; }
    void SetBundleIDAliases (CFPropertyListRef aliases);
    CFPropertyListRef GetOlvexMicAndStudioWrapperState() const { return nullptr; }
    void SetOlvexMicAndStudioWrapperState (CFPropertyListRef state);
    CFPropertyListRef GetOlvexStudioLinkWrapperState() const { return nullptr; }
    void SetOlvexStudioLinkWrapperState (CFPropertyListRef state);

    // ---- Per-client knob routing ---------------------------------------------------------------
    void AddClientForRoutingOutputDevice (const Client& client, olvexMixerKnobTypes knob);
    void RemoveClientForRoutingOutputDevice (const Client& client, olvexMixerKnobTypes knob);
    /** A System device's handler, whose output routes may send elsewhere: it gets lanes in every
        ring a route names before the route is published. Kept weakly. */
    void AddReroutableOutputHandler (const std::shared_ptr<olvex::mixscreen::KnobRoutingOutputHandler>& handler);
    /** One client's output on a per-client device of that knob (IO threads): routed for the
        current mode, added into its ring through the device's own lanes, recorded as activity. */
    void OnProcessClientOutput (const Client& client, olvexMixerKnobTypes knob, olvex::mixscreen::KnobRingWriters& writers, Float64 sampleTime,
                                const Float32* samples, UInt32 frameCount);

    // ---- Modes and visibility ------------------------------------------------------------------
    /** Hides every mode's devices, shows the mode's, clears both mixers. */
    void UpdateDevicesForMixerMode (MixerMode mode);
    void SetIsHiddenDevicesForMixerMode (MixerMode mode, bool hidden);
    /** The user-visible devices of a mode: none for off. */
    static void GetMixerModeDeviceUIDs (MixerMode mode, const char* const*& list, size_t& count);

    // ---- Wrapper and studio-link devices -------------------------------------------------------
    void CreateOrUpdateMicAndStudioWrapperDevices (const std::vector<std::string>& names, const std::vector<std::string>& uids);
    void CreateOrUpdateStudioLinkWrapperDevices (Float64 sampleRate, const std::vector<std::string>& names, const std::vector<std::string>& uids,
                                                 SInt8 numEnabledLinks);
    void HideAllWrapperDevices();
    bool WrapperDeviceExists (const std::string& uid);
    void RenameDevices (Plugin& plugin, const std::vector<std::string>& uids, const std::vector<std::string>& names);

private:
    struct BundleIDAndPIDMappings
    {
        std::map<SInt32, std::string> pidToBundleID;
        std::map<SInt32, std::string> pidToAlias;
        std::multimap<std::string, SInt32> bundleIDToPID;
    };

    std::shared_ptr<Plugin> GetPlugin() const { return plugin_.lock(); }
    void SetKnobRoutesForMixerModeString (CFTypeRef routes, const char* modeName, KnobRoutes& buffer);
    void MapBundleIDToPIDToKnob (const std::string& bundleID, olvexMixerKnobTypes knob, std::map<SInt32, olvexMixerKnobTypes>& overrides);
    /** Under the mappings lock: lanes for the knob on every re-routable device. */
    void PrepareRerouteLanes (olvexMixerKnobTypes knob);
    void PublishStudioUSB2Links (const std::shared_ptr<olvex::mixscreen::StudioLinkState>& state);

    const std::weak_ptr<Plugin> plugin_; // the plug-in owns this device
    std::atomic<MixerMode> mixerMode_ { MixerMode::off };

    std::mutex mappingsMutex_; // the maps, the re-routable handlers, the lanes prepared
    BundleIDAndPIDMappings mappings_;
    std::vector<std::weak_ptr<olvex::mixscreen::KnobRoutingOutputHandler>> reroutable_;
    std::array<bool, olvex::mixscreen::kKnobCount> rerouteLanes_ {};
    // Weakly, as linkStates_: the state holds knob rings of this device, so a strong hold would keep it for ever.
    std::weak_ptr<olvex::mixscreen::StudioLinkState> usb2Links_;

    KnobRoutes mixRoutes_, mixScreenRoutes_, micRoutes_, studioRoutes_, studioUSB2Routes_;
    olvex::mixscreen::ClientOutputActivity activity_;
    std::atomic<olvex::mixscreen::ClientOutputActivity*> activityToken_ { nullptr };

    const std::shared_ptr<const olvex::mixscreen::ZeroTimeStampClock> clock_;

    mutable std::mutex sampleRateMutex_;
    Float64 aggregateSampleRate_ = 0;

    std::mutex wrapperMutex_;
    std::set<std::string> wrapperUIDs_;

    std::mutex linkMutex_;
    // Weakly: the set's devices own a state, and a state holds knob rings of this device.
    std::map<std::string, std::weak_ptr<olvex::mixscreen::StudioLinkState>> linkStates_;

    std::array<olvex::mixscreen::StereoFloatBuffer, olvex::mixscreen::kKnobCount> knobBuffers_;
};

/** The mode a name gives (exactly, case-sensitively); false, mode untouched, for any other text. */
bool mixerModeFromString (CFStringRef text, ControlDevice::MixerMode& mode);
const char* mixerModeName (ControlDevice::MixerMode mode);

} // namespace aspl
