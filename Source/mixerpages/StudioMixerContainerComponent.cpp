/*
 * Decides whether a Studio page may be built, builds it, and passes link, encoder and name events
 * on to the page and the routing panel. Either may be absent, so the handlers test for null before
 * using them. The link coordinator can arrive before or after the page, so it is kept here and
 * handed over both when a page is made and when a coordinator is connected. Encoder listeners are
 * added by routeStudioEncoder() and taken off by releaseEncoderListeners().
 */
#include "mixerpages/StudioMixerContainerComponent.h"

#include "systemaudio/MacDriverSettings.h"

#include <array>

StudioMixerContainerComponent::StudioMixerContainerComponent (const DeviceMixerHostArguments& arguments)
    : DeviceMixerContainerComponent ("StudioMixer", arguments),
      defaultDeviceThread (threadFor (HardwareType::Studio)),
      encoderActions (arguments.encoderActions)
{
}

StudioMixerContainerComponent::~StudioMixerContainerComponent() = default;

std::optional<DeviceMixerContainerComponent::Build> StudioMixerContainerComponent::passGates (const juce::String& serial)
{
    // All three gates must pass: a named serial, no MixScreen present and an active mixer control.
    // An empty result means no page is built.
    if (! isNamed (serial) || clockSource.isMixScreenPresent() || clockSource.getActiveMixerControl() == nullptr)
        return std::nullopt;
    return Build { HardwareType::Studio, HardwareType::Studio, defaultDeviceThread };
}

std::shared_ptr<DeviceMixerComponent> StudioMixerContainerComponent::makePage (PageArguments a)
{
    auto studioPage = std::make_shared<StudioMixerComponent> (a.model, a.look, a.serial, "Mixing Suite", sourceNames, appAssignments,
                                                              a.defaultDeviceThread, driverHandles, a.mixerControl, commandRegistrar, this,
                                                              pageServices);
    // Hands over a coordinator connected before this page existed; it is null if none has been.
    studioPage->setSecondPCAppAssigner (linkCoordinator);
    return studioPage;
}

void StudioMixerContainerComponent::releaseEncoderListeners()
{
    if (encoderActions == nullptr)
        return;
    // Removal goes by hardware type, not by pointer, so the page that was registered is not needed
    // here.
    encoderActions->removeOutgoingEncoderTurnActionListener (HardwareType::Studio);
    encoderActions->removeOutgoingEncoderQuickPressActionListener (HardwareType::Studio);
    encoderActions->removeOutgoingEncoderLongPressActionListener (HardwareType::Studio);
}

void StudioMixerContainerComponent::MicStudioNameChangedActionCallback (const juce::String& serial, const juce::String&)
{
    // The new name itself is not used; a change for another serial leaves the page alone.
    if (page != nullptr && serial == activeSerial)
        page->resized();
}

void StudioMixerContainerComponent::setActiveDeviceSerialNumber (juce::String const& serial)
{
    activeSerial = serial;
    resized();
}

std::shared_ptr<IMicStudioSettingsInterface> StudioMixerContainerComponent::getStudioSettingsInterface()
{
    return std::make_shared<MacDriverSettings> (driverHandles);
}

void StudioMixerContainerComponent::notifyDevicesEnumerated (HardwareType)
{
    // The enumerated type is not looked at: each call asks the driver about the active serial.
    if (auto settings = getStudioSettingsInterface(); settings != nullptr && settings->isMicStudioDriverSetToMixerMode (activeSerial))
    {
        setVisible (true);
        // JUCE reports a visibility change only when the flag really flips; the direct call makes
        // the reaction run even if the component was already visible.
        visibilityChanged();
    }
}

void StudioMixerContainerComponent::studioLinkChannelCountChanged()
{
    if (page != nullptr)
        page->UpdatedFromProfileTree (page->getMixerData().get(), true);
    if (routingPanel != nullptr)
        routingPanel->driverProfileChanged();
}

void StudioMixerContainerComponent::studioLinkChannelCountChangeIncoming()
{
    // The cast of a null page is null as well, so this one test also covers having no page.
    if (auto* studioPage = dynamic_cast<StudioMixerComponent*> (page.get()))
        studioPage->studioLinkChannelCountChangeIncoming();
}

void StudioMixerContainerComponent::setStudioAppAssignmentLists (const std::map<juce::String, int>& assignments,
                                                                 const std::vector<juce::String>& unassigned)
{
    if (page == nullptr)
        return;
    // Link In 1..4 are knob types 13..16; a type may be absent from the page.
    std::array<StudioMixerKnobUI*, 4> linkStrips {};
    for (auto& strip : page->getStrips())
    {
        const auto channel = (int) strip->getKnobType() - (int) olvexMixerKnobTypes::LinkIn1 + 1;
        // LinkIn2, type 14, gives channel 2 and slot 1. Types outside 13 to 16 fall out of the
        // range, and of two strips with the same type the first is kept.
        if (channel >= 1 && channel <= 4 && linkStrips[(size_t) channel - 1] == nullptr)
            linkStrips[(size_t) channel - 1] = dynamic_cast<StudioMixerKnobUI*> (strip.get());
    }
    std::array<std::vector<juce::String>, 4> names;
    for (const auto& [name, channel] : assignments)
        if (channel >= 1 && channel <= 4)
            names[(size_t) channel - 1].push_back (name);

    for (size_t c = 0; c < 4; ++c)
    {
        auto* strip = linkStrips[c];
        if (strip == nullptr)
            continue;
        for (const auto& name : names[c])
        {
            // An application belongs to one channel at a time: for a name on channel 2, strip 2
            // adds it and strips 1, 3 and 4 are told to drop it.
            strip->getSourceList().appAssigned (name);
            for (size_t other = 0; other < 4; ++other)
                if (other != c && linkStrips[other] != nullptr)
                    linkStrips[other]->getSourceList().appUnassigned (name);
        }
        // Takes off what the strip still shows but the new assignments do not give it. This also
        // catches a name moved to a channel without a strip, which the loop above skipped.
        for (const auto& shown : strip->getListOfItemNames())
            if (std::find (names[c].begin(), names[c].end(), shown) == names[c].end())
                strip->getSourceList().appUnassigned (shown);
    }
    if (routingPanel != nullptr)
        routingPanel->setLinkAppAssignmentInfo (assignments, unassigned);
}

void StudioMixerContainerComponent::olvexLinkNotResponding()
{
    // Empty lists clear the panel's link information; the Link In strips are not touched.
    if (routingPanel != nullptr)
        routingPanel->setLinkAppAssignmentInfo ({}, {});
}

void StudioMixerContainerComponent::setStudioHeadphonesInterface (std::shared_ptr<MicParameterInterface> studio)
{
    // The interface is not stored in this class, so the call has no effect while there is no
    // Studio page.
    if (auto* studioPage = dynamic_cast<StudioMixerComponent*> (page.get()))
        studioPage->setMicParameterInterfaceForStudioHeadphonesPld (std::move (studio));
}

void StudioMixerContainerComponent::routeStudioEncoder (StudioOutgoingEncoderActionManager& actions)
{
    auto* studioPage = dynamic_cast<StudioMixerComponent*> (page.get());
    if (studioPage == nullptr)
        return;
    // The quick press goes to the page, which mutes the microphone strip; long press and turn go
    // to the listening device panel. The manager is given plain pointers into the page, so
    // releaseEncoderListeners() has to run before the page goes.
    actions.addOutgoingEncoderQuickPressActionListener (studioPage, HardwareType::Studio);
    actions.addOutgoingEncoderLongPressActionListener (&studioPage->getListeningDevicePanel(), HardwareType::Studio);
    actions.addOutgoingEncoderTurnActionListener (&studioPage->getListeningDevicePanel(), HardwareType::Studio);
}

void StudioMixerContainerComponent::connectLinkCoordinator (IStudioLinkCoordinatorWiring& coordinator)
{
    // A coordinator of another class gives null, and that is stored, so pages made later get no
    // assigner.
    linkCoordinator = dynamic_cast<StudioTwoPCLinkCoordinator*> (&coordinator);
    if (linkCoordinator == nullptr)
        return;
    linkCoordinator->setLinkListener (this);
    // A page that already exists gets the coordinator here; a later one gets it in makePage().
    if (auto* studioPage = dynamic_cast<StudioMixerComponent*> (page.get()))
        studioPage->setSecondPCAppAssigner (linkCoordinator);
}
