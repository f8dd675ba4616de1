/*
 * Builds the nested Core Foundation dictionaries that describe wrapper and studio-link devices,
 * and sends the Mic wrapper's one to the relay hub. Each device is a name and UID pair from
 * nameAndUID, and the larger dictionaries are put together from those pairs.
 */
#include "WrapperStateDictionaries.h"
#include "OlvexDeviceUIDs.h"

#include <OlvexMixScreenProtocol.h>

#include <vector>

using olvex::cf::makeString;
using olvex::cf::Owned;
namespace proto = olvex::mixscreen;

namespace
{
Owned<CFDictionaryRef> nameAndUID (const std::string& name, const std::string& uid)
{
    // The temporary strings live until the end of this full expression, so their raw references
    // are valid throughout the makeDictionary call.
    return olvex::cf::makeDictionary ({ { proto::kNameKey, makeString (name).get() }, { proto::kUIDKey, makeString (uid).get() } });
}

std::string linkName (int linkIndex, const std::optional<std::string>& linkDeviceName)
{
    // The first link has no number: index 0 without a device gives "Link (Unused) ", index 1 gives
    // "Link 2 (Unused) ". The trailing space is part of the name.
    const auto number = linkIndex == 0 ? std::string() : " " + std::to_string (linkIndex + 1);
    return "Link" + number + " (" + linkDeviceName.value_or ("Unused") + ") ";
}
} // namespace

Owned<CFDictionaryRef> createMicAndStudioWrapperDriverStateDictionary (bool enabled, const std::string& slot,
                                                                       const std::optional<std::string>& name)
{
    // Without a name the two names are empty, but both UIDs are still filled in from the slot.
    auto in = nameAndUID (name ? *name + " (Stereo)" : std::string(), micWrapperDeviceUID (slot, "IN"));
    auto out = nameAndUID (name ? *name + " output (Stereo)" : std::string(), micWrapperDeviceUID (slot, "OUT"));
    return olvex::cf::makeDictionary ({ { proto::kEnabledKey, enabled ? kCFBooleanTrue : kCFBooleanFalse }, { proto::kInKey, in.get() }, { proto::kOutKey, out.get() } });
}

Owned<CFDictionaryRef> createStudioLinkWrapperStateDictionary (int numEnabledLinks, const std::string& linkSetCode,
                                                               const std::optional<std::string>& linkDeviceName,
                                                               MacAudioDeviceDiscovery::StudioLinkWrapperType type)
{
    // `links` owns the dictionaries while `items` holds bare references to them, so `links` must
    // live until the array is made. Growing the vector moves the owners, not the dictionaries.
    std::vector<Owned<CFDictionaryRef>> links;
    std::vector<CFTypeRef> items;
    for (int index = 0; index < proto::kStudioLinkCount; ++index)
    {
        std::string uid;
        MacAudioDeviceDiscovery::CreateStudioLinkWrapperDeviceUid (linkSetCode, type, index, uid);
        links.push_back (nameAndUID (linkName (index, linkDeviceName), uid));
        items.push_back (links.back().get());
    }
    auto linkArray = olvex::cf::makeArray (items);
    auto multilink = nameAndUID ("Studio MultiLink", studioLinkMultiLinkDeviceUID (type, linkSetCode));
    auto count = olvex::cf::makeNumber (numEnabledLinks);
    return olvex::cf::makeDictionary ({ { proto::kNumEnabledLinksKey, count.get() }, { proto::kLinksKey, linkArray.get() }, { proto::kMultiLinkKey, multilink.get() } });
}

void MacMicCreateOrUpdateWrapperDevices (const std::string& serial, const std::string& name, IMicWrapperSlots& slots, IWrapperRelayHub& hub)
{
    std::string slot;
    if (! slots.MicOrStudioMicSerialNumberToSlug (serial, slot))
        return;
    // A rename comes through here as well: the same slot gives the same UIDs, and only the names
    // differ.
    auto state = createMicAndStudioWrapperDriverStateDictionary (true, slot, name);
    hub.OlvexMicWrapperEnable (state.get(), makeString (micWrapperRelayUID (serial)).get(), olvexMicSerialNumberToCoreAudioUID (serial).get());
}
