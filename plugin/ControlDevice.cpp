#include "ControlDevice.h"
#include "KnobRoutingOutputHandler.h"

namespace aspl
{

using namespace olvex::mixscreen;

ControlDevice::ControlDevice (std::shared_ptr<const Context> context, std::shared_ptr<Plugin> plugin, const DeviceParameters& params)
    : Device (std::move (context), params), plugin_ (plugin), clock_ (std::make_shared<ZeroTimeStampClock>())
{
    SetControlHandler (this);
}

StereoFloatBuffer* ControlDevice::getBuffer (olvexMixerKnobTypes knob)
{
    const auto index = (std::int32_t) knob;
    return isKnob (index) ? &knobBuffers_[(size_t) index] : nullptr;
}

std::shared_ptr<StereoFloatBuffer> ControlDevice::getSharedBuffer (olvexMixerKnobTypes knob)
{
    auto* ring = getBuffer (knob);
    return ring != nullptr ? std::shared_ptr<StereoFloatBuffer> (shared_from_this(), ring) : nullptr;
}

void ControlDevice::OnProcessClientOutput (const Client&, olvexMixerKnobTypes knob, KnobRingWriters& writers, Float64 sampleTime,
                                           const Float32* samples, UInt32 frameCount)
{
    if (auto* writer = writers.Get (knob))
        writer->Mix (samples, frameCount, sampleTime);
}

} // namespace aspl
