#pragma once

#include <JuceHeader.h>
#include "usb/UsbDevice.h"

#include <map>
#include <memory>

/** Where a device stands while firmware is compared, confirmed, flashed or re-enumerated. */
enum class ReadinessState : int32_t
{
    AwaitingConfirm = 0,
    Updating = 1,
    PostReset = 2,
    Declined = 3,
    Ready = 4,
    ReadyDeferred = 5
};

struct DeviceReadinessRecord
{
    ReadinessState state = ReadinessState::AwaitingConfirm;
    std::shared_ptr<OlvexUsbDevice> device;
    HardwareType hardwareType = HardwareType::Mic;
    int reEnumerationChecks = 0;
    juce::int64 stateSinceMs = 0; // olvex::Clock time the record last entered Updating or PostReset
};

/** One readiness record per serial (message thread only) and the progress pulses that flashing
    code stamps from any thread. */
class DeviceReadinessRegistry
{
public:
    /** Any thread: the serial's flash made progress now. */
    static void noteFirmwareProgress (const juce::String& serial);

    /** The serial's last progress pulse, if any. */
    static bool lastProgressPulse (const juce::String& serial, juce::int64& pulseMs);

    /** Replaces the record's device (null drops it); nothing when the serial has no record. */
    void setDevice (const juce::String& serial, std::shared_ptr<OlvexUsbDevice> device);

    /** Erases the record and the serial's progress pulse. */
    void remove (const juce::String& serial);

    /** "A1=Updating B2=ReadyDeferred", or "empty". */
    juce::String debugStateSummary() const;

    DeviceReadinessRecord* find (const juce::String& serial);
    const DeviceReadinessRecord* find (const juce::String& serial) const;
    DeviceReadinessRecord& operator[] (const juce::String& serial) { return records[serial]; }

    /** Whether the serial's record is in this state (false without a record). */
    bool isInState (const juce::String& serial, ReadinessState state) const;

    /** True when a record waits for confirmation, is flashing or is re-enumerating. */
    bool anyUpdateActive() const;

    const std::map<juce::String, DeviceReadinessRecord>& all() const { return records; }

    static const char* stateName (ReadinessState state);

    /** "Mic", "Mix", "Mix Screen", "Studio", "Headset", "Dongle", else "Device". */
    static juce::String familyWord (HardwareType type);

private:
    std::map<juce::String, DeviceReadinessRecord> records;
};
