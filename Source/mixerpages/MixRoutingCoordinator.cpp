/*
 * Puts one of the two mixes at a time on the selected listening device. Panel toggles and device
 * changes install a new router and start the route at once. Endpoint notifications are only queued
 * under pendingLock, and handleAsyncUpdate acts on them later, so the notifying thread never
 * touches router or routedDevice. routedDevice holds what the router returned for its route, and
 * later removals are matched against it.
 */
#include "mixerpages/MixRoutingCoordinator.h"

#include "systemaudio/AudioEndpointNotificationHub.h"

MixRoutingCoordinator::MixRoutingCoordinator (std::shared_ptr<ListeningDeviceChangeUI> listening, std::shared_ptr<OutputMonitorMixSelectorUI> monitor,
                                              Listener* l, HardwareType type, IAudioRouterFactory& routerFactory)
    : listeningPanel (std::move (listening)),
      monitorPanel (std::move (monitor)),
      routers (routerFactory),
      router (routers.makeRouter (type)),
      listener (l),
      hardwareType (type)
{
    // Registered once the members are built, since a notification can come from another thread as
    // soon as the hub knows this object.
    AudioEndpointNotificationHub::get().addReceiver (this);
}

MixRoutingCoordinator::~MixRoutingCoordinator()
{
    // Unregistering comes before cancelling: a notification arriving between the two steps would
    // otherwise trigger a fresh update after the cancel.
    AudioEndpointNotificationHub::get().removeReceiver (this);
    cancelPendingUpdate();
    {
        const juce::ScopedLock sl (pendingLock);
        pendingNotifications.clear();
    }
    router.reset();
}

juce::String MixRoutingCoordinator::routableDevice() const
{
    if (listeningPanel == nullptr)
        return {};
    auto device = listeningPanel->getActivePersonalListeningDevice();
    // Turning noDevice into an empty string leaves callers one test to make. A non-empty result
    // also proves that listeningPanel is not null.
    return device == ListeningDeviceChangeUI::noDevice ? juce::String() : device;
}

void MixRoutingCoordinator::replaceRouter()
{
    // hardwareType is read here, so a changed type takes effect with the next replacement and not
    // on the running route. routedDevice described the old router's route and must go with it.
    router = routers.makeRouter (hardwareType);
    routedDevice.clear();
}

void MixRoutingCoordinator::route (mixerRecordingDevice mix, const juce::String& device)
{
    routedDevice = router->startRoutingOutputMixToListeningDevice (mix, device);
}

void MixRoutingCoordinator::mixUIToggledOn (juce::Component* panel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool personal = panel != nullptr && panel == listeningPanel.get();
    const bool audience = panel != nullptr && panel == monitorPanel.get();
    if (! personal && ! audience)
        return;

    // The other panel goes off directly: telling it through its own setActive would come back here.
    if (personal && monitorPanel != nullptr)
        monitorPanel->setActive (false);
    if (audience && listeningPanel != nullptr)
    {
        listeningPanel->getFader().repaint();
        listeningPanel->setActive (false);
    }

    const auto mix = personal ? mixerRecordingDevice::PersonalMix : mixerRecordingDevice::AudienceMix;
    if (const auto device = routableDevice(); device.isNotEmpty())
    {
        replaceRouter();
        route (mix, device);
    }
    // Told even when no device could take the route.
    if (listener != nullptr)
        listener->changeMonitorMix (mix);
}

// With the personal panel active, an unchanged device is skipped unless force is set; the audience
// branch reroutes on each call. An empty name leaves the route alone, while noDevice replaces the
// router and starts nothing.
void MixRoutingCoordinator::listeningDeviceChanged (bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (listeningPanel == nullptr)
        return;
    const auto device = listeningPanel->getActivePersonalListeningDevice();
    if (listeningPanel->isActive())
    {
        if (device.isNotEmpty() && (device != lastPersonalDevice || force))
        {
            replaceRouter();
            if (device != ListeningDeviceChangeUI::noDevice)
                route (mixerRecordingDevice::PersonalMix, device);
        }
        lastPersonalDevice = device;
    }
    else if (monitorPanel != nullptr && monitorPanel->isActive() && device.isNotEmpty())
    {
        replaceRouter();
        if (device != ListeningDeviceChangeUI::noDevice)
            route (mixerRecordingDevice::AudienceMix, device);
    }
}

void MixRoutingCoordinator::OnAudioDeviceNotification (Notification notification, const std::wstring& deviceId)
{
    if (notification == Notification::deviceStateChanged || notification == Notification::propertyValueChanged)
        return;
    {
        const juce::ScopedLock sl (pendingLock);
        pendingNotifications.emplace_back (notification, juce::String (deviceId.c_str()));
    }
    triggerAsyncUpdate();
}

void MixRoutingCoordinator::handleAsyncUpdate()
{
    decltype (pendingNotifications) notifications;
    {
        const juce::ScopedLock sl (pendingLock);
        // Swapping under the lock keeps notifying threads from waiting while the router is queried
        // below.
        std::swap (notifications, pendingNotifications);
    }

    for (const auto& [code, id] : notifications)
    {
        if (routedDevice.isNotEmpty() && routedDevice == id && code == Notification::deviceRemoved)
        {
            // Removal outranks rerouting: leaving the loop stops a later endpoint match from
            // overwriting this with routeAgain.
            pendingAction = PendingAction::routedDeviceGone;
            break;
        }
        if (const auto endpoint = router->getRoutedInputEndpointId(); endpoint.isNotEmpty() && endpoint == id)
            pendingAction = PendingAction::routeAgain;
    }

    if (pendingAction == PendingAction::routedDeviceGone)
    {
        // Releases this reference before the replacement is made; replaceRouter alone would create
        // the new router first.
        router.reset();
        replaceRouter();
    }
    else if (pendingAction == PendingAction::routeAgain && ! (routedDevice.isNotEmpty() && router->isRouteHealthy()))
    {
        // Reached when nothing is routed or the router reports an unhealthy route. The same router
        // is used again.
        const auto device = routableDevice();
        if (device.isNotEmpty() && listeningPanel->isActive())
            route (mixerRecordingDevice::PersonalMix, device);
        else if (device.isNotEmpty() && monitorPanel != nullptr && monitorPanel->isActive())
            route (mixerRecordingDevice::AudienceMix, device);
    }
    pendingAction = PendingAction::none;
}
