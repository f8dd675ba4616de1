// A mute control of a device scope. The framework keeps the value; it does not silence any audio.
#pragma once

#include <aspl/Object.hpp>

#include <atomic>

namespace aspl
{

struct MuteControlParameters
{
    AudioObjectPropertyScope Scope = kAudioObjectPropertyScopeOutput;
    AudioObjectPropertyElement Element = kAudioObjectPropertyElementMain;
};

class MuteControl : public Object
{
public:
    MuteControl (std::shared_ptr<const Context> context, const MuteControlParameters& params = {});

    AudioObjectPropertyScope GetScope() const { return params_.Scope; }
    AudioObjectPropertyElement GetElement() const { return params_.Element; }
    bool GetIsMuted() const { return muted_.load(); }
    /** A change is announced. */
    OSStatus SetIsMuted (bool muted);

protected:
    OSStatus ReadProperty (const AudioObjectPropertyAddress& address, UInt32 qualifierDataSize, const void* qualifierData,
                           detail::PropertyValue& out) const override;
    bool IsWritableProperty (const AudioObjectPropertyAddress& address) const override;
    OSStatus WriteProperty (const AudioObjectPropertyAddress& address, UInt32 dataSize, const void* data) override;

private:
    const MuteControlParameters params_;
    std::atomic<bool> muted_ { false };
};

} // namespace aspl
