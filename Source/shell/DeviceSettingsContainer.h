#pragma once

#include "common/SeamDefaults.h"

#include "shell/DeviceNameHandlers.h"
#include "shell/MicComponentBase.h"

#include <memory>

class IMicStudioDriverProfileChangeListener;
class IWinUsbDeviceInterfaceProvider;

/** The page container of a Mic's, a Studio's or a Headset's settings page as the main component
    wires it: besides its family's viewer and rename-listener interfaces, it takes the registry's
    device lookup and its family's name handler once they exist. The pages' floor builds the
    containers; each operation does nothing by default. Message thread. */
class DeviceSettingsContainer : public MicComponentBase
{
public:
    using MicComponentBase::MicComponentBase;

    /** The registry's device lookup, handed to the page (not owned). */
    virtual void setUsbDeviceAccess (IWinUsbDeviceInterfaceProvider* access) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (access); }
    /** The page takes its own family's handler among the five. */
    virtual void setNameHandlers (const DeviceNameHandlers& handlers) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (handlers); }
    /** Appends a listener of the link channel changes the page makes (the Studio's page alone
        makes any); listeners stay for the page's life. */
    virtual void addDriverProfileChangeListener (IMicStudioDriverProfileChangeListener* listener) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (listener); }
};
