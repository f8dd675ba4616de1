/*
 * Serves the four mixer kinds with one read and one write routine; the constructors differ in
 * which rings they put into sources_ and destinations_, and in how many leading sources are
 * cleared after a read. The index of a ring fixes its place in the stream: ring i uses channels 2i
 * and 2i + 1 of each frame. The lists are filled during construction and not changed later, so the
 * IO callbacks use them without a lock.
 */
#include "MixerIORequestHandler.h"
#include "ControlDevice.h"

#include <aspl/Stream.hpp>

#include <cassert>

namespace olvex::mixscreen
{

namespace
{
using K = olvexMixerKnobTypes;

// The order is the channel layout, and clearing covers a leading run of it: indices 0 to 7 are
// cleared, 8 to 11 keep their samples. A knob moved across that border changes whether its ring is
// silenced.
constexpr std::array<K, 12> kMixScreenSources { K::Mic,  K::Chat, K::Music,   K::Game,    K::Browser, K::System,
                                                 K::Aux1, K::Aux2, K::LinkIn1, K::LinkIn2, K::LinkIn3, K::LinkIn4 };
constexpr int kMixScreenClearedSources = 8; // up to Aux 2: the Link In rings are heard by the link devices too
constexpr std::array<K, 5> kMixSources { K::Chat, K::Music, K::Game, K::Browser, K::System };
} // namespace

MixerIORequestHandler::MixerIORequestHandler (const std::shared_ptr<aspl::ControlDevice>& control,
                                              const std::array<std::shared_ptr<StereoFloatBuffer>, kMaxDestinations>& destinations)
    : kind_ (MixerKind::MixScreen)
{
    // sourceCount_ starts at 0 and ends at 12, which fills sources_ exactly; a longer list needs a
    // larger kMaxSources.
    for (auto knob : kMixScreenSources)
        sources_[(size_t) sourceCount_++] = control->getSharedBuffer (knob);
    clearedSourceCount_ = kMixScreenClearedSources;
    for (auto& ring : destinations)
        AddDestination (ring);
}

MixerIORequestHandler::MixerIORequestHandler (const std::shared_ptr<aspl::ControlDevice>& control, std::shared_ptr<StereoFloatBuffer> destination)
    : kind_ (MixerKind::Mix)
{
    for (auto knob : kMixSources)
        sources_[(size_t) sourceCount_++] = control->getSharedBuffer (knob);
    clearedSourceCount_ = sourceCount_;
    AddDestination (std::move (destination));
}

// The cleared and destination counts stay 0, so reading leaves both mixes intact for other readers
// and a write has nothing to fill.
MixerIORequestHandler::MixerIORequestHandler (std::shared_ptr<StereoFloatBuffer> personalMix, std::shared_ptr<StereoFloatBuffer> audienceMix)
    : kind_ (MixerKind::PMAM)
{
    sources_[(size_t) sourceCount_++] = std::move (personalMix);
    sources_[(size_t) sourceCount_++] = std::move (audienceMix);
}

MixerIORequestHandler::MixerIORequestHandler (std::shared_ptr<StudioLinkState> state)
    : kind_ (MixerKind::StudioMultiLink), studioLinkState_ (std::move (state))
{
    for (int i = 0; i < StudioLinkState::kLinks; ++i)
    {
        // Link i and knob ring i share an index, so link 2 is read on channels 4 and 5 and its
        // knob ring is filled from output channels 4 and 5.
        sources_[(size_t) sourceCount_++] = studioLinkState_->links[(size_t) i];
        AddDestination (studioLinkState_->knobs[(size_t) i]);
    }
    clearedSourceCount_ = sourceCount_;
}

void MixerIORequestHandler::AddDestination (std::shared_ptr<StereoFloatBuffer> ring)
{
    // The writer is taken before the ring is moved from. A null ring still uses up an index, which
    // keeps later destinations on their own channel pairs.
    writers_[(size_t) destinationCount_] = ring != nullptr ? ring->AddWriter() : nullptr;
    destinations_[(size_t) destinationCount_++] = std::move (ring);
}

void MixerIORequestHandler::OnReadClientInput (const std::shared_ptr<aspl::Client>&, const std::shared_ptr<aspl::Stream>& stream, Float64,
                                               Float64 timestamp, void* bytes, UInt32 bytesCount)
{
    const UInt32 channels = stream->GetChannelCount();
    const UInt32 frames = stream->ConvertBytesToFrames (bytesCount);
    auto* out = static_cast<Float32*> (bytes);
    // Each source fills its pair of every frame; a stream narrower than the layout gets what fits.
    for (int s = 0; s < sourceCount_ && (UInt32) (2 * s + 2) <= channels; ++s)
    {
        // The channel count is the stride between frames: in a 10-channel stream source 1 fills
        // out[2] and out[3], then out[12] and out[13]. Source 4 still fits there, as 2 * 4 + 2 =
        // 10; sources past it would be neither read nor cleared.
        sources_[(size_t) s]->Read (out + 2 * s, channels, frames, timestamp);
        // Clearing must follow the read and cover the same frames and timestamp, or samples would
        // be lost before they are copied.
        if (s < clearedSourceCount_)
            sources_[(size_t) s]->Clear (frames, timestamp);
    }
}

void MixerIORequestHandler::OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>& stream, Float64, Float64 timestamp, const void* bytes,
                                                UInt32 bytesCount)
{
    const UInt32 channels = stream->GetChannelCount();
    const UInt32 frames = stream->ConvertBytesToFrames (bytesCount);
    const auto* in = static_cast<const Float32*> (bytes);
    // The last of six destinations needs 2 * 5 + 2 = 12 channels. A missing writer skips its pair
    // without shifting the others.
    for (int d = 0; d < destinationCount_ && (UInt32) (2 * d + 2) <= channels; ++d)
        if (writers_[(size_t) d] != nullptr)
            writers_[(size_t) d]->Write (in + 2 * d, channels, frames, timestamp);
}

void MixerIORequestHandler::MixScreenClearEverything()
{
    // With asserts enabled a call on another kind stops here; with NDEBUG defined the test below
    // returns quietly.
    assert (kind_ == MixerKind::MixScreen || kind_ == MixerKind::Mix);
    if (kind_ != MixerKind::MixScreen && kind_ != MixerKind::Mix)
        return;
    for (int s = 0; s < sourceCount_; ++s)
        sources_[(size_t) s]->ClearEverything();
    for (int d = 0; d < destinationCount_; ++d)
        destinations_[(size_t) d]->ClearEverything();
}

} // namespace olvex::mixscreen
