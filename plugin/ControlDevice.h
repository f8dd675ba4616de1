// The control device: hidden, without streams, the one device through which the companion
// application steers the plug-in. It owns what the whole plug-in shares: the one clock of every
// device and the seventeen knob rings.
#pragma once

#include "StereoFloatBuffer.h"
#include "ZeroTimeStampClock.h"

#include <OlvexMixScreenProtocol.h>
#include <aspl/Plugin.hpp>

#include <array>
#include <memory>

namespace olvex::mixscreen
{
class KnobRingWriters;
}

namespace aspl
{

class ControlDevice : public Device, public ControlRequestHandler
{
public:
    /** Starts the shared clock: its anchor is the host time of now. */
    ControlDevice (std::shared_ptr<const Context> context, std::shared_ptr<Plugin> plugin, const DeviceParameters& params);

    std::shared_ptr<const olvex::mixscreen::ZeroTimeStampClock> GetZeroTimeStampClock() const { return clock_; }

    /** The ring of a knob (0..16); null for any other value, which no caller should pass. */
    olvex::mixscreen::StereoFloatBuffer* getBuffer (olvexMixerKnobTypes knob);
    /** The same ring, held with the control device that owns it. */
    std::shared_ptr<olvex::mixscreen::StereoFloatBuffer> getSharedBuffer (olvexMixerKnobTypes knob);

    /** One client's output on a per-client device of that knob (IO threads): added into the knob's
        ring through the device's own lane, at the sample time. */
    void OnProcessClientOutput (const Client& client, olvexMixerKnobTypes knob, olvex::mixscreen::KnobRingWriters& writers, Float64 sampleTime,
                                const Float32* samples, UInt32 frameCount);

private:
    const std::weak_ptr<Plugin> plugin_; // the plug-in owns this device
    const std::shared_ptr<const olvex::mixscreen::ZeroTimeStampClock> clock_;
    std::array<olvex::mixscreen::StereoFloatBuffer, olvex::mixscreen::kKnobCount> knobBuffers_;
};

} // namespace aspl
