#include "usb/FirmwareGateWatchdog.h"

#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"

namespace
{
bool ask (const std::function<bool()>& fn) { return fn ? fn() : false; }
void run (const std::function<void()>& fn) { if (fn) fn(); }
} // namespace

FirmwareGateWatchdog::FirmwareGateWatchdog (DeviceReadinessRegistry& r, Hooks h) : readiness (r), hooks (std::move (h)) {}

bool FirmwareGateWatchdog::isFirmwareUpdateInProgress()
{
    const bool busy = readiness.anyUpdateActive() || dongleUpdateDelayedByRecording || firmwareConfirmationShowing
                      || ask (hooks.connectionManagerBusy);
    lastAnswer = busy;
    return busy;
}

bool FirmwareGateWatchdog::anyFlashActive() const
{
    for (auto& [serial, record] : readiness.all())
        if (record.state == ReadinessState::Updating || record.state == ReadinessState::PostReset)
            return true;
    return false;
}

void FirmwareGateWatchdog::arm()
{
    if (firmwareWatchdogArmed || ! isFirmwareUpdateInProgress())
        return;
    firmwareWatchdogArmed = true;
    gateActivityStampMs = olvex::Clock::get().nowMs();
    gateStuckReported = false;
    scheduleFirmwareWatchdogTick();
}

void FirmwareGateWatchdog::scheduleFirmwareWatchdogTick()
{
    // The handle dies with this object, so a tick never runs after the registry is gone.
    pendingTick = olvex::Clock::get().callAfter (tickMs, [this] { watchdogTick(); });
}

void FirmwareGateWatchdog::watchdogTick()
{
    if (! isFirmwareUpdateInProgress())
    {
        run (hooks.bringUpSettledDevices);
        run (hooks.closeFirmwareDialogIfBatchSettled);
        firmwareWatchdogArmed = false;
        return;
    }

    const auto now = olvex::Clock::get().nowMs();
    std::vector<std::pair<juce::String, juce::String>> stalled; // serial, family word
    for (auto& [serial, record] : readiness.all())
    {
        if (record.state != ReadinessState::Updating && record.state != ReadinessState::PostReset)
            continue;
        auto last = record.stateSinceMs;
        juce::int64 pulse = 0;
        if (DeviceReadinessRegistry::lastProgressPulse (serial, pulse) && pulse > last)
            last = pulse;
        if (now - last >= stallMs)
            stalled.emplace_back (serial, DeviceReadinessRegistry::familyWord (record.hardwareType));
    }
    for (auto& [serial, family] : stalled)
    {
        if (hooks.pushFirmwareDeviceStatus)
            hooks.pushFirmwareDeviceStatus (serial, family, failedUiState, "watchdog: no progress for 60 s");
        readiness.remove (serial);
    }
    if (! stalled.empty())
    {
        run (hooks.advanceFirmwareFlashQueue);
        run (hooks.bringUpSettledDevices);
        run (hooks.closeFirmwareDialogIfBatchSettled);
    }

    if (! gateStuckReported && isFirmwareUpdateInProgress())
    {
        if (anyFlashActive() || firmwareConfirmationShowing || dongleUpdateDelayedByRecording || ask (hooks.firmwareDialogOpen))
        {
            gateActivityStampMs = now;
        }
        else if (now - gateActivityStampMs >= stuckMs)
        {
            gateStuckReported = true;
            const auto details = "registry={" + readiness.debugStateSummary() + "} udcmFw="
                                 + (ask (hooks.connectionManagerBusy) ? "1" : "0");
            OlvexLog::milestone ("firmware", "gate stuck with no active update: " + details);
            CrashReporting::reportFirmwareGateStuck (details);
        }
    }

    if (isFirmwareUpdateInProgress())
        scheduleFirmwareWatchdogTick();
    else
        firmwareWatchdogArmed = false;
}
