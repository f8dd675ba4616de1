/*
 * Keeps the readiness record of each device by serial, next to a separate process-wide map of
 * firmware progress times. The records belong to one registry object and take no lock, while the
 * progress map is shared by all threads and is touched only under its own lock. A pulse can
 * therefore be stored for a serial without a record. Removing a serial clears both.
 */
#include "usb/DeviceReadinessRegistry.h"

#include "common/Clock.h"

namespace
{
// A function-local static is built on first use, so a pulse can be noted before any registry
// object exists.
std::map<juce::String, juce::int64>& progressPulseMap()
{
    static std::map<juce::String, juce::int64> pulses;
    return pulses;
}

juce::CriticalSection& progressPulseLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace

void DeviceReadinessRegistry::noteFirmwareProgress (const juce::String& serial)
{
    const auto now = olvex::Clock::get().nowMs();
    const juce::ScopedLock g (progressPulseLock());
    progressPulseMap()[serial] = now;
}

bool DeviceReadinessRegistry::lastProgressPulse (const juce::String& serial, juce::int64& pulseMs)
{
    const juce::ScopedLock g (progressPulseLock());
    auto it = progressPulseMap().find (serial);
    if (it == progressPulseMap().end())
        return false;
    pulseMs = it->second;
    return true;
}

void DeviceReadinessRegistry::setDevice (const juce::String& serial, std::shared_ptr<OlvexUsbDevice> device)
{
    // Looks up with find because operator[] would create a record for an unknown serial.
    if (auto* record = find (serial))
        record->device = std::move (device);
}

void DeviceReadinessRegistry::remove (const juce::String& serial)
{
    records.erase (serial);
    // The lock covers only the pulse map; the records are already erased without it, which holds
    // only on the message thread.
    const juce::ScopedLock g (progressPulseLock());
    progressPulseMap().erase (serial);
}

const char* DeviceReadinessRegistry::stateName (ReadinessState state)
{
    switch (state)
    {
        case ReadinessState::AwaitingConfirm: return "AwaitingConfirm";
        case ReadinessState::Updating: return "Updating";
        case ReadinessState::PostReset: return "PostReset";
        case ReadinessState::Declined: return "Declined";
        case ReadinessState::Ready: return "Ready";
        case ReadinessState::ReadyDeferred: return "ReadyDeferred";
    }
    // Reached only by a number outside the enum; a new state needs its own case above.
    return "?";
}

juce::String DeviceReadinessRegistry::familyWord (HardwareType type)
{
    switch (type)
    {
        case HardwareType::Mic: return "Mic";
        case HardwareType::Mix: return "Mix";
        case HardwareType::MixScreen: return "Mix Screen";
        case HardwareType::Studio: return "Studio";
        case HardwareType::Headset: return "Headset";
        case HardwareType::Dongle: return "Dongle";
        default: return "Device";
    }
}

juce::String DeviceReadinessRegistry::debugStateSummary() const
{
    if (records.empty())
        return "empty";
    juce::String text;
    for (auto& [serial, record] : records)
        text << serial << "=" << stateName (record.state) << " ";
    return text.trimEnd();
}

// Never inserts. The pointer stays valid while other serials come and go, but not after this
// serial is removed.
DeviceReadinessRecord* DeviceReadinessRegistry::find (const juce::String& serial)
{
    auto it = records.find (serial);
    return it == records.end() ? nullptr : &it->second;
}

const DeviceReadinessRecord* DeviceReadinessRegistry::find (const juce::String& serial) const
{
    auto it = records.find (serial);
    return it == records.end() ? nullptr : &it->second;
}

bool DeviceReadinessRegistry::isInState (const juce::String& serial, ReadinessState state) const
{
    auto* record = find (serial);
    return record != nullptr && record->state == state;
}

bool DeviceReadinessRegistry::anyUpdateActive() const
{
    // Relies on the enum order: AwaitingConfirm, Updating and PostReset (0 to 2) lie below
    // Declined (3). A new state counts as active or not by its number.
    for (auto& [serial, record] : records)
        if ((int) record.state < (int) ReadinessState::Declined)
            return true;
    return false;
}
