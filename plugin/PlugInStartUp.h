// Start-up: the driver initialisation that takes the place of the framework's, the choice of the
// start rate, and the creation of every device before any client can reach them.
#pragma once

#include "ControlDevice.h"

#include <CoreAudio/AudioServerPlugIn.h>

#include <memory>

namespace olvex::mixscreen
{

/** The host storage key of the rate the companion application last used for its aggregates. */
inline constexpr const char* kAggregateSampleRateKey = "AggregateSR";

inline constexpr const char* kControlDeviceName = "OLVEX Mix and Mix Screen Control";

/** The framework's own Initialize, saved by the factory before OlvexDriverInitialize took its place. */
extern decltype (AudioServerPlugInDriverInterface::Initialize) gLibASPLDriverInitialize;

/** Creates every device, then runs the framework's Initialize and returns its status. */
OSStatus OlvexDriverInitialize (AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host);

/** The stored "AggregateSR" when it is a supported rate, else 96000. */
Float64 GetInitialSampleRate (AudioServerPlugInHostRef host);

/** The control device, hidden and not yet published. */
std::shared_ptr<aspl::ControlDevice> CreateControlDevice (aspl::Plugin& plugin, const std::string& name, const std::string& uid,
                                                          Float64 sampleRate);

/** Every device of the catalogue, in order, the control device published last; returns it. */
std::shared_ptr<aspl::ControlDevice> CreateOlvexVirtualDevices (aspl::Plugin& plugin, Float64 sampleRate);

/** Silences every ring of both mixer devices (a mixer-mode change). */
void clearAllMixers();

} // namespace olvex::mixscreen
