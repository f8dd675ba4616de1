// Devices made on demand from dictionaries ('ovwr', 'ovst', and the bundle's resource lists at
// start-up): microphone-wrapper pairs, a loopback of one private ring, and studio-link sets, one
// hidden multi-link device of 8 in / 8 out with four link devices of 2 in / 2 out. Each is created
// once per UID; later values rename it and show or hide it; none is ever removed.
#pragma once

#include "ControlDevice.h"
#include "SharedZeroTimeStampDevice.h"
#include "StudioLinkState.h"

#include <aspl/Plugin.hpp>

#include <memory>
#include <string>
#include <vector>

namespace olvex::mixscreen
{

/** The rate of every wrapper and link device, whatever the plug-in started with. */
inline constexpr Float64 kWrapperSampleRate = 96000.0;

/** The device of a UID, or null. */
std::shared_ptr<aspl::Device> GetDeviceFromUID (aspl::Plugin& plugin, const std::string& uid);
/** Shows or hides the device of a UID; a UID without a device is ignored. */
void SetDeviceIsHiddenByUID (aspl::Plugin& plugin, const std::string& uid, bool hidden);

/** A wrapper pair over a new private ring: the input device (shown) first, then the output device
    (hidden, never the default), both published. */
void CreateOlvexMicWrapper (aspl::Plugin& plugin, const std::shared_ptr<aspl::ControlDevice>& control, Float64 sampleRate,
                            const std::string& inUID, const std::string& inName, const std::string& outUID, const std::string& outName);

/** The property list of a file URL; null when missing or unreadable. The caller releases it. */
CFPropertyListRef loadPListFromFileUrl (CFURLRef url);
/** The same, only when the top level is an array / a dictionary. */
CFArrayRef loadArrayFromPListFileUrl (CFURLRef url);
CFDictionaryRef loadDictionaryFromPListFileUrl (CFURLRef url);

/** Applies the wrapper setter to every element of the bundle's array resource; a missing or bad
    file is skipped. */
void CreateMicWrapperDevices (aspl::ControlDevice& control, const std::string& resourceName);
/** Applies the studio-link setter to the bundle's dictionary resource; a missing or bad file is skipped. */
void CreateStudioLinkWrapperDevices (aspl::ControlDevice& control, const std::string& resourceName);

} // namespace olvex::mixscreen

namespace aspl
{

/** The hidden multi-link device over the set's state, published. */
std::shared_ptr<olvex::mixscreen::SharedZeroTimeStampDevice> CreateStudioMultiLinkDevice (
    Plugin& plugin, const std::shared_ptr<ControlDevice>& control, Float64 sampleRate, std::shared_ptr<olvex::mixscreen::StudioLinkState> state,
    const std::string& name, const std::string& uid);

/** A link device reading one ring and writing another of the set, published hidden. */
std::shared_ptr<olvex::mixscreen::SharedZeroTimeStampDevice> CreateStudioLinkDevice (
    Plugin& plugin, const std::shared_ptr<ControlDevice>& control, Float64 sampleRate, std::shared_ptr<olvex::mixscreen::StudioLinkState> state,
    std::shared_ptr<const olvex::mixscreen::StereoFloatBuffer> readRing, std::shared_ptr<olvex::mixscreen::StereoFloatBuffer> writeRing,
    const std::string& name, const std::string& uid);

/** A device of a wrapper or link value: "name" and "uid" as texts (bounded); true when the
    dictionary is one and its UID is not empty. */
bool deviceFromDict (CFTypeRef dictionary, std::string& name, std::string& uid);
/** Appends names [in, out] and UIDs [in, out] when both are complete; else logs and appends nothing. */
bool AppendMicWrapperDeviceNamesAndUids (CFDictionaryRef value, std::vector<std::string>& names, std::vector<std::string>& uids);
/** Appends the multi-link's name and UID, then the four links', when all are complete. */
bool AppendStudioLinkDeviceNamesAndUids (CFDictionaryRef value, std::vector<std::string>& names, std::vector<std::string>& uids);

} // namespace aspl
