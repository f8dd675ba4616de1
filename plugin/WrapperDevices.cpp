/*
 * Builds microphone-wrapper pairs and studio-link sets from property-list dictionaries and keeps
 * them up to date. The Append functions check a value and flatten it into parallel name and UID
 * vectors, in the order the create-or-update methods expect: input then output, or multi-link then
 * links. Those methods look up the first UID in the control device's tables, build what is new and
 * rename what exists. Audio passes between the devices of a pair or set through shared rings, so
 * their handlers must be given the same ring or state objects. wrapperMutex_ guards the pair UIDs,
 * linkMutex_ the link states.
 */
#include "WrapperDevices.h"
#include "AutoCF.h"
#include "CFValues.h"
#include "IOHandlers.h"
#include "MixerIORequestHandler.h"
#include "VirtualDeviceCatalogue.h"

#include <os/log.h>

namespace olvex::mixscreen
{

namespace
{
constexpr UInt32 kStereo = 2;
constexpr UInt32 kMultiLinkChannels = 2 * StudioLinkState::kLinks;

// Puts the device on the control device's clock, so that its sample times match those of the
// devices it shares a ring with. It is not published here: callers add the streams and the handler
// first, so that the device is complete when AddDevice publishes it.
std::shared_ptr<SharedZeroTimeStampDevice> makeDevice (const std::shared_ptr<aspl::ControlDevice>& control, const std::string& name,
                                                       const std::string& uid, Float64 sampleRate, const std::string& iconFile)
{
    auto params = StandardDeviceParameters (name, sampleRate, true);
    params.DeviceUID = uid;
    if (! iconFile.empty())
        params.IconURL = CopyBundleResourceURL (iconFile);
    return std::make_shared<SharedZeroTimeStampDevice> (control->GetContext(), control->GetZeroTimeStampClock(), params);
}

// Null when the bundle has no such resource, which the loaders then treat as no list. With no base
// URL given, the text must be an absolute URL.
auto_cf<CFURLRef> resourceURL (const std::string& resourceName)
{
    const auto text = CopyBundleResourceURL (resourceName);
    if (text.empty())
        return {};
    auto_cf<CFStringRef> string (makeCFString (text));
    return auto_cf<CFURLRef> (CFURLCreateWithString (kCFAllocatorDefault, string.get(), nullptr));
}
} // namespace

std::shared_ptr<aspl::Device> GetDeviceFromUID (aspl::Plugin& plugin, const std::string& uid)
{
    const auto id = plugin.GetDeviceIDByUID (uid);
    return id != kAudioObjectUnknown ? plugin.GetDeviceByID (id) : nullptr;
}

void SetDeviceIsHiddenByUID (aspl::Plugin& plugin, const std::string& uid, bool hidden)
{
    if (auto device = GetDeviceFromUID (plugin, uid))
        device->SetIsHidden (hidden);
}

void CreateOlvexMicWrapper (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate,
                            const std::string& inUID, const std::string& inName, const std::string& outUID, const std::string& outName)
{
    // Audio played into the output device is recorded from the input device through this one ring,
    // so both handlers must get the same object.
    auto ring = std::make_shared<StereoFloatBuffer>();

    auto input = makeDevice (control, inName, inUID, sampleRate, "MicWrapper.icns");
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*input, aspl::Direction::Input, sampleRate, kStereo, false);
    input->SetIOHandler (std::make_shared<InputHandler> (ring));

    auto output = makeDevice (control, outName, outUID, sampleRate, {});
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*output, aspl::Direction::Output, sampleRate, kStereo, false);
    output->SetIOHandler (std::make_shared<MixedOutputHandler> (ring));
    output->SetIsHidden (true);
    // As the default output, this device would feed ordinary playback into the wrapper's input.
    output->SetCanBeDefaultDevice (false);

    plugin.AddDevice (input);
    plugin.AddDevice (output);
}

CFPropertyListRef loadPListFromFileUrl (CFURLRef url)
{
    if (url == nullptr)
        return nullptr;
    auto_cf<CFReadStreamRef> stream (CFReadStreamCreateWithFile (kCFAllocatorDefault, url));
    if (! stream || ! CFReadStreamOpen (stream.get()))
        return nullptr;
    // Length 0 reads to the end of the stream. No error object is requested, so a malformed file
    // shows only as a null list, and the stream is closed either way.
    auto list = CFPropertyListCreateWithStream (kCFAllocatorDefault, stream.get(), 0, kCFPropertyListImmutable, nullptr, nullptr);
    CFReadStreamClose (stream.get());
    return list;
}

namespace
{
/** The list when its top level passes the check; else released, and null. */
CFPropertyListRef loadPListOfKind (CFURLRef url, bool (*isKind) (CFTypeRef))
{
    auto list = loadPListFromFileUrl (url);
    if (list != nullptr && ! isKind (list))
    {
        // The list is owned here and goes no further, so it would leak without this release.
        CFRelease (list);
        return nullptr;
    }
    return list;
}
} // namespace

CFArrayRef loadArrayFromPListFileUrl (CFURLRef url)
{
    return (CFArrayRef) loadPListOfKind (url, isArray);
}

CFDictionaryRef loadDictionaryFromPListFileUrl (CFURLRef url)
{
    return (CFDictionaryRef) loadPListOfKind (url, isDictionary);
}

void CreateMicWrapperDevices (aspl::ControlDevice& control, const std::string& resourceName)
{
    auto url = resourceURL (resourceName);
    auto_cf<CFArrayRef> wrappers (loadArrayFromPListFileUrl (url.get()));
    if (! wrappers)
        return;
    for (CFIndex i = 0; i < CFArrayGetCount (wrappers.get()); ++i)
        control.SetOlvexMicAndStudioWrapperState (CFArrayGetValueAtIndex (wrappers.get(), i));
}

void CreateStudioLinkWrapperDevices (aspl::ControlDevice& control, const std::string& resourceName)
{
    auto url = resourceURL (resourceName);
    auto_cf<CFDictionaryRef> set (loadDictionaryFromPListFileUrl (url.get()));
    if (set)
        control.SetOlvexStudioLinkWrapperState (set.get());
}

} // namespace olvex::mixscreen

//==============================================================================
namespace aspl
{

using namespace olvex::mixscreen;

// One handler serves both directions, each with 8 channels: a stereo pair for each of the 4 links.
// The device is hidden before it is published, so it is never listed as a visible one in between.
std::shared_ptr<SharedZeroTimeStampDevice> CreateStudioMultiLinkDevice (Plugin& plugin, const std::shared_ptr<ControlDevice>& control,
                                                                        Float64 sampleRate, std::shared_ptr<StudioLinkState> state,
                                                                        const std::string& name, const std::string& uid)
{
    auto device = makeDevice (control, name, uid, sampleRate, {});
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, Direction::Input, sampleRate, kMultiLinkChannels, false);
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, Direction::Output, sampleRate, kMultiLinkChannels, false);
    device->SetIOHandler (std::make_shared<MixerIORequestHandler> (std::move (state)));
    device->SetIsHidden (true);
    plugin.AddDevice (device);
    return device;
}

// The handler keeps the state along with the two rings, so that
// CreateOrUpdateStudioLinkWrapperDevices can later tell which set the link belongs to.
std::shared_ptr<SharedZeroTimeStampDevice> CreateStudioLinkDevice (Plugin& plugin, const std::shared_ptr<ControlDevice>& control, Float64 sampleRate,
                                                                   std::shared_ptr<StudioLinkState> state,
                                                                   std::shared_ptr<const StereoFloatBuffer> readRing,
                                                                   std::shared_ptr<StereoFloatBuffer> writeRing, const std::string& name,
                                                                   const std::string& uid)
{
    auto device = makeDevice (control, name, uid, sampleRate, "StudioLinkWrapper.icns");
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, Direction::Input, sampleRate, kStereo, false);
    AddCanonicalStreamWithOptionalVolumeControlsAsync (*device, Direction::Output, sampleRate, kStereo, false);
    device->SetIOHandler (std::make_shared<InputOutputHandler> (std::move (state), std::move (readRing), std::move (writeRing)));
    device->SetIsHidden (true);
    plugin.AddDevice (device);
    return device;
}

// The name must be a string but may be empty; the UID may not, because devices are looked up by
// it. A UID of 128 UTF-8 bytes leaves no room for the terminator within kDeviceTextBound, so it
// reads as empty and the device is refused. Both outputs may have been overwritten even when the
// result is false.
bool deviceFromDict (CFTypeRef dictionary, std::string& name, std::string& uid)
{
    if (! isDictionary (dictionary))
        return false;
    const CFTypeRef nameValue = dictionaryValue (dictionary, kNameKey);
    if (! isString (nameValue))
        return false;
    name = boundedText (nameValue, kDeviceTextBound);
    uid = boundedText (dictionaryValue (dictionary, kUIDKey), kDeviceTextBound);
    return ! uid.empty();
}

// Both halves are read into locals first, so a pair with a bad output device adds nothing. The
// input goes first because its UID, at index 0, later identifies the pair.
bool AppendMicWrapperDeviceNamesAndUids (CFDictionaryRef value, std::vector<std::string>& names, std::vector<std::string>& uids)
{
    std::string inName, inUID, outName, outUID;
    if (! deviceFromDict (dictionaryValue (value, kInKey), inName, inUID) || ! deviceFromDict (dictionaryValue (value, kOutKey), outName, outUID))
    {
        os_log (OS_LOG_DEFAULT, "incomplete wrapper enable state");
        return false;
    }
    names.insert (names.end(), { inName, outName });
    uids.insert (uids.end(), { inUID, outUID });
    return true;
}

bool AppendStudioLinkDeviceNamesAndUids (CFDictionaryRef value, std::vector<std::string>& names, std::vector<std::string>& uids)
{
    const CFTypeRef multilink = dictionaryValue (value, kMultiLinkKey);
    const CFTypeRef links = dictionaryValue (value, kLinksKey);
    if (multilink == nullptr || ! isArray (links))
    {
        os_log (OS_LOG_DEFAULT, "bad studio link dictionary");
        return false;
    }
    const CFIndex count = CFArrayGetCount ((CFArrayRef) links);
    if (count != kStudioLinkCount)
    {
        os_log (OS_LOG_DEFAULT, "bad link count: %li", (long) count);
        return false;
    }
    // Filled on the side, so that a failure at link 3 leaves the caller's vectors as they were.
    // Four links make five entries: the multi-link at 0, the link at array index i at i + 1.
    std::vector<std::string> newNames (1 + (size_t) count), newUIDs (1 + (size_t) count);
    if (! deviceFromDict (multilink, newNames[0], newUIDs[0]))
        return false;
    for (CFIndex i = 0; i < count; ++i)
        if (! deviceFromDict (CFArrayGetValueAtIndex ((CFArrayRef) links, i), newNames[(size_t) i + 1], newUIDs[(size_t) i + 1]))
            return false;
    names.insert (names.end(), newNames.begin(), newNames.end());
    uids.insert (uids.end(), newUIDs.begin(), newUIDs.end());
    return true;
}

//==============================================================================
bool ControlDevice::WrapperDeviceExists (const std::string& uid)
{
    std::lock_guard<std::mutex> lock (wrapperMutex_);
    return wrapperUIDs_.count (uid) > 0;
}

// The input UID alone decides whether a pair is known. A missing plug-in or a wrong count returns
// before the claim, because UIDs claimed without devices would send later writes down the renaming
// path with nothing to rename.
void ControlDevice::CreateOrUpdateMicAndStudioWrapperDevices (const std::vector<std::string>& names, const std::vector<std::string>& uids)
{
    auto plugin = GetPlugin();
    if (plugin == nullptr || names.size() != 2 || uids.size() != 2)
        return;
    bool exists = false;
    {
        // Looked up and claimed at once, so that two writes of one new pair create it once.
        std::lock_guard<std::mutex> lock (wrapperMutex_);
        exists = wrapperUIDs_.count (uids[0]) > 0;
        if (! exists)
            wrapperUIDs_.insert (uids.begin(), uids.end());
    }
    if (exists)
    {
        os_log (OS_LOG_DEFAULT, "renaming wrapper devices for %{public}s", names[0].c_str());
        RenameDevices (*plugin, uids, names);
        return;
    }
    os_log (OS_LOG_DEFAULT, "creating wrapper devices for %{public}s", names[0].c_str());
    CreateOlvexMicWrapper (*plugin, std::static_pointer_cast<ControlDevice> (shared_from_this()), kWrapperSampleRate, uids[0], names[0],
                           uids[1], names[1]);
}

// Finds or makes the set's state, then creates or rebinds the links, and renames last. The sample
// rate matters only for devices made by this call; existing ones keep theirs. With numEnabledLinks
// at 2, links 1 and 2 are shown and 3 and 4 hidden; 0 hides all four.
void ControlDevice::CreateOrUpdateStudioLinkWrapperDevices (Float64 sampleRate, const std::vector<std::string>& names,
                                                            const std::vector<std::string>& uids, SInt8 numEnabledLinks)
{
    auto plugin = GetPlugin();
    if (plugin == nullptr || names.size() != 1 + kStudioLinkCount || uids.size() != names.size())
        return;
    auto self = std::static_pointer_cast<ControlDevice> (shared_from_this());

    std::shared_ptr<StudioLinkState> state;
    bool created = false;
    {
        std::lock_guard<std::mutex> lock (linkMutex_);
        // The map does not own the states: a UID seen for the first time and a state whose owners
        // are gone both lock to null, and both get a new state. The local pointer keeps that one
        // alive until the handlers are built.
        auto& entry = linkStates_[uids[0]];
        state = entry.lock();
        if (state == nullptr)
        {
            std::array<std::shared_ptr<StereoFloatBuffer>, StudioLinkState::kLinks> knobs;
            // Links 1 to 4 take the rings of knobs 13 to 16, which relies on LinkIn1 to LinkIn4
            // staying consecutive.
            for (int i = 0; i < StudioLinkState::kLinks; ++i)
                knobs[(size_t) i] = getSharedBuffer ((olvexMixerKnobTypes) ((int) olvexMixerKnobTypes::LinkIn1 + i));
            state = std::make_shared<StudioLinkState> (knobs);
            entry = state;
            created = true;
        }
    }
    // Only the call that made the state gets here, so simultaneous writes of one new set create a
    // single multi-link device.
    if (created)
    {
        if (uids[0] == kStudioUSB2MultiLinkUID)
            PublishStudioUSB2Links (state);
        CreateStudioMultiLinkDevice (*plugin, self, sampleRate, state, names[0], uids[0]);
    }
    else
    {
        os_log (OS_LOG_DEFAULT, "found multilink state");
    }

    for (int i = 0; i < StudioLinkState::kLinks; ++i)
    {
        const auto& uid = uids[(size_t) i + 1];
        const auto readRing = state->knobs[(size_t) i];
        const auto writeRing = state->links[(size_t) i];
        auto device = GetDeviceFromUID (*plugin, uid);
        if (device == nullptr)
        {
            os_log (OS_LOG_DEFAULT, "creating link device: %{public}s", names[(size_t) i + 1].c_str());
            device = CreateStudioLinkDevice (*plugin, self, sampleRate, state, readRing, writeRing, names[(size_t) i + 1], uid);
        }
        else if (auto* handler = dynamic_cast<InputOutputHandler*> (device->GetIOHandler()); handler != nullptr && handler->GetState() != state)
        {
            // A link joins the set named last: its audio goes where that set's multi-link reads.
            std::lock_guard<std::mutex> lock (linkMutex_);
            device->SetIOHandler (std::make_shared<InputOutputHandler> (state, readRing, writeRing));
        }
        // The first numEnabledLinks links are shown.
        device->SetIsHidden (i >= numEnabledLinks);
    }
    // New devices already have these names; for existing ones this is the step that applies a
    // changed name.
    RenameDevices (*plugin, uids, names);
}

// Pairs the entries by index. A device of another class fails the cast and is logged as missing,
// like an unknown UID, and the loop goes on with the rest.
void ControlDevice::RenameDevices (Plugin& plugin, const std::vector<std::string>& uids, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < uids.size() && i < names.size(); ++i)
    {
        os_log (OS_LOG_DEFAULT, "renaming wrapper device for %{public}s", names[i].c_str());
        if (auto device = std::dynamic_pointer_cast<SharedZeroTimeStampDevice> (GetDeviceFromUID (plugin, uids[i])))
            device->SetName (names[i]);
        else
            os_log (OS_LOG_DEFAULT, "failed to find device %{public}s to rename", uids[i].c_str());
    }
}

void ControlDevice::HideAllWrapperDevices()
{
    auto plugin = GetPlugin();
    if (plugin == nullptr)
        return;
    std::set<std::string> wrappers;
    {
        std::lock_guard<std::mutex> lock (wrapperMutex_);
        // Copied so that the mutex is not held while the devices are called.
        wrappers = wrapperUIDs_;
    }
    for (auto& uid : wrappers)
        SetDeviceIsHiddenByUID (*plugin, uid, true);
    for (auto& device : plugin->GetDevices())
    {
        const auto uid = device->GetDeviceUID();
        // Searching back from position 0 matches only at the start of the UID. Both prefixes are
        // needed: "OlvexStudioLinkUSB2_" does not begin with "OlvexStudioLink_", since it has a U
        // where the other has its underscore.
        if (uid.rfind (kStudioLinkUIDPrefix, 0) == 0 || uid.rfind (kStudioLinkUSB2UIDPrefix, 0) == 0)
            device->SetIsHidden (true);
    }
}

} // namespace aspl
