/*
 * Turns the byte counts of IO callbacks into stereo float frames and hands the buffers, with their
 * timestamps, to rings. Reads go straight to a ring, while writes go through a RingWriter that the
 * constructor takes from its ring once. The client, stream and zero timestamp are ignored, so the
 * two-channel layout is fixed here and not asked of the stream.
 */
#include "IOHandlers.h"

namespace olvex::mixscreen
{

namespace
{
// Two 4-byte samples make 8 bytes, so a 4096-byte buffer holds 512 frames.
constexpr UInt32 kBytesPerStereoFrame = 2 * sizeof (Float32);

void writeStereo (RingWriter* writer, const void* bytes, UInt32 bytesCount, Float64 timestamp)
{
    // A null writer means the ring gave out no lane; the samples are then dropped.
    if (writer != nullptr)
        writer->Write (static_cast<const Float32*> (bytes), bytesCount / kBytesPerStereoFrame, timestamp);
}
} // namespace

void InputHandler::OnReadClientInput (const std::shared_ptr<aspl::Client>&, const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp,
                                      void* bytes, UInt32 bytesCount)
{
    ring_->Read (static_cast<Float32*> (bytes), bytesCount / kBytesPerStereoFrame, timestamp);
}

// ring_ must stay declared before writer_: members are initialised in that order, and AddWriter is
// called on the ring already moved into place.
MixedOutputHandler::MixedOutputHandler (std::shared_ptr<StereoFloatBuffer> ring) : ring_ (std::move (ring)), writer_ (ring_->AddWriter())
{
}

void MixedOutputHandler::OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp, const void* bytes,
                                             UInt32 bytesCount)
{
    writeStereo (writer_, bytes, bytesCount, timestamp);
}

InputOutputHandler::InputOutputHandler (std::shared_ptr<StudioLinkState> state, std::shared_ptr<const StereoFloatBuffer> readRing,
                                        std::shared_ptr<StereoFloatBuffer> writeRing)
    : state_ (std::move (state)), readRing_ (std::move (readRing)), writeRing_ (std::move (writeRing)), writer_ (writeRing_->AddWriter())
{
}

void InputOutputHandler::OnReadClientInput (const std::shared_ptr<aspl::Client>&, const std::shared_ptr<aspl::Stream>&, Float64,
                                            Float64 timestamp, void* bytes, UInt32 bytesCount)
{
    readRing_->Read (static_cast<Float32*> (bytes), bytesCount / kBytesPerStereoFrame, timestamp);
}

void InputOutputHandler::OnWriteMixedOutput (const std::shared_ptr<aspl::Stream>&, Float64, Float64 timestamp, const void* bytes,
                                             UInt32 bytesCount)
{
    writeStereo (writer_, bytes, bytesCount, timestamp);
}

} // namespace olvex::mixscreen
