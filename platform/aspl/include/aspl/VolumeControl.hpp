// A volume control of a device scope: a scalar 0..1, also shown in decibels over a fixed range.
// The framework keeps the value; it does not scale any audio by it.
#pragma once

#include <aspl/Object.hpp>

#include <atomic>

namespace aspl
{

struct VolumeControlParameters
{
    AudioObjectPropertyScope Scope = kAudioObjectPropertyScopeOutput;
    AudioObjectPropertyElement Element = kAudioObjectPropertyElementMain;
    Float32 MinDecibelValue = -96.0f;
    Float32 MaxDecibelValue = 0.0f;
    Float32 InitialScalarValue = 1.0f;
};

class VolumeControl : public Object
{
public:
    VolumeControl (std::shared_ptr<const Context> context, const VolumeControlParameters& params = {});

    AudioObjectPropertyScope GetScope() const { return params_.Scope; }
    AudioObjectPropertyElement GetElement() const { return params_.Element; }
    Float32 GetScalarValue() const { return scalar_.load(); }
    Float32 GetDecibelValue() const;
    /** Clamped to 0..1; a change is announced. */
    OSStatus SetScalarValue (Float32 value);
    OSStatus SetDecibelValue (Float32 value);

protected:
    OSStatus ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                           detail::PropertyValue& out) const override;
    bool IsWritableProperty (const AudioObjectPropertyAddress& address) const override;
    OSStatus WriteProperty (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override;

private:
    const VolumeControlParameters params_;
    std::atomic<Float32> scalar_;
};

} // namespace aspl
