/*
 * Holds a mute switch and exposes it as a boolean control object. Object::SetPropertyData reaches
 * WriteProperty, which decodes the value and goes through SetIsMuted, so writes from the host and
 * direct calls share one path for storing and notifying.
 */
#include <aspl/MuteControl.hpp>

#include "PropertyValue.hpp"

namespace aspl
{

MuteControl::MuteControl (std::shared_ptr<const Context> context, const MuteControlParameters& params)
    : Object (std::move (context), kAudioMuteControlClassID, kAudioBooleanControlClassID), params_ (params)
{
}

OSStatus MuteControl::SetIsMuted (bool muted)
{
    // exchange stores the new state and returns the old one in one step, so setting the same state
    // again sends no notification.
    if (muted_.exchange (muted) != muted)
        NotifyPropertyChanged (kAudioBooleanControlPropertyValue);
    return kAudioHardwareNoError;
}

OSStatus MuteControl::ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                                    detail::PropertyValue& out) const
{
    switch (address.mSelector)
    {
        case kAudioControlPropertyScope: out.Set<UInt32> (params_.Scope); break;
        case kAudioControlPropertyElement: out.Set<UInt32> (params_.Element); break;
        case kAudioBooleanControlPropertyValue: out.Set<UInt32> (GetIsMuted() ? 1 : 0); break;
        default: return Object::ReadProperty (address, qualifierDataSize, qualifierData, out);
    }
    return kAudioHardwareNoError;
}

bool MuteControl::IsWritableProperty (const AudioObjectPropertyAddress& address) const
{
    return address.mSelector == kAudioBooleanControlPropertyValue;
}

OSStatus MuteControl::WriteProperty (const AudioObjectPropertyAddress&, UInt32 dataSize, const void* data)
{
    UInt32 value = 0;
    if (auto status = detail::ReadValue (dataSize, data, value); status != kAudioHardwareNoError)
        return status;
    // Any non-zero value mutes: a written 2 becomes true and reads back as 1.
    return SetIsMuted (value != 0);
}

} // namespace aspl
