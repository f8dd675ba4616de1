/*
 * Sends each client's output to the control device together with the device's knob and the ring
 * writers prepared for it. Control threads fill the writer slots under a mutex, and IO threads
 * load them atomically without taking it. A slot goes from null to a writer and is not reset after
 * that, so an IO thread may keep using what it loaded.
 */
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
    // A filled slot is kept, so repeated calls take no second writer, and one left null is tried
    // again. The release store pairs with the acquire load in Get: a thread that sees the pointer
    // also sees the writer behind it.
    if (slot.load() == nullptr)
        if (auto* ring = control_.getBuffer (knob))
            slot.store (ring->AddWriter(), std::memory_order_release);
    return slot.load() != nullptr;
}

bool KnobRingWriters::PrepareLinks (std::shared_ptr<StudioLinkState> state)
{
    std::lock_guard<std::mutex> lock (prepareMutex_);
    // The first state that is not null stays for good; later calls add no lanes and just tell
    // whether they name that same state.
    if (linkState_ != nullptr || state == nullptr)
        return linkState_ != nullptr && linkState_ == state;
    linkState_ = std::move (state);
    bool all = true;
    for (int link = 0; link < StudioLinkState::kLinks; ++link)
    {
        // A ring without a free lane leaves its slot null and turns the result false, but the loop
        // goes on so the other links still get theirs.
        auto* writer = linkState_->links[(size_t) link]->AddWriter();
        linkWriters_[(size_t) link].store (writer, std::memory_order_release);
        all = all && writer != nullptr;
    }
    return all;
}

RingWriter* KnobRingWriters::Get (olvexMixerKnobTypes knob) const
{
    // Checked before it is used as an index, so a value that is no knob gives null, just like an
    // unprepared one.
    const auto index = (std::int32_t) knob;
    return isKnob (index) ? writers_[(size_t) index].load (std::memory_order_acquire) : nullptr;
}

RingWriter* KnobRingWriters::GetLink (int link) const
{
    return link >= 0 && link < StudioLinkState::kLinks ? linkWriters_[(size_t) link].load (std::memory_order_acquire) : nullptr;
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
    // The clock state is started before registration, so the control device is not handed a client
    // with an unset clock.
    control_->GetZeroTimeStampClock()->InitializeClientState (kSupportedSampleRates[0], kRingFrames, client->GetClockState());
    control_->AddClientForRoutingOutputDevice (*client, knob_);
    return client;
}

void KnobRoutingOutputHandler::OnRemoveClient (std::shared_ptr<aspl::Client> client)
{
    // Deregistration needs the client, so the pointer is moved away in the last step.
    if (client != nullptr)
        control_->RemoveClientForRoutingOutputDevice (*client, knob_);
    ControlRequestHandler::OnRemoveClient (std::move (client));
}

void KnobRoutingOutputHandler::OnProcessClientOutput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>&,
                                                      Float64, Float64 timestamp, Float32* frames, UInt32 frameCount)
{
    control_->OnProcessClientOutput (*client, knob_, writers_, timestamp, frames, frameCount);
}

} // namespace olvex::mixscreen
