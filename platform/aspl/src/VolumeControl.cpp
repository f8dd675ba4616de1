/*
 * Keeps one volume level and presents it both as a scalar from 0 to 1 and as decibels. Only the
 * scalar is stored; decibels are worked out from it on each read and turned back into it on each
 * write. Property writes decode a Float32 and go through the same setters as direct calls, so
 * clamping and change notices apply to both.
 */
#include <aspl/VolumeControl.hpp>

#include "PropertyValue.hpp"

#include <algorithm>
#include <cmath>

namespace aspl
{

VolumeControl::VolumeControl (std::shared_ptr<const Context> context, const VolumeControlParameters& params)
    : Object (std::move (context), kAudioVolumeControlClassID, kAudioLevelControlClassID),
      params_ (params),
      scalar_ (std::clamp (params.InitialScalarValue, 0.0f, 1.0f))
{
}

// Linear in decibels: with a range of -60 to 0, scalar 0.5 gives -60 + 0.5 * 60 = -30.
Float32 VolumeControl::GetDecibelValue() const
{
    return params_.MinDecibelValue + GetScalarValue() * (params_.MaxDecibelValue - params_.MinDecibelValue);
}

OSStatus VolumeControl::SetScalarValue (Float32 value)
{
    // NaN would pass through clamp and compare unequal to itself, giving a notice on every call.
    if (std::isnan (value))
        return kAudioHardwareIllegalOperationError;
    value = std::clamp (value, 0.0f, 1.0f);
    // Both properties are announced because they derive from the same scalar; writing the current
    // value again announces nothing.
    if (scalar_.exchange (value) != value)
        NotifyPropertiesChanged ({ { kAudioLevelControlPropertyScalarValue, kAudioObjectPropertyScopeGlobal, 0 },
                                   { kAudioLevelControlPropertyDecibelValue, kAudioObjectPropertyScopeGlobal, 0 } });
    return kAudioHardwareNoError;
}

OSStatus VolumeControl::SetDecibelValue (Float32 value)
{
    if (std::isnan (value))
        return kAudioHardwareIllegalOperationError;
    // With -60 to 0, -30 gives 30 / 60 = 0.5. An empty or reversed range can't be divided by, so
    // it gives full scale.
    const Float32 range = params_.MaxDecibelValue - params_.MinDecibelValue;
    return SetScalarValue (range > 0.0f ? (value - params_.MinDecibelValue) / range : 1.0f);
}

OSStatus VolumeControl::ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                                      detail::PropertyValue& out) const
{
    switch (address.mSelector)
    {
        case kAudioControlPropertyScope: out.Set<UInt32> (params_.Scope); break;
        case kAudioControlPropertyElement: out.Set<UInt32> (params_.Element); break;
        case kAudioLevelControlPropertyScalarValue: out.Set<Float32> (GetScalarValue()); break;
        case kAudioLevelControlPropertyDecibelValue: out.Set<Float32> (GetDecibelValue()); break;
        case kAudioLevelControlPropertyDecibelRange: out.Set (AudioValueRange { params_.MinDecibelValue, params_.MaxDecibelValue }); break;
        default: return Object::ReadProperty (address, qualifierDataSize, qualifierData, out);
    }
    return kAudioHardwareNoError;
}

bool VolumeControl::IsWritableProperty (const AudioObjectPropertyAddress& address) const
{
    return address.mSelector == kAudioLevelControlPropertyScalarValue || address.mSelector == kAudioLevelControlPropertyDecibelValue;
}

OSStatus VolumeControl::WriteProperty (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data)
{
    Float32 value = 0.0f;
    if (auto status = detail::ReadValue (dataSize, data, value); status != kAudioHardwareNoError)
        return status;
    // Every selector but the scalar one is taken as decibels, so callers must first have checked
    // IsWritableProperty.
    return address.mSelector == kAudioLevelControlPropertyScalarValue ? SetScalarValue (value) : SetDecibelValue (value);
}

} // namespace aspl
