#include "KnobRoutingOutputHandler.h"
#include "SampleRates.h"
#include "SharedZeroTimeStampDevice.h"

namespace olvex::mixscreen
{

bool KnobRingWriters::Prepare (olvexMixerKnobTypes knob)
{
    const auto index = (std::int32_t) knob;
    if (! isKnob (index))
        return false;
    std::lock_guard<std::mutex> lock (prepareMutex_);
    auto& slot = writers_[(size_t) index];
    if (slot.load() == nullptr)
        if (auto* ring = control_.getBuffer (knob))
            slot.store (ring->AddWriter(), std::memory_order_release);
    return slot.load() != nullptr;
}

RingWriter* KnobRingWriters::Get (olvexMixerKnobTypes knob) const
{
    const auto index = (std::int32_t) knob;
    return isKnob (index) ? writers_[(size_t) index].load (std::memory_order_acquire) : nullptr;
}

//==============================================================================
KnobRoutingOutputHandler::KnobRoutingOutputHandler (std::shared_ptr<aspl::ControlDevice> control, olvexMixerKnobTypes knob)
    : control_ (std::move (control)), knob_ (knob), writers_ (*control_)
{
    writers_.Prepare (knob_);
}

std::shared_ptr<aspl::Client> KnobRoutingOutputHandler::OnAddClient (const aspl::ClientInfo& clientInfo)
{
    auto client = std::make_shared<ZeroTimeStampClient> (clientInfo);
    control_->GetZeroTimeStampClock()->InitializeClientState (kSupportedSampleRates[0], kRingFrames, client->GetClockState());
    return client;
}

void KnobRoutingOutputHandler::OnProcessClientOutput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>&,
                                                      Float64, Float64 timestamp, Float32* frames, UInt32 frameCount)
{
    control_->OnProcessClientOutput (*client, knob_, writers_, timestamp, frames, frameCount);
}

} // namespace olvex::mixscreen
