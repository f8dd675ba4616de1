// The hidden mixer devices that the companion application opens by UID. Their inputs carry rings
// side by side, one stereo pair each; their outputs fill rings that input devices present.
//
//   MixScreen  24 in: Mic, Chat, Music, Game, Browser, System, Aux 1, Aux 2, Link In 1..4 (knobs 1,
//              3..9, 13..16); 12 out: personal mix, audience mix, voice-chat mic, VOD tracks 1..3
//   Mix        10 in: Chat, Music, Game, Browser, System (knobs 3..7); 2 out: the implicit personal mix
//   PMAM        4 in: the personal mix, then the audience mix; no output
//   StudioMultiLink  8 in: the four link rings; 8 out: the Link In knob rings 13..16
//
// A read leaves the knob rings it consumed silent at those sample times, so that the adds of
// the next lap start from silence: every source of Mix and StudioMultiLink, the first eight of
// MixScreen (the Link In rings are also heard by the link devices), none of PMAM.
#pragma once

#include "StereoFloatBuffer.h"
#include "StudioLinkState.h"

#include <aspl/IORequestHandler.hpp>

#include <array>
#include <memory>

namespace aspl
{
class ControlDevice;
}

namespace olvex::mixscreen
{

enum class MixerKind : UInt32
{
    MixScreen = 0,
    Mix = 1,
    PMAM = 2,
    StudioMultiLink = 3
};

class MixerIORequestHandler : public aspl::IORequestHandler
{
public:
    static constexpr int kMaxSources = 12;
    static constexpr int kMaxDestinations = 6;

    /** MixScreen: the knob rings of the table above; destinations in this order. */
    MixerIORequestHandler (const std::shared_ptr<aspl::ControlDevice>& control,
                           const std::array<std::shared_ptr<StereoFloatBuffer>, kMaxDestinations>& destinations);
    /** Mix: knobs 3..7 into one destination. */
    MixerIORequestHandler (const std::shared_ptr<aspl::ControlDevice>& control, std::shared_ptr<StereoFloatBuffer> destination);
    /** PMAM: two sources, nothing written. */
    MixerIORequestHandler (std::shared_ptr<StereoFloatBuffer> personalMix, std::shared_ptr<StereoFloatBuffer> audienceMix);
    /** StudioMultiLink: the state's link rings in, its Link In knob rings out. */
    explicit MixerIORequestHandler (std::shared_ptr<StudioLinkState> state);

    MixerKind GetKind() const { return kind_; }

    void OnReadClientInput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>& stream, Float64 zeroTimestamp,
                            Float64 timestamp, void* bytes, UInt32 bytesCount) override;
    void OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>& stream, Float64 zeroTimestamp, Float64 timestamp, const void* bytes,
                             UInt32 bytesCount) override;

    /** Silences every source and destination ring of a MixScreen or Mix mixer (control threads,
        also while IO runs); asked of any other kind it does nothing. */
    void MixScreenClearEverything();

private:
    void AddDestination (std::shared_ptr<StereoFloatBuffer> ring);

    const MixerKind kind_;
    int sourceCount_ = 0, clearedSourceCount_ = 0, destinationCount_ = 0;
    std::array<std::shared_ptr<StereoFloatBuffer>, kMaxSources> sources_;
    std::array<std::shared_ptr<StereoFloatBuffer>, kMaxDestinations> destinations_;
    std::array<RingWriter*, kMaxDestinations> writers_ {};
    const std::shared_ptr<StudioLinkState> studioLinkState_;
};

} // namespace olvex::mixscreen
