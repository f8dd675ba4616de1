// One stream of a device: its direction, first channel and format. Formats are linear PCM; the
// physical format is the one IO buffers carry.
#pragma once

#include <aspl/Object.hpp>

#include <atomic>
#include <vector>

namespace aspl
{

enum class Direction
{
    Output,
    Input
};

/** Float32, packed and interleaved, at the rate and channel count given. */
AudioStreamBasicDescription MakeFloatFormat (Float64 sampleRate, UInt32 channelCount);

struct StreamParameters
{
    aspl::Direction Direction = aspl::Direction::Output;
    UInt32 StartingChannel = 1;
    AudioStreamBasicDescription Format = MakeFloatFormat (44100.0, 2);
    UInt32 Latency = 0;
    UInt32 TerminalType = 0;
};

class Device;
class VolumeControl;
class MuteControl;

class Stream : public Object
{
public:
    Stream (std::shared_ptr<const Context> context, const StreamParameters& params);

    aspl::Direction GetDirection() const { return params_.Direction; }
    AudioObjectPropertyScope GetScope() const;
    UInt32 GetStartingChannel() const { return params_.StartingChannel; }
    UInt32 GetLatency() const { return params_.Latency; }
    UInt32 GetTerminalType() const { return params_.TerminalType; }

    AudioStreamBasicDescription GetPhysicalFormat() const;
    AudioStreamBasicDescription GetVirtualFormat() const { return GetPhysicalFormat(); }
    /** One entry per format and rate range the stream offers; the physical format alone unless set. */
    std::vector<AudioStreamRangedDescription> GetAvailablePhysicalFormats() const;
    std::vector<AudioStreamRangedDescription> GetAvailableVirtualFormats() const { return GetAvailablePhysicalFormats(); }
    /** Applied at once before the device is published, else as a configuration change the server
        performs while the device does no IO. */
    OSStatus SetAvailablePhysicalFormatsAsync (std::vector<AudioStreamRangedDescription> formats);
    OSStatus SetPhysicalFormatAsync (const AudioStreamBasicDescription& format);

    // For IO threads: lock-free.
    UInt32 GetChannelCount() const { return channels_.load (std::memory_order_relaxed); }
    UInt32 GetBytesPerFrame() const { return bytesPerFrame_.load (std::memory_order_relaxed); }
    UInt32 ConvertBytesToFrames (UInt32 bytes) const;
    UInt32 ConvertFramesToBytes (UInt32 frames) const { return frames * GetBytesPerFrame(); }

    /** The volume and mute controls made with it (AddStreamWithControlsAsync), else null. */
    std::shared_ptr<VolumeControl> GetVolumeControl() const { return volume_; }
    std::shared_ptr<MuteControl> GetMuteControl() const { return mute_; }

protected:
    OSStatus ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                           detail::PropertyValue& out) const override;

private:
    friend class Device;
    void AttachControls (Device* device, std::shared_ptr<VolumeControl> volume, std::shared_ptr<MuteControl> mute);
    void ApplyFormat (const AudioStreamBasicDescription& format);

    const StreamParameters params_;
    Device* device_ = nullptr; // the owning device, set when added
    std::shared_ptr<VolumeControl> volume_;
    std::shared_ptr<MuteControl> mute_;

    mutable std::mutex formatMutex_;
    AudioStreamBasicDescription format_ {};
    std::vector<AudioStreamRangedDescription> availableFormats_;
    std::atomic<UInt32> channels_ { 0 }, bytesPerFrame_ { 0 };
};

} // namespace aspl
