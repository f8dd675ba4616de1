/*
 * Builds the plug-in's hidden virtual devices and wires them together through shared rings. Each
 * creation function fills the standard parameters, makes the device on the control device's
 * context and clock, gives it streams and an IO handler, and publishes it only then. Output
 * devices are tied to a mixer knob, input devices present a ring, and the mixer devices get the
 * rings that the input devices present. The three functions at the end assemble complete sets by
 * passing the same rings to both sides.
 */
#include "VirtualDeviceCatalogue.h"
#include "AutoCF.h"
#include "IOHandlers.h"
#include "KnobRoutingOutputHandler.h"
#include "SampleRates.h"

#include <cassert>

namespace olvex::mixscreen
{

// Filled by CreateMixScreenMixerDevice, which asserts that it is still null: one such mixer per
// process. The global shares ownership, so the handler outlives its device until the pointer is
// reset.
std::shared_ptr<MixerIORequestHandler> gMixScreenIORequestHandler;
// The same for the handler made by CreateMixMixerDevice.
std::shared_ptr<MixerIORequestHandler> gMixIORequestHandler;

namespace
{
using K = olvexMixerKnobTypes;

constexpr UInt32 kStereo = 2;
constexpr const char* kBrandSuffix = " (OLVEX)";

// Only the three System outputs get volume and mute controls; the UID decides, not the knob or the
// name.
bool hasVolumeAndMute (const std::string& uid)
{
    return uid == kSystemOutUID || uid == kMixSystemOutUID || uid == kStudioUSB2SystemOutUID;
}

// A branded "Chat" is published as "Chat (OLVEX)", while the unbranded "Mic (Out)" keeps its name
// as it is.
std::string publishedName (const VirtualDeviceHalf& half)
{
    return half.branded ? half.name + kBrandSuffix : half.name;
}

/** Hides the device and publishes it, last in the plug-in's list. */
void publishHidden (aspl::Plugin& plugin, const std::shared_ptr<aspl::Device>& device)
{
    // Hidden before it is added, so the host never sees the device as a visible one.
    device->SetIsHidden (true);
    plugin.AddDevice (device);
}

// Context and clock both come from the control device, which is what puts all devices made here on
// one timeline.
template <typename DeviceType>
std::shared_ptr<DeviceType> makeDevice (const std::shared_ptr<aspl::ControlDevice>& control, const aspl::DeviceParameters& params)
{
    return std::make_shared<DeviceType> (control->GetContext(), control->GetZeroTimeStampClock(), params);
}

// Presents two stereo mixes as one input device with a single four-channel stream. The handler
// takes both rings; the audience ring can be presented by another device as well, because reading
// does not consume it.
std::shared_ptr<SharedZeroTimeStampDevice> createPMAMDevice (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control,
                                                             Float64 sampleRate, std::shared_ptr<StereoFloatBuffer> personalMix,
                                                             std::shared_ptr<StereoFloatBuffer> audienceMix)
{
    auto params = StandardDeviceParameters ("PM/AM", sampleRate, true);
    params.DeviceUID = kPersonalAndAudienceMixInUID;
    auto device = makeDevice<SharedZeroTimeStampDevice> (control, params);
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, aspl::Direction::Input, sampleRate, 2 * kStereo, false);
    device->SetIOHandler (std::make_shared<MixerIORequestHandler> (std::move (personalMix), std::move (audienceMix)));
    publishHidden (plugin, device);
    return device;
}
} // namespace

// Leaves DeviceUID empty for the caller to set, and IconURL where an icon is wanted. The channel
// count is stereo even for the mixers, whose streams state their own width. With a period of one
// ring lap, zero time stamps lie 16384 frames apart, about 171 ms at 96000 Hz.
aspl::DeviceParameters StandardDeviceParameters (const std::string& name, Float64 sampleRate, bool mixing)
{
    aspl::DeviceParameters params;
    params.Name = name;
    params.Manufacturer = kManufacturer;
    params.ModelUID = kModelUID;
    params.SampleRate = sampleRate;
    params.ChannelCount = kStereo;
    params.SafetyOffset = kSafetyOffsetFrames;
    params.ZeroTimeStampPeriod = kRingFrames;
    params.EnableMixing = mixing;
    return params;
}

// Call it before the device is published, as the callers here do, so that the host finds the
// device with its streams in place. The sample rate passed in should be a supported one, because
// the list of available formats is built from the supported rates alone.
std::shared_ptr<aspl::Stream> AddCanonicalStreamWithOptionalVolumeControlsAsync (aspl::Device& device, aspl::Direction direction,
                                                                                 Float64 sampleRate, UInt32 channels, bool withControls)
{
    aspl::StreamParameters params;
    params.Direction = direction;
    params.Format = aspl::MakeFloatFormat (sampleRate, channels);
    auto stream = withControls ? device.AddStreamWithControlsAsync (params) : device.AddStreamAsync (params);

    // One entry per supported rate with the stream's own channel count. Each range runs from a
    // rate to itself, so its minimum is the rate: 96000 gives a single format with the range 96000
    // to 96000.
    std::vector<AudioStreamRangedDescription> formats;
    for (const auto& range : OlvexGetAvailableSampleRates())
        formats.push_back ({ aspl::MakeFloatFormat (range.mMinimum, channels), range });
    stream->SetAvailablePhysicalFormatsAsync (std::move (formats));
    return stream;
}

// Returns the resource's URL as text, or an empty string when the bundle or the resource is not
// found or the text does not fit the buffer. Callers use the result directly as IconURL, so a
// missing icon does not stop a device from being created.
std::string CopyBundleResourceURL (const std::string& fileName)
{
    // Looked up by identifier because the plug-in is loaded into a host process, whose main bundle
    // is not the plug-in's. The bundle comes from a Get function and is not owned here, hence the
    // plain pointer.
    auto_cf<CFStringRef> identifier (CFStringCreateWithCString (kCFAllocatorDefault, kPlugInBundleIdentifier, kCFStringEncodingUTF8));
    auto bundle = CFBundleGetBundleWithIdentifier (identifier.get());
    if (bundle == nullptr)
        return {};
    // The file name already carries its extension, so the type argument of the lookup stays null.
    auto_cf<CFStringRef> name (CFStringCreateWithCString (kCFAllocatorDefault, fileName.c_str(), kCFStringEncodingUTF8));
    auto_cf<CFURLRef> url (CFBundleCopyResourceURL (bundle, name.get(), nullptr, nullptr));
    if (! url)
        return {};
    // CFStringGetCString fails when the text and its terminator exceed 2048 bytes; an empty string
    // is returned then, not a cut-off URL.
    char text[2048] = {};
    return CFStringGetCString (CFURLGetString (url.get()), text, sizeof (text), kCFStringEncodingUTF8) ? text : std::string();
}

// Knobs without a case, such as Mic, get an empty URL and so no icon.
std::string getKnobIconURL (olvexMixerKnobTypes knob)
{
    switch (knob)
    {
        case K::Chat: return CopyBundleResourceURL ("Chat.icns");
        case K::Music: return CopyBundleResourceURL ("Music.icns");
        case K::Game: return CopyBundleResourceURL ("Game.icns");
        case K::Browser: return CopyBundleResourceURL ("Browser.icns");
        case K::System: return CopyBundleResourceURL ("System.icns");
        case K::Aux1: return CopyBundleResourceURL ("Aux1.icns");
        case K::Aux2: return CopyBundleResourceURL ("Aux2.icns");
        default: return {};
    }
}

// The perClient flag chooses both the device type and the handler. A per-client device gets a
// handler built from the control device and the knob, and the ring argument plays no part;
// otherwise the handler writes to the given ring.
std::shared_ptr<SharedZeroTimeStampDevice> CreateOutputDevice (aspl::Plugin& plugin, const VirtualDeviceHalf& half,
                                                               const std::shared_ptr<aspl::ControlDevice>& control,
                                                               std::shared_ptr<StereoFloatBuffer> ring, Float64 sampleRate, bool perClient,
                                                               olvexMixerKnobTypes knob)
{
    auto params = StandardDeviceParameters (publishedName (half), sampleRate, true);
    params.DeviceUID = half.uid;
    params.IconURL = getKnobIconURL (knob);

    std::shared_ptr<SharedZeroTimeStampDevice> device;
    if (perClient)
    {
        device = makeDevice<PerClientSharedZeroTimeStampDevice> (control, params);
        auto handler = std::make_shared<KnobRoutingOutputHandler> (control, knob);
        // System handlers are also registered with the control device, as the knob whose output
        // can be re-routed.
        if (knob == K::System)
            control->AddReroutableOutputHandler (handler);
        // One object serves as control handler and IO handler. It must be in place before
        // publishing, because the control handler makes the ZeroTimeStampClient objects without
        // which GetZeroTimeStamp fails.
        device->SetControlHandler (handler);
        device->SetIOHandler (handler);
    }
    else
    {
        device = makeDevice<SharedZeroTimeStampDevice> (control, params);
        device->SetIOHandler (std::make_shared<MixedOutputHandler> (std::move (ring)));
    }
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, aspl::Direction::Output, sampleRate, kStereo, hasVolumeAndMute (half.uid));
    publishHidden (plugin, device);
    return device;
}

// Takes the ring from the control device by knob, so the caller names only the knob. NotApplicable
// is ruled out by an assertion, which is active in debug builds only.
std::shared_ptr<SharedZeroTimeStampDevice> CreateMixVirtualOutputDevice (aspl::Plugin& plugin, const VirtualDeviceHalf& half,
                                                                         const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate,
                                                                         bool perClient, olvexMixerKnobTypes knob)
{
    assert (knob != K::NotApplicable);
    return CreateOutputDevice (plugin, half, control, control->getSharedBuffer (knob), sampleRate, perClient, knob);
}

// The ring is taken as const: an input device presents audio that others write. Several input
// devices may share one ring.
std::shared_ptr<SharedZeroTimeStampDevice> CreateInputDevice (aspl::Plugin& plugin, const VirtualDeviceHalf& half,
                                                              const std::shared_ptr<aspl::ControlDevice>& control,
                                                              std::shared_ptr<const StereoFloatBuffer> ring, Float64 sampleRate)
{
    auto params = StandardDeviceParameters (publishedName (half), sampleRate, true);
    params.DeviceUID = half.uid;
    // The icon name falls back to the device name. "VOD Track 2" names "VOD Track" as its base and
    // so shares VOD Track.icns with the other VOD tracks; unbranded devices get no icon.
    if (half.branded)
        params.IconURL = CopyBundleResourceURL ((half.iconBaseName.empty() ? half.name : half.iconBaseName) + ".icns");
    auto device = makeDevice<SharedZeroTimeStampDevice> (control, params);
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, aspl::Direction::Input, sampleRate, kStereo, false);
    device->SetIOHandler (std::make_shared<InputHandler> (std::move (ring)));
    publishHidden (plugin, device);
    return device;
}

std::shared_ptr<SharedZeroTimeStampDevice> CreateMixScreenMixerDevice (
    aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate,
    const std::array<std::shared_ptr<StereoFloatBuffer>, MixerIORequestHandler::kMaxDestinations>& privateRings)
{
    assert (gMixScreenIORequestHandler == nullptr);
    auto params = StandardDeviceParameters ("OLVEX MixScreen Mixer", sampleRate, true);
    params.DeviceUID = kMixScreenMixerUID;
    auto device = makeDevice<SharedZeroTimeStampDevice> (control, params);
    // The 12 output channels make six stereo pairs, as many as the mixes P1 to P6 set up in
    // CreateOlvexMixScreenDevices.
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, aspl::Direction::Input, sampleRate, 24, false);
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, aspl::Direction::Output, sampleRate, 12, false);
    // The handler is stored in the global before the device is published, so it can be reached
    // there by the time IO starts.
    gMixScreenIORequestHandler = std::make_shared<MixerIORequestHandler> (control, privateRings);
    device->SetIOHandler (gMixScreenIORequestHandler);
    publishHidden (plugin, device);
    return device;
}

// The smaller mixer: one stereo output and a single private ring in place of an array. It keeps
// its handler in a global of its own, so both mixers can exist side by side.
std::shared_ptr<SharedZeroTimeStampDevice> CreateMixMixerDevice (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control,
                                                                 Float64 sampleRate, std::shared_ptr<StereoFloatBuffer> privateRing)
{
    assert (gMixIORequestHandler == nullptr);
    auto params = StandardDeviceParameters ("OLVEX Mix Mixer", sampleRate, true);
    params.DeviceUID = kMixMixerUID;
    auto device = makeDevice<SharedZeroTimeStampDevice> (control, params);
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, aspl::Direction::Input, sampleRate, 10, false);
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, aspl::Direction::Output, sampleRate, 2, false);
    gMixIORequestHandler = std::make_shared<MixerIORequestHandler> (control, std::move (privateRing));
    device->SetIOHandler (gMixIORequestHandler);
    publishHidden (plugin, device);
    return device;
}

//==============================================================================
void CreateOlvexMixScreenDevices (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate)
{
    // The mic output is not per client: all its clients share the device's clock state and are
    // mixed into the Mic knob's ring.
    CreateMixVirtualOutputDevice (plugin, { "Mic (Out)", kMicOutUID, false, {} }, control, sampleRate, false, K::Mic);

    // Table order is publishing order, since each device is appended to the plug-in's list. Icons
    // follow the knob here, so the slash in "Aux 1 / Hardware" never ends up in a file name.
    const std::pair<VirtualDeviceHalf, K> perClientOutputs[] = {
        { { "Chat", kChatOutUID, true, {} }, K::Chat },
        { { "Music", kMusicOutUID, true, {} }, K::Music },
        { { "Game", kGameOutUID, true, {} }, K::Game },
        { { "Browser", kBrowserOutUID, true, {} }, K::Browser },
        { { "System", kSystemOutUID, true, {} }, K::System },
        { { "Aux 1 / Hardware", kAux1OutUID, true, {} }, K::Aux1 },
        { { "Aux 2 / Hardware", kAux2OutUID, true, {} }, K::Aux2 },
    };
    for (auto& [half, knob] : perClientOutputs)
        CreateMixVirtualOutputDevice (plugin, half, control, sampleRate, true, knob);

    // P1 personal mix, P2 audience mix, P3 voice-chat mic, P4..P6 the VOD tracks: written by the
    // mixer device, presented by the input devices.
    std::array<std::shared_ptr<StereoFloatBuffer>, MixerIORequestHandler::kMaxDestinations> mixes;
    // The rings have to exist before the devices below are made, as each handler takes its own
    // shared pointer to them.
    for (auto& ring : mixes)
        ring = std::make_shared<StereoFloatBuffer>();

    createPMAMDevice (plugin, control, sampleRate, mixes[0], mixes[1]);
    // The number is an index into mixes, one below the P number: 2 is P3, the voice-chat mic.
    // Index 0 has no entry because the personal mix is presented only through PM/AM, while the
    // audience mix appears both there and here.
    const std::pair<VirtualDeviceHalf, int> inputs[] = {
        { { "Audience Mix", kAudienceMixInUID, true, "Audience Mix" }, 1 },
        { { "Voice Chat Mic", kChatMicInUID, true, "Voice Chat Mic" }, 2 },
        { { "VOD Track", kVODTrackInUID, true, "VOD Track" }, 3 },
        { { "VOD Track 2", kVODTrack2InUID, true, "VOD Track" }, 4 },
        { { "VOD Track 3", kVODTrack3InUID, true, "VOD Track" }, 5 },
    };
    for (auto& [half, mix] : inputs)
        CreateInputDevice (plugin, half, control, mixes[(size_t) mix], sampleRate);

    // Receives the same array the input devices drew from; fresh rings here would leave those
    // devices silent.
    CreateMixScreenMixerDevice (plugin, control, sampleRate, mixes);
}

void CreateOlvexMixDevices (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate)
{
    // This one ring joins the input device to the mixer below, and their handlers keep it alive
    // after the function returns.
    auto personalMix = std::make_shared<StereoFloatBuffer>();
    CreateInputDevice (plugin, { "Implicit Personal Mix (In)", kMixImplicitPersonalMixInUID, false, {} }, control, personalMix, sampleRate);
    CreateMixVirtualOutputDevice (plugin, { "System", kMixSystemOutUID, true, {} }, control, sampleRate, true, K::System);
    CreateMixMixerDevice (plugin, control, sampleRate, personalMix);
}

void CreateStudioUSB2Devices (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate)
{
    // This set is a single System output with no mixer or input device of its own; it still
    // depends on the control device for its clock and routing.
    CreateMixVirtualOutputDevice (plugin, { "System", kStudioUSB2SystemOutUID, true, {} }, control, sampleRate, true, K::System);
}

} // namespace olvex::mixscreen
