// The IO handlers that move audio between Core Audio's buffers and the rings, at the sample times
// of each operation. They run on IO threads: no lock, no allocation, nothing that blocks.
#pragma once

#include "StereoFloatBuffer.h"
#include "StudioLinkState.h"

#include <aspl/IORequestHandler.hpp>

#include <memory>

namespace olvex::mixscreen
{

/** Gives each client of an input device the ring's audio. */
class InputHandler : public aspl::IORequestHandler
{
public:
    explicit InputHandler (std::shared_ptr<const StereoFloatBuffer> ring) : ring_ (std::move (ring)) {}

    void OnReadClientInput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>& stream, Float64 zeroTimestamp,
                            Float64 timestamp, void* bytes, UInt32 bytesCount) override;

private:
    const std::shared_ptr<const StereoFloatBuffer> ring_;
};

/** Puts an output device's mix of its clients into a ring, overwriting what it put there a lap before. */
class MixedOutputHandler : public aspl::IORequestHandler
{
public:
    explicit MixedOutputHandler (std::shared_ptr<StereoFloatBuffer> ring);

    void OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>& stream, Float64 zeroTimestamp, Float64 timestamp, const void* bytes,
                             UInt32 bytesCount) override;

private:
    const std::shared_ptr<StereoFloatBuffer> ring_;
    RingWriter* const writer_;
};

/** A studio link device: its clients hear one ring and play into another. */
class InputOutputHandler : public aspl::IORequestHandler
{
public:
    InputOutputHandler (std::shared_ptr<StudioLinkState> state, std::shared_ptr<const StereoFloatBuffer> readRing,
                        std::shared_ptr<StereoFloatBuffer> writeRing);

    void OnReadClientInput (const std::shared_ptr<aspl::Client>& client, const std::shared_ptr<aspl::Stream>& stream, Float64 zeroTimestamp,
                            Float64 timestamp, void* bytes, UInt32 bytesCount) override;
    void OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>& stream, Float64 zeroTimestamp, Float64 timestamp, const void* bytes,
                             UInt32 bytesCount) override;

    const std::shared_ptr<StudioLinkState>& GetState() const { return state_; }

private:
    const std::shared_ptr<StudioLinkState> state_;
    const std::shared_ptr<const StereoFloatBuffer> readRing_;
    const std::shared_ptr<StereoFloatBuffer> writeRing_;
    RingWriter* const writer_;
};

} // namespace olvex::mixscreen
