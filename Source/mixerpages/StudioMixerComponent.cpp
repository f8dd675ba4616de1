/*
 * Builds the Studio's strips and fills in the hooks of the shared mixer page. The two drop hooks
 * turn an application into a link channel, 0 for none and 1 to 4 for a Link In strip, and hand it
 * to the assigner; their result tells whether the drop was dealt with here. The encoder press and
 * the end of a rebuild both look for the first microphone strip. Ahead of a link channel count
 * change the tick is stopped first, then the listening device and the routes, and the mixer last.
 */
#include "StudioMixerComponent.h"

#include "devices/StudioLinkTracking.h"

namespace
{
using K = olvexMixerKnobTypes;

juce::String assignerSuffix (const IStudioSecondPCAppAssigner* assigner)
{
    // Marks log lines of drops that went no further than the log.
    return assigner == nullptr ? " (assigner interface NULL)" : "";
}
} // namespace

StudioMixerComponent::StudioMixerComponent (std::shared_ptr<MixerData> data, CustomLookAndFeel* look, const juce::String& serial,
                                            const juce::String& title, std::shared_ptr<SourceNameList> names,
                                            std::shared_ptr<MixerAppAssignmentsManager> assignments,
                                            std::shared_ptr<DefaultDeviceSettingThread> defaultDevices,
                                            std::shared_ptr<ThesyconDllAndDeviceHandleManagement> handles, std::shared_ptr<IMixerControl> mixer,
                                            IApplicationCommandRegisterAndRemove* registry, INextApplicationCommandTarget* next, Services services)
    : DeviceMixerComponent (PageKind::studio, std::move (data), look, serial, title, std::move (names), std::move (assignments),
                            std::move (defaultDevices), std::move (handles), std::move (mixer), registry, next, std::move (services))
{
}

std::shared_ptr<DeviceMixerKnobUI> StudioMixerComponent::makeStrip (std::shared_ptr<faderData> fader)
{
    // Read before the call below, which moves the fader away: arguments have no fixed order of
    // evaluation, so reading it there could meet an empty pointer.
    const auto type = fader->tolvanKnobType;
    return std::make_shared<StudioMixerKnobUI> (std::move (fader), getCustomLookAndFeel(),
                                                listeningDeviceUI.get(), type, mixerControl, sourceNameList, this, this,
                                                getServices().appDevices, routerFactory());
}

void StudioMixerComponent::setMicParameterInterfaceForStudioHeadphonesPld (std::shared_ptr<MicParameterInterface> studio)
{
    listeningDeviceUI->setStudioParameterInterface (studio);
    // The panel has been given its own copy above, so the pointer can be moved into the member,
    // which muteAllOnSelectedStudioMicOccurred() uses.
    studioHeadphonesInterface = std::move (studio);
}

void StudioMixerComponent::muteAllOnSelectedStudioMicOccurred (const bool& muted)
{
    if (studioHeadphonesInterface != nullptr)
        studioHeadphonesInterface->setMuteStateFromAppUI (muted);
}

bool StudioMixerComponent::studioEncoderQuickPress (bool pressed)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto it = std::find_if (knobUIs.begin(), knobUIs.end(), [] (auto& s) { return s->getKnobType() == K::Mic; });
    if (it == knobUIs.end())
        return false;
    // Other mute modes ignore the press, yet the result is still true: it reports that a
    // microphone strip exists, not that the mute changed.
    if ((*it)->getFader()->muteMode == MuteModes::MuteToAll)
        (*it)->muteStateChanged (pressed, MuteButtonType::KnobPress);
    return true;
}

void StudioMixerComponent::studioLinkChannelCountChangeIncoming()
{
    JUCE_ASSERT_MESSAGE_THREAD
    centralTiming->stopThread (2000);
    listeningDeviceUI->removeSelectedDeviceAudioControl();
    routingCoordinator->listeningDeviceChanged (false);
    outputMonitorUI->getRouter().stopRoutingAudio();
    for (auto& s : knobUIs)
    {
        const auto type = s->getKnobType();
        // The same three types that knobstrips::isInputKnob() accepts.
        if (type == K::Mic || type == K::Hardware || type == K::Hardware2)
            s->stopInputRoutes();
    }
    // The platform's software mixer has no stop; the call keeps the hand-over's order.
    if (auto mixer = mixerControl.get())
        mixer->stop();
}

void StudioMixerComponent::rebuildFinished()
{
    auto it = std::find_if (knobUIs.begin(), knobUIs.end(), [] (auto& s) { return s->getKnobType() == K::Mic; });
    if (it == knobUIs.end())
    {
        // With no microphone strip there is no mute state to hand on, so the page is only laid
        // out.
        resized();
        return;
    }
    // The fader holds the button's mute state, and the strip takes it over from there after the
    // rebuild.
    if (auto* mic = dynamic_cast<StudioMixerKnobUI*> (it->get()))
        mic->setMicOrStudioMuteForMuteAll ((*it)->getFader()->buttonMuteState);
}

bool StudioMixerComponent::pageDropHandled (IMixScreenAppListDragDropItem& item)
{
    // Applications of this computer are left to the caller.
    if (! item.isThisItemASecondPCApp())
        return false;
    const auto name = item.getItemName();
    olvexLinkTrackingLog ("StudioMixer unassign -> channel 0: '" + name + "'" + assignerSuffix (secondPCAppAssigner));
    if (secondPCAppAssigner != nullptr)
        secondPCAppAssigner->setSecondPCAppAssignment (name, 0);
    // True even without an assigner, so the caller does not treat the second computer's
    // application as one of its own.
    return true;
}

bool StudioMixerComponent::stripAssignmentHandled (olvexMixerKnobTypes type, const juce::String& app)
{
    // Relies on the four Link In types having consecutive values in the enum, as does the channel
    // number below.
    if (type < K::LinkIn1 || type > K::LinkIn4)
        return false;
    // With LinkIn1 at 13, LinkIn3 is 15 and gives 15 - 13 + 1 = channel 3.
    const int channel = (int) type - (int) K::LinkIn1 + 1;
    olvexLinkTrackingLog ("StudioMixer drop -> Link " + juce::String (channel) + ": '" + app + "'" + assignerSuffix (secondPCAppAssigner));
    if (secondPCAppAssigner != nullptr)
        secondPCAppAssigner->setSecondPCAppAssignment (app, channel);
    return true;
}
