#pragma once

#include "AUHALRestartableWrapper.h"
#include "common/IDuplexAudioUnit.h"

namespace olvex::systemaudio
{
/** The microphone pages' view of a restartable duplex unit: the device hub's own (hub()), or any
    other wrapper (tests). Main thread. */
class HubDuplexUnit final : public IDuplexAudioUnit
{
public:
    explicit HubDuplexUnit (AUHALRestartableWrapper& wrapper) : unit (&wrapper) {}

    /** Over OlvexDeviceHub::getInstance()'s unit, reached at the first start (so a program that
        never records a test does not make the hub for it). */
    static HubDuplexUnit& hub();

    void stop() override;
    bool hasUnit() const override { return unit != nullptr && unit->hasUnit(); }
    double getDeviceSampleRate (const juce::String& uid) const override;
    void start (const juce::String& uid, double sampleRate, DuplexAudioCallback callback, void* userData) override;

private:
    HubDuplexUnit() = default;

    AUHALRestartableWrapper* unit = nullptr; // null: the hub's, not reached yet
};
} // namespace olvex::systemaudio
