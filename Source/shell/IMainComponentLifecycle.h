#pragma once

#include <JuceHeader.h>

class IMainWindowVisibility;

/** What the application object and the main window ask of the main component (the window's
    content). The defaults do nothing, so a window holding another component works too. */
class IMainComponentLifecycle
{
public:
    virtual ~IMainComponentLifecycle() = default;

    /** System sleep, and a quit request before the loop stops. */
    virtual void handleAppSuspend() {}
    /** System wake. */
    virtual void handleAppResume() {}
    /** Writes every profile change its profiles drawer holds unsaved, when the drawer exists. */
    virtual void savePendingProfileChanges() {}
    /** Display sleep: the mixer page container stops its panels and the device screens. */
    virtual void handleScreensDidSleep() {}
    /** Display wake: the mixer page container restarts, then every device screen renderer
        (Mixes in serial order, then the Mix Screen) restarts its timer and drawing. */
    virtual void handleScreensDidWake() {}
    /** True while a device's firmware is being written; quitting then would break the device. */
    virtual bool isFirmwareUpdateInProgress() { return false; }
};

/** Makes the main window's content. */
class IMainComponentFactory
{
public:
    virtual ~IMainComponentFactory() = default;
    virtual std::unique_ptr<juce::Component> createMainComponent (IMainWindowVisibility& window) = 0;
};
