#pragma once

#include "common/Clock.h"
#include "usb/DeviceReadinessRegistry.h"
#include "usb/RegistryCollaborators.h"

#include <atomic>

/** Firmware work of the connection manager's own, which closes the gate too. */
class IFirmwareActivity
{
public:
    virtual ~IFirmwareActivity() = default;
    virtual bool isFirmwareUpdateInProgress() const = 0;
};

/** Files the devices held back while firmware work ran, once it has settled (the registry's
    settled bring-up). */
class ISettledDeviceBringUp
{
public:
    virtual ~ISettledDeviceBringUp() = default;
    virtual void bringUpSettledDevices() = 0;
};

/** The device registry's firmware gate and its watchdog. The gate is closed while a device
    waits for confirmation, flashes or re-enumerates, while a dongle update waits for recording to
    end, while the confirmation dialog shows, or while the connection manager reports its own
    firmware work. The watchdog ticks every 5 s while the gate is closed: a flash without state
    change or progress pulse for 60 s is failed, and a gate that stays closed for 5 minutes with
    nothing active is reported once per arming.

    Message thread, except isFirmwareUpdateInProgressFromAnyThread(). */
class FirmwareGateWatchdog
{
public:
    /** The firmware collaborator is the registry's: the gate reports stalls to it and asks it
        about the batch dialog; settle is the registry's settled bring-up. */
    FirmwareGateWatchdog (DeviceReadinessRegistry& readiness, IRegistryFirmwareCollaborator& firmware,
                          ISettledDeviceBringUp& settle);

    /** The connection manager whose firmware work closes the gate too; null for none. */
    void setConnectionManager (const IFirmwareActivity* manager) { connectionManager = manager; }

    /** The gate; also refreshes the answer other threads read. */
    bool isFirmwareUpdateInProgress();

    /** The gate as last evaluated on the message thread, for the crash reporter's watchdog. */
    bool isFirmwareUpdateInProgressFromAnyThread() const { return lastAnswer.load(); }

    /** Arms the watchdog unless it is armed or the gate is open (the flash queue calls this). */
    void arm();

    void watchdogTick();

    static constexpr int tickMs = 5000;
    static constexpr int stallMs = 60000;
    static constexpr int stuckMs = 300000;

    bool dongleUpdateDelayedByRecording = false;
    bool firmwareConfirmationShowing = false;
    bool firmwareWatchdogArmed = false;
    juce::int64 gateActivityStampMs = 0;
    bool gateStuckReported = false;

private:
    void scheduleFirmwareWatchdogTick();
    bool anyFlashActive() const;
    bool connectionManagerBusy() const;

    DeviceReadinessRegistry& readiness;
    IRegistryFirmwareCollaborator& firmware;
    ISettledDeviceBringUp& settle;
    const IFirmwareActivity* connectionManager = nullptr;
    std::atomic<bool> lastAnswer { false };
    std::unique_ptr<olvex::ScheduledCall> pendingTick;
};
