/*
 * Watches over the firmware gate, which counts as closed while any update, confirmation or delayed
 * dongle update is pending. Arming starts a chain of single ticks, each scheduling the next while
 * the gate stays closed. A tick fails flashes that stopped making progress and reports a gate held
 * closed with nothing visibly active. Once the gate opens, settled devices are brought up, the
 * dialog may close and the chain ends until armed again.
 */
#include "usb/FirmwareGateWatchdog.h"

#include "diagnostics/CrashReporting.h"
#include "diagnostics/OlvexLog.h"

FirmwareGateWatchdog::FirmwareGateWatchdog (DeviceReadinessRegistry& r, IRegistryFirmwareCollaborator& f,
                                            ISettledDeviceBringUp& s)
    : readiness (r), firmware (f), settle (s)
{
}

bool FirmwareGateWatchdog::connectionManagerBusy() const
{
    // Without a connection manager this source never holds the gate.
    return connectionManager != nullptr && connectionManager->isFirmwareUpdateInProgress();
}

bool FirmwareGateWatchdog::isFirmwareUpdateInProgress()
{
    const bool busy = readiness.anyUpdateActive() || dongleUpdateDelayedByRecording || firmwareConfirmationShowing
                      || connectionManagerBusy();
    lastAnswer = busy;
    return busy;
}

bool FirmwareGateWatchdog::anyFlashActive() const
{
    // Narrower than anyUpdateActive: a record still awaiting confirmation does not count as a
    // flash.
    for (auto& [serial, record] : readiness.all())
        if (record.state == ReadinessState::Updating || record.state == ReadinessState::PostReset)
            return true;
    return false;
}

void FirmwareGateWatchdog::arm()
{
    // The armed flag keeps repeated calls from restarting the tick or resetting the stuck timer.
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
        settle.bringUpSettledDevices();
        firmware.closeFirmwareDialogIfBatchSettled();
        firmwareWatchdogArmed = false;
        return;
    }

    const auto now = olvex::Clock::get().nowMs();
    // Collected first, since removing a record inside the loop would invalidate the iteration over
    // the same map.
    std::vector<std::pair<juce::String, juce::String>> stalled; // serial, family word
    for (auto& [serial, record] : readiness.all())
    {
        if (record.state != ReadinessState::Updating && record.state != ReadinessState::PostReset)
            continue;
        // Progress counts from the later of entering the state and the last pulse: entered at 1000
        // with a pulse at 41000, the stall time runs from 41000. A pulse older than the state is
        // ignored.
        auto last = record.stateSinceMs;
        juce::int64 pulse = 0;
        if (DeviceReadinessRegistry::lastProgressPulse (serial, pulse) && pulse > last)
            last = pulse;
        if (now - last >= stallMs)
            stalled.emplace_back (serial, DeviceReadinessRegistry::familyWord (record.hardwareType));
    }
    for (auto& [serial, family] : stalled)
    {
        firmware.pushFirmwareDeviceStatus (serial, family, FirmwareDeviceUiState::Failed, "watchdog: no progress for 60 s");
        // Dropping the record stops it from holding the gate; the queue advances only after all
        // stalled records are gone.
        readiness.remove (serial);
    }
    if (! stalled.empty())
    {
        firmware.advanceFirmwareFlashQueue();
        settle.bringUpSettledDevices();
        firmware.closeFirmwareDialogIfBatchSettled();
    }

    // Asked again because the removals above may have opened the gate.
    if (! gateStuckReported && isFirmwareUpdateInProgress())
    {
        if (anyFlashActive() || firmwareConfirmationShowing || dongleUpdateDelayedByRecording || firmware.isFirmwareDialogOpen())
        {
            // Visible activity restarts the stuck timer, so only an unbroken quiet stretch of
            // stuckMs is reported.
            gateActivityStampMs = now;
        }
        else if (now - gateActivityStampMs >= stuckMs)
        {
            // Limits the report to one per arming; arm clears it.
            gateStuckReported = true;
            const auto details = "registry={" + readiness.debugStateSummary() + "} udcmFw="
                                 + (connectionManagerBusy() ? "1" : "0");
            OlvexLog::milestone ("firmware", "gate stuck with no active update: " + details);
            CrashReporting::reportFirmwareGateStuck (details);
        }
    }

    // The gate may have opened during this tick; disarming then lets a later arm start a new
    // chain.
    if (isFirmwareUpdateInProgress())
        scheduleFirmwareWatchdogTick();
    else
        firmwareWatchdogArmed = false;
}
