/*
 * Forwards start and stop requests to a restartable duplex unit and reads a device's nominal
 * sample rate straight from Core Audio.
 */
#include "HubDuplexUnit.h"

#include "CFSupport.h"
#include "CoreAudioUtilities.h"
#include "OlvexDeviceHub.h"

namespace olvex::systemaudio
{
HubDuplexUnit& HubDuplexUnit::hub()
{
    static HubDuplexUnit unit;
    return unit;
}

void HubDuplexUnit::stop()
{
    if (unit != nullptr)
        unit->stop();
}

// Gives 0.0 when the UID names no device or the rate cannot be read, so callers can tell failure
// from a real rate.
double HubDuplexUnit::getDeviceSampleRate (const juce::String& uid) const
{
    AudioObjectID device = kAudioObjectUnknown;
    const auto name = cf::makeString (uid.toStdString());
    if (getAudioDeviceFromUID (name.get(), &device) != noErr || device == kAudioObjectUnknown)
        return 0.0;
    constexpr AudioObjectPropertyAddress rate { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                                                kAudioObjectPropertyElementMain };
    Float64 value = 0.0;
    UInt32 size = sizeof (value);
    return AudioObjectGetPropertyData (device, &rate, 0, nullptr, &size, &value) == noErr ? value : 0.0;
}

void HubDuplexUnit::start (const juce::String& uid, double sampleRate, DuplexAudioCallback callback, void* userData)
{
    // Only start() fetches the hub's unit; before that, stop() finds null and does nothing.
    if (unit == nullptr)
        unit = &OlvexDeviceHub::getInstance().getDuplexUnit();
    unit->deviceUID = cf::makeString (uid.toStdString());
    unit->sampleRate = sampleRate;
    unit->callback = callback;
    unit->userData = userData;
    // Comes last because create() takes no arguments: the device, rate and callback have to be in
    // the unit's fields already.
    unit->create();
}
} // namespace olvex::systemaudio
