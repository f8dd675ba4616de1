#pragma once

#include <JuceHeader.h>
#include "usb/UsbDeviceIdentity.h"

#include <cstdint>
#include <functional>
#include <memory>

struct app_info_olvex_mic;
class MicParameterInterface;
class MixParameterInterface;
class HeadsetParameterInterface;
class IStudioOutgoingActions;
class IStudioDeviceLinkCoordination;

/** What the device registry needs of the device classes of the wired and wireless families. Each
    family's device class derives from its contract next to OlvexUsbDevice, so the registry finds
    it with a dynamic cast and has no compile-time tie to the family. Message thread. */

/** Implemented by the Mic's device class. */
class IRegistryMicDevice
{
public:
    virtual ~IRegistryMicDevice() = default;

    /** 16-bit build of the Mic's information block; 0 before a successful handshake. */
    virtual int getFirmwareBuild() = 0;

    /** The information block asked to be flashed (the registry treats it like a wrong build). */
    virtual bool firmwareUpdateRequestedByDevice() = 0;

    /** True for a Mic that enumerated in its compatibility mode. */
    virtual bool isMicCompliant() = 0;

    /** The filing bring-up: stops the poll thread, waiting at most threadStopLimitMs (-1: as long
        as it takes); applies the pipe policies; forgets the first read; rebuilds the parameter
        table; starts the thread, which reads every row and then calls firstReadComplete on the
        message thread. False, with nothing else done, when the thread did not stop in time. */
    virtual bool bringUpForFiling (std::function<void()> firstReadComplete, int threadStopLimitMs) = 0;

    /** A copy of the information block the handshake read. */
    virtual app_info_olvex_mic getAppInfo() = 0;

    virtual IStudioOutgoingActions* getOutgoingActions() = 0;
    virtual void setOutgoingActions (IStudioOutgoingActions* target) = 0;

    /** The device object's parameter interface (same object). */
    virtual MicParameterInterface* micParameterInterface() = 0;

    /** System sleep: System_Suspend 1 is stored for the next write, the poll thread is stopped
        (waiting at most threadStopLimitMs) and, once it stopped, every pending row is written on
        the caller's thread. False when the thread did not stop in time: it stops after its
        current exchange and the rows stay pending for the wake. */
    virtual bool suspendForSleep (int threadStopLimitMs) = 0;

    /** Wake: System_Suspend 0 goes out with the next pass; the poll thread runs again. */
    virtual void resumeAfterSleep() = 0;
};

/** Implemented by the Studio's device class. */
class IRegistryStudioDevice
{
public:
    virtual ~IRegistryStudioDevice() = default;

    /** 16-bit build of the Studio's application-information record. */
    virtual int getFirmwareBuild() = 0;

    /** The information block asked to be flashed (the registry treats it like a wrong build). */
    virtual bool firmwareUpdateRequestedByDevice() = 0;

    /** The filing bring-up: pipe policies, status buffer and failed-read count cleared, parameter
        table reset (reads every row), queued commands dropped, status read into the last-known
        status when it succeeds, the 35 ms timer (re)started. */
    virtual void bringUpForFiling() = 0;

    /** The cached value of a row of the Studio's table. */
    virtual unsigned getRowValue (unsigned row) = 0;

    /** Stores the value in the row and has the device write it (and read it back) before its
        next tick, even when it equals the last confirmed value; returns at once. */
    virtual void storeAndSendRow (unsigned row, unsigned value) = 0;

    virtual IStudioOutgoingActions* getOutgoingActions() = 0;
    virtual void setOutgoingActions (IStudioOutgoingActions* target) = 0;

    /** The device object's parameter interface (same object). */
    virtual MicParameterInterface* studioParameterInterface() = 0;

    /** The second-computer link interface, or null. */
    virtual IStudioDeviceLinkCoordination* linkCoordination() = 0;
    virtual void startLinkCoordinationThread() = 0;

    /** The value of the row that carries the device address; false, with value untouched, when
        no row carries it. */
    virtual bool getRowValueForAddress (unsigned address, unsigned& value) = 0;

    /** Has the device write the value to the row's address (with read-back) before its next
        tick, bypassing the pending writes. The row takes the value only once the device
        confirmed it; a write that fails leaves the row as it was. Returns at once. */
    virtual void sendRowValue (unsigned row, unsigned value) = 0;

    /** Profile version byte of the information block; 0 when not read. */
    virtual int getProfileVersionOnDevice() = 0;

    /** Starts (or restarts) the device's ticks every intervalMs; stopTicking stops them (queued
        commands are still carried out). */
    virtual void startTicking (int intervalMs) = 0;
    virtual void stopTicking() = 0;

    /** Waits at most limitMs for the device to carry out the writes and commands queued so far;
        true when none is left. */
    virtual bool finishQueuedCommands (int limitMs) = 0;
};

/** Implemented by the Mix family's device class (Mix and Mix Screen). The firmware build and the
    boot-animation version come from its parameter interface. */
class IRegistryMixDevice
{
public:
    virtual ~IRegistryMixDevice() = default;

    /** The information block asked to be flashed (the registry treats it like a wrong build). */
    virtual bool firmwareUpdateRequestedByDevice() = 0;

    /** Rebuilds the parameter table (each row read from the device) and applies the pipe
        policies. */
    virtual void initialize() = 0;

    /** Starts the poll thread at normal priority unless it runs. */
    virtual void startPollThreadIfStopped() = 0;

    /** Queues the display's wake-up for the device's own thread; returns at once. */
    virtual void deSuspendScreen() = 0;

    /** After a wake: the next poll pass asks the device whether its original handle still
        answers, and attempts a recovery when it does not. Returns at once. */
    virtual void requestPostResumeProbe() = 0;

    /** The device object's parameter interface (same object). */
    virtual MixParameterInterface* mixParameterInterface() = 0;
};

/** Boot-animation version check and upload of Mix and Mix Screen. */
class ISplashScreenUpdateManager
{
public:
    virtual ~ISplashScreenUpdateManager() = default;
    virtual unsigned getSplashVersion (std::shared_ptr<MixParameterInterface> device, HardwareType type) = 0;
    virtual void updateSplashScreen (std::shared_ptr<MixParameterInterface> device, HardwareType type) = 0;
};

/** Implemented by the headset's device class (a headset on a cable). */
class IRegistryHeadsetDevice
{
public:
    virtual ~IRegistryHeadsetDevice() = default;
    virtual HeadsetParameterInterface* headsetParameterInterface() = 0;
    /** "1.1.1 BUILD 0" from the information block; empty when it was not read. */
    virtual juce::String getFirmwareString() = 0;

    /** Calls ready on the message thread once the headset's parameters have been read on its own
        thread: at once when they have been already, else when the read completes. The registry
        lists the headset only then. Message thread. */
    virtual void whenParametersRead (std::function<void()> ready) = 0;

    /** Calls done on the message thread once the information block has been asked for (answered
        or not), so getFirmwareString has its final text: at once when that happened already. The
        connection manager checks the headset's firmware only then. Message thread. */
    virtual void whenInformationRead (std::function<void()> done) { done(); }

    /** Version of the profile stored on the headset, from its information block; 0 unknown. */
    virtual std::uint32_t getProfileVersionOnDevice() = 0;
};

class IRegistryDongleDevice;

/** Told of a dongle's radio link, on the message thread (the registry). */
class IDongleConnectionStateListener
{
public:
    virtual ~IDongleConnectionStateListener() = default;

    /** A headset has linked (its parameters were read first), or the dongle reports its link again. */
    virtual void thisDongleHasConnectedToHeadset (IRegistryDongleDevice* dongle) = 0;

    /** The link is lost. */
    virtual void thisDongleHasDisconnectedFromHeadset (IRegistryDongleDevice* dongle) = 0;

    /** The headset entered or left its Bluetooth mode. */
    virtual void thisDongleHeadsetBluetoothModeChanged (IRegistryDongleDevice* dongle, bool bluetoothMode) = 0;
};

/** Implemented by the dongle's device class. */
class IRegistryDongleDevice
{
public:
    virtual ~IRegistryDongleDevice() = default;
    virtual HeadsetParameterInterface* headsetParameterInterface() = 0;
    /** Asks the dongle for its firmware: "1.1.0 BUILD 2"; all zero when the query failed. */
    virtual juce::String getFirmwareString() = 0;

    /** 0 no headset, 1 a headset found and its information being read, 2 linked, 3 just lost. */
    virtual int getHeadsetLinkState() = 0;

    /** The linked headset's serial, made safe for keys, paths and log lines; empty unless the link
        state is 1 or 2 and the headset's information was read. */
    virtual juce::String getConnectedHeadsetSN() = 0;

    /** The linked headset's firmware word and profile version as last read; 0 while unknown. */
    virtual std::uint32_t getHeadsetFirmwareWord() = 0;
    virtual std::uint32_t getHeadsetProfileVersion() = 0;

    /** Every headset parameter was read since the link came up. */
    virtual bool areHeadsetParametersRead() = 0;

    /** The last link probe failed on USB (the dongle itself is going away). */
    virtual bool lastProbeUsbFailed() = 0;

    /** Asks the dongle's thread to read the headset's information again (while linked). */
    virtual void requestHeadsetInfoRecheck() = 0;

    /** Sets the one connection-state listener; a link in place is reported to it at once
        (posted). Message thread. */
    virtual void addDongleConnectionStateListener (IDongleConnectionStateListener* listener) = 0;
};
