#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "shell/MicComponentBase.h"

#include <memory>

class CustomLookAndFeel;
class IApplicationCommandRegisterAndRemove;
class IDefaultDeviceResetThreadManager;
class IMixerClockSourceControl;
class INextApplicationCommandTarget;
class IStudioLinkCoordinatorWiring;
class MicParameterInterface;
class SoftwareManager;
class StudioOutgoingEncoderActionManager;
class ThesyconDllAndDeviceHandleManagement;

/** The mixer page host of the Mic, the Studio or the Headset as the main component drives it: the
    long-lived page that mixes for its device kind while such a device clocks the mixer and no Mix
    Screen is connected. The pages' floor builds the hosts; every operation does nothing by
    default. Message thread. */
class DeviceMixerHost : public MicComponentBase
{
public:
    using MicComponentBase::MicComponentBase;

    /** Builds the page for that serial when the host's gates let it, else only records it. */
    virtual void enableMixing (const juce::String& serial) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serial); }
    virtual void stopMixing() { OLVEX_SEAM_DEFAULT(); }
    /** True while mixing runs here (the page and its panel exist). */
    virtual bool isMixing() const { OLVEX_SEAM_DEFAULT(); return false; }
    /** The serial the host shows or mixes for; empty: none. */
    virtual juce::String getActiveSerial() const { OLVEX_SEAM_DEFAULT(); return {}; }
    /** The application-assignment manager of the page, started again. */
    virtual void initializeAssignmentsManager() { OLVEX_SEAM_DEFAULT(); }
    /** The page's hotkeys, registered anew on the page's command registry. */
    virtual void reregisterHotkeys() { OLVEX_SEAM_DEFAULT(); }
    /** Stops the page's automatic default-device reset. */
    virtual void stopAutoDeviceTimer() { OLVEX_SEAM_DEFAULT(); }
    /** The mixing device is back: route every application listed on a strip to its channel again. */
    virtual void reapplyAppAssignments() { OLVEX_SEAM_DEFAULT(); }

    // The Studio host only.
    /** The Studio whose headphone output the page's strips use; null: none. */
    virtual void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (studio); }
    /** Routes the Studio encoder's events of the Studio's hardware type to the page. */
    virtual void routeStudioEncoder (StudioOutgoingEncoderActionManager& actions) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (actions); }
    /** The coordinator tells the host the second computer's applications, and the page sends
        assignments through it. */
    virtual void connectLinkCoordinator (IStudioLinkCoordinatorWiring& coordinator) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (coordinator); }
};

/** What the main component builds its mixer page hosts with. */
struct DeviceMixerHostArguments
{
    CustomLookAndFeel* lookAndFeel = nullptr;
    IDefaultDeviceResetThreadManager* resetThreads = nullptr;
    IMixerClockSourceControl* clockSource = nullptr;
    std::shared_ptr<ThesyconDllAndDeviceHandleManagement> deviceHandles;
    std::shared_ptr<SoftwareManager> softwareManager;
    IApplicationCommandRegisterAndRemove* commandRegistry = nullptr;
    INextApplicationCommandTarget* nextCommandTarget = nullptr;
    StudioOutgoingEncoderActionManager* encoderActions = nullptr;
};

struct DeviceMixerHosts
{
    std::shared_ptr<DeviceMixerHost> mic, studio, headset;
};
