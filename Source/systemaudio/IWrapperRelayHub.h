#pragma once

#include "MacAudioDeviceDiscovery.h"

#include <CoreFoundation/CoreFoundation.h>

/** The device hub's microphone-wrapper and studio-link slots, as the wrapper and link managements
    reach them: they send the plug-in's wrapper state ('ovwr', 'ovst') and keep the relays that feed
    those devices. Main thread only; the dictionaries and UIDs are borrowed. */
class IWrapperRelayHub
{
public:
    using LinkType = MacAudioDeviceDiscovery::StudioLinkWrapperType;

    virtual ~IWrapperRelayHub() = default;
    virtual void OlvexMicWrapperEnable (CFDictionaryRef wrapperState, CFStringRef relayUID, CFStringRef sourceUID) {}
    virtual void OlvexMicWrapperDisable (CFDictionaryRef wrapperState, CFStringRef relayUID) {}
    virtual void OlvexStudioLinkRelayWrapperEnable (CFDictionaryRef linkState, LinkType type, CFStringRef studioUID, CFStringRef relayUID) {}
    virtual void OlvexStudioLinkRelayWrapperDisable (CFDictionaryRef linkState, LinkType type, CFStringRef relayUID) {}
};
