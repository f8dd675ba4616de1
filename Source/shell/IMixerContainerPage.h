#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>
#include "common/HardwareType.h"

#include <memory>
#include <vector>

class IMixerControl;
class MicParameterInterface;
class IWinUsbDeviceInterfaceProvider;
class INextApplicationCommandTarget;
class IStudioLinkCoordinatorWiring;
class StudioOutgoingEncoderActionManager;

/** What the main component asks of the mixing page of the Mix and the Mix Screen ("mixerAssignments"),
    which sits on a floor above the shell. Message thread; the defaults do nothing. */
class IMixerContainerPage
{
public:
    virtual ~IMixerContainerPage() = default;

    virtual void setUsbDevices (IWinUsbDeviceInterfaceProvider* devices) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (devices); }
    virtual void setParentCommandTarget (INextApplicationCommandTarget* target) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (target); }
    virtual void setEncoderActions (StudioOutgoingEncoderActionManager* actions) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (actions); }

    /** Builds the Mix Screen page, or gives it its device again. */
    virtual void enableMixingForMixScreen() { OLVEX_SEAM_DEFAULT(); }
    /** Hands the Mix Screen page over to the clock source's mixer. */
    virtual void setMixerControl (std::shared_ptr<IMixerControl> mixer) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (mixer); }
    /** Reads the application assignments again (the Mix Screen set-up). */
    virtual void initializeAssignments() { OLVEX_SEAM_DEFAULT(); }
    /** Routes the Studio encoder's events for a Mix Screen to the Mix Screen page. */
    virtual void routeMixScreenEncoders (StudioOutgoingEncoderActionManager& routes) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (routes); }
    virtual void setListOfConnectedHeadsets (const std::vector<juce::String>& serials) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (serials); }
    virtual void studioLinkChannelCountChangeIncoming() { OLVEX_SEAM_DEFAULT(); }
    /** The Studio's link channel count changed: the assignments view follows the channel mode. */
    virtual void studioLinkChannelCountChanged() { OLVEX_SEAM_DEFAULT(); }
    /** A Studio mixes beside the Mix Screen: the coordinator tells the page host the second
        computer's applications, and the Mix Screen page (now or once built) sends its Link In
        assignments through it. */
    virtual void connectLinkCoordinator (IStudioLinkCoordinatorWiring& coordinator) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (coordinator); }
    /** The Studio whose headphone output and microphone mute the Mix Screen page drives (a Studio
        clocks the mixer beside the Mix Screen); null: none. */
    virtual void setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (studio); }
    /** The Studio whose headphone output the first Mix page (lowest serial) drives while nothing
        clocks the software mixer; null: none. Nothing without a Mix page. */
    virtual void setStudioHeadphonesInterfaceForFirstMix (std::shared_ptr<MicParameterInterface> studio) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (studio); }
    /** Mixing is about to be suspended for the Mix Screen: the assignment checks and the page's
        tick stop until the next set-up. */
    virtual void stopMixScreenMixing() { OLVEX_SEAM_DEFAULT(); }
    /** The mixing device came back: the applications listed on the Mix Screen page's knobs are routed
        to their channels again. False when the page has no view to do it (none, or a Mix mixes). */
    virtual bool reapplyApplicationAssignments() { OLVEX_SEAM_DEFAULT(); return false; }
    /** Stops the Mix Screen page's default-device upkeep. */
    virtual void stopAutoDeviceTimer() { OLVEX_SEAM_DEFAULT(); }
    virtual bool hasMixScreenPage() const { OLVEX_SEAM_DEFAULT(); return false; }

    virtual void handleAppSuspend() { OLVEX_SEAM_DEFAULT(); }
    virtual void handleAppResume() { OLVEX_SEAM_DEFAULT(); }
    /** The first hotkey target of the chain below the page, given null. */
    virtual juce::ApplicationCommandTarget* getNextApplicationCommandTarget (juce::ApplicationCommandTarget* target)
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (target);
        return nullptr;
    }
};
