#pragma once

// The values the application writes into the plug-in's wrapper-state properties: 'ovwr' (one
// microphone wrapper) and 'ovst' (one set of studio-link devices).

#include "CFSupport.h"
#include "IMicWrapperSlots.h"
#include "IWrapperRelayHub.h"
#include "MacAudioDeviceDiscovery.h"

#include <optional>
#include <string>

/** {"enabled", "in": {"uid", "name"}, "out": {"uid", "name"}}; the names are "<name> (Stereo)" and
    "<name> output (Stereo)", empty without a name. The plug-in shows the "in" device while enabled. */
olvex::cf::Owned<CFDictionaryRef> createMicAndStudioWrapperDriverStateDictionary (bool enabled, const std::string& slot,
                                                                                  const std::optional<std::string>& name);

/** {"numEnabledLinks", "links": four {"name", "uid"}, "multilink": {"name", "uid"}}; a link is named
    "Link (<device name>) ", "Link 2 (...) ", ... with "Unused" without a device name. */
olvex::cf::Owned<CFDictionaryRef> createStudioLinkWrapperStateDictionary (int numEnabledLinks, const std::string& linkSetCode,
                                                                          const std::optional<std::string>& linkDeviceName,
                                                                          MacAudioDeviceDiscovery::StudioLinkWrapperType type);

/** Shows a Mic's wrapper under its name, or renames it: nothing when the Mic holds no wrapper slot. */
void MacMicCreateOrUpdateWrapperDevices (const std::string& serial, const std::string& name, IMicWrapperSlots& slots, IWrapperRelayHub& hub);
