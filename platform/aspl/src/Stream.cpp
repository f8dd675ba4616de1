/*
 * Describes one audio stream: its format, the formats it offers, its direction and channel
 * position. A format change is packed into a function that applies and announces it; with a device
 * attached it goes to RequestConfigurationChange, otherwise it runs at once. formatMutex_ guards
 * the current format and the list of available ones, while channel count and frame size are also
 * stored apart so they can be read without it.
 */
#include <aspl/Device.hpp>
#include <aspl/Stream.hpp>

#include "PropertyValue.hpp"

namespace aspl
{

AudioStreamBasicDescription MakeFloatFormat (Float64 sampleRate, UInt32 channelCount)
{
    AudioStreamBasicDescription format {};
    format.mSampleRate = sampleRate;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    format.mBitsPerChannel = 32;
    format.mChannelsPerFrame = channelCount;
    format.mFramesPerPacket = 1;
    // One float is 4 bytes and channels are interleaved, so stereo gives 8 bytes per frame. A
    // linear PCM packet is one frame, hence the same size below.
    format.mBytesPerFrame = 4 * channelCount;
    format.mBytesPerPacket = format.mBytesPerFrame;
    return format;
}

Stream::Stream (std::shared_ptr<const Context> context, const StreamParameters& params)
    : Object (std::move (context), kAudioStreamClassID, kAudioObjectClassID), params_ (params)
{
    ApplyFormat (params.Format);
}

AudioObjectPropertyScope Stream::GetScope() const
{
    return params_.Direction == Direction::Input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;
}

// Sets the format and its two derived copies together; a change to format_ made elsewhere would
// leave channels_ and bytesPerFrame_ stale.
void Stream::ApplyFormat (const AudioStreamBasicDescription& format)
{
    {
        std::lock_guard<std::mutex> lock (formatMutex_);
        format_ = format;
    }
    channels_.store (format.mChannelsPerFrame);
    bytesPerFrame_.store (format.mBytesPerFrame);
}

AudioStreamBasicDescription Stream::GetPhysicalFormat() const
{
    std::lock_guard<std::mutex> lock (formatMutex_);
    return format_;
}

std::vector<AudioStreamRangedDescription> Stream::GetAvailablePhysicalFormats() const
{
    std::lock_guard<std::mutex> lock (formatMutex_);
    if (! availableFormats_.empty())
        return availableFormats_;
    // With no list set, the current format is the one choice, with a rate range of a single value,
    // such as 48000 to 48000. format_ is read directly because GetPhysicalFormat would lock
    // formatMutex_ a second time.
    return { { format_, { format_.mSampleRate, format_.mSampleRate } } };
}

OSStatus Stream::SetAvailablePhysicalFormatsAsync (std::vector<AudioStreamRangedDescription> formats)
{
    // The lambda captures this as a plain pointer, so the stream must outlive a change that is
    // still pending.
    auto apply = [this, formats = std::move (formats)]
    {
        {
            std::lock_guard<std::mutex> lock (formatMutex_);
            availableFormats_ = formats;
        }
        NotifyPropertiesChanged ({ { kAudioStreamPropertyAvailablePhysicalFormats, kAudioObjectPropertyScopeGlobal, 0 },
                                   { kAudioStreamPropertyAvailableVirtualFormats, kAudioObjectPropertyScopeGlobal, 0 } });
    };
    if (device_ == nullptr)
    {
        apply();
        return kAudioHardwareNoError;
    }
    return device_->RequestConfigurationChange (std::move (apply));
}

OSStatus Stream::SetPhysicalFormatAsync (const AudioStreamBasicDescription& format)
{
    // Zero sizes are refused because frame counts are found by dividing by the frame size.
    if (format.mFormatID != kAudioFormatLinearPCM || format.mBytesPerFrame == 0 || format.mChannelsPerFrame == 0)
        return kAudioDeviceUnsupportedFormatError;
    auto apply = [this, format]
    {
        ApplyFormat (format);
        NotifyPropertiesChanged ({ { kAudioStreamPropertyPhysicalFormat, kAudioObjectPropertyScopeGlobal, 0 },
                                   { kAudioStreamPropertyVirtualFormat, kAudioObjectPropertyScopeGlobal, 0 } });
    };
    if (device_ == nullptr)
    {
        apply();
        return kAudioHardwareNoError;
    }
    return device_->RequestConfigurationChange (std::move (apply));
}

UInt32 Stream::ConvertBytesToFrames (UInt32 bytes) const
{
    const UInt32 bytesPerFrame = GetBytesPerFrame();
    // Rounds down: at 8 bytes per frame, 20 bytes are 2 frames. A frame size of zero gives 0
    // instead of a division by zero.
    return bytesPerFrame > 0 ? bytes / bytesPerFrame : 0;
}

// The device is held as a plain pointer and not kept alive; once it is set, format changes go
// through it. The controls are shared.
void Stream::AttachControls (Device* device, std::shared_ptr<VolumeControl> volume, std::shared_ptr<MuteControl> mute)
{
    device_ = device;
    volume_ = std::move (volume);
    mute_ = std::move (mute);
}

OSStatus Stream::ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                               detail::PropertyValue& out) const
{
    switch (address.mSelector)
    {
        case kAudioStreamPropertyIsActive: out.Set<UInt32> (1); break;
        case kAudioStreamPropertyDirection: out.Set<UInt32> (params_.Direction == Direction::Input ? 1 : 0); break;
        case kAudioStreamPropertyTerminalType: out.Set<UInt32> (params_.TerminalType); break;
        case kAudioStreamPropertyStartingChannel: out.Set<UInt32> (params_.StartingChannel); break;
        case kAudioStreamPropertyLatency: out.Set<UInt32> (params_.Latency); break;
        // The virtual and physical formats are one and the same here.
        case kAudioStreamPropertyVirtualFormat:
        case kAudioStreamPropertyPhysicalFormat: out.Set (GetPhysicalFormat()); break;
        case kAudioStreamPropertyAvailableVirtualFormats:
        case kAudioStreamPropertyAvailablePhysicalFormats: out.SetArray (GetAvailablePhysicalFormats()); break;
        default: return Object::ReadProperty (address, qualifierDataSize, qualifierData, out);
    }
    return kAudioHardwareNoError;
}

} // namespace aspl
