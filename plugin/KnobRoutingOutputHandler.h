// The per-client output devices (Chat, Music, Game, Browser, the System devices, Aux 1 and 2):
// every client's output goes, before the server mixes the clients, into the ring of the device's
// knob, on that client's own place on the shared timeline.
#pragma once

#include "ControlDevice.h"
#include "StudioLinkState.h"

#include <aspl/ControlRequestHandler.hpp>
#include <aspl/IORequestHandler.hpp>

#include <array>
#include <atomic>
#include <mutex>

namespace olvex::mixscreen
{

/** One output device's lanes in the rings it feeds: its own knob's from the start, and any other
    knob's, or a studio-link set's link rings, prepared on a control thread before output is sent
    there. */
class KnobRingWriters
{
public:
    explicit KnobRingWriters (aspl::ControlDevice& control) : control_ (control) {}

    /** Control threads. False for a value that is no knob, or a ring that takes no more writers. */
    bool Prepare (olvexMixerKnobTypes knob);
    /** Control threads: lanes in the set's link rings (kept alive with it); once. */
    bool PrepareLinks (std::shared_ptr<StudioLinkState> state);

    /** IO threads: the lane, or null when none was prepared. */
    RingWriter* Get (olvexMixerKnobTypes knob) const;
    /** IO threads: the lane in link ring 0..3, or null. */
    RingWriter* GetLink (int link) const;

private:
    aspl::ControlDevice& control_;
    std::mutex prepareMutex_;
    std::array<std::atomic<RingWriter*>, kKnobCount> writers_ {};
    std::shared_ptr<StudioLinkState> linkState_;
    std::array<std::atomic<RingWriter*>, StudioLinkState::kLinks> linkWriters_ {};
};

class KnobRoutingOutputHandler : public aspl::ControlRequestHandler, public aspl::IORequestHandler
{
public:
    KnobRoutingOutputHandler (std::shared_ptr<aspl::ControlDevice> control, olvexMixerKnobTypes knob);

    /** The client gets its own clock state, started on the shared timeline, and is registered
        with the control device. */
    std::shared_ptr<aspl::Client> OnAddClient (const aspl::ClientInfo& clientInfo) override;
    void OnRemoveClient (std::shared_ptr<aspl::Client> client) override;
    void OnProcessClientOutput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>& stream, Float64 zeroTimestamp,
                                Float64 timestamp, Float32* frames, UInt32 frameCount) override;

    olvexMixerKnobTypes GetKnob() const { return knob_; }
    KnobRingWriters& GetWriters() { return writers_; }

private:
    const std::shared_ptr<aspl::ControlDevice> control_;
    const olvexMixerKnobTypes knob_;
    KnobRingWriters writers_;
};

} // namespace olvex::mixscreen
