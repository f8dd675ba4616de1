#pragma once

#include "common/SeamDefaults.h"

// What the main component reads of and sets on the mixing-device manager besides the mixing state
// (MixingStateInterfaces.h): its listener, its first-check hooks and flags, and the missing-device
// dialog. Every default does nothing; message thread.

#include <JuceHeader.h>
#include "common/HardwareType.h"

class IWinUsbDeviceInterfaceProvider;

/** Told when the mixing device changes, goes missing, comes back or is given up. */
class IMixingDeviceListener
{
public:
    virtual ~IMixingDeviceListener() = default;
    virtual void mixerClockSourceDeviceUpdated() { OLVEX_SEAM_DEFAULT(); }
    /** Declared for the listeners; the manager never sends it. */
    virtual void mixingAboutToBeSuspendedForHW (HardwareType) { OLVEX_SEAM_DEFAULT(); }
    virtual void mixerDeviceRemoved() { OLVEX_SEAM_DEFAULT(); }
    virtual void mixerDeviceReconnected() { OLVEX_SEAM_DEFAULT(); }
    virtual void proceedWithoutMixing() { OLVEX_SEAM_DEFAULT(); }
};

/** While it answers true (an update waits for devices to leave, a firmware update runs), the
    manager's settle tick and its missing-device dialog wait. */
class IMixingPostponement
{
public:
    virtual ~IMixingPostponement() = default;
    virtual bool shouldPostponeMixing() { OLVEX_SEAM_DEFAULT(); return false; }
};

/** The manager as the main component drives it. */
class IMixingDeviceManagement
{
public:
    virtual ~IMixingDeviceManagement() = default;
    virtual void addMixingListener (IMixingDeviceListener*) { OLVEX_SEAM_DEFAULT(); }
    virtual void removeMixingListener (IMixingDeviceListener*) { OLVEX_SEAM_DEFAULT(); }
    virtual void setMixingPostponement (IMixingPostponement*) { OLVEX_SEAM_DEFAULT(); }
    /** The registry, once it exists. */
    virtual void setMixingDeviceInterfaceProvider (IWinUsbDeviceInterfaceProvider*) { OLVEX_SEAM_DEFAULT(); }
    virtual void mixingFirstHardwareCheckComplete() { OLVEX_SEAM_DEFAULT(); }
    virtual void mixingResetFirstHardwareCheck() { OLVEX_SEAM_DEFAULT(); }
    virtual bool isMixingFirstHardwareCheckDone() { OLVEX_SEAM_DEFAULT(); return false; }
    /** Set on system sleep, cleared on wake: ticks do nothing and no dialog shows meanwhile. */
    virtual void setSuspended (bool) { OLVEX_SEAM_DEFAULT(); }
    /** Set whenever the mixer control was dropped or replaced; reading clears it. */
    virtual bool takeMixerChangedForUI() { OLVEX_SEAM_DEFAULT(); return false; }
    /** Driver-mode changes are still pending. */
    virtual bool hasPendingDriverActions() { OLVEX_SEAM_DEFAULT(); return false; }
    /** Closes the missing-device dialog without a report (before the application quits). */
    virtual void closeMissingDeviceDialog() { OLVEX_SEAM_DEFAULT(); }
};
