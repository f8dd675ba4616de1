#pragma once

#include <JuceHeader.h>

#include "common/HardwareType.h"
#include "common/MixerChannelTypes.h"
#include "mixerpages/StripInputRouting.h"
#include "mixerpages/ListeningDeviceChangeUI.h"
#include "mixerpages/OutputMonitorMixSelectorUI.h"
#include "systemaudio/AudioDeviceNotificationInterface.h"
#include "systemaudio/IAudioRouter.h"

#include <memory>
#include <utility>
#include <vector>

/** Keeps the two monitor panels of a mixer page exclusive (the personal listening-device panel and
    the audience-monitor panel), plays the monitored mix (1 personal, 2 audience) on the selected
    personal listening device and tells the page which mix that is. A notice that the routed
    device went drops the route until the next toggle or device change. Message thread, but for
    OnAudioDeviceNotification (any thread). */
class MixRoutingCoordinator : public IActiveMonitorMixToggle,
                              public AudioDeviceNotificationInterface,
                              public juce::AsyncUpdater
{
public:
    /** The page. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void changeMonitorMix (mixerRecordingDevice monitored) = 0;
    };

    /** Registers with the process's audio-device notification hub until destruction. */
    MixRoutingCoordinator (std::shared_ptr<ListeningDeviceChangeUI> listeningPanel, std::shared_ptr<OutputMonitorMixSelectorUI> monitorPanel,
                           Listener* listener, HardwareType hardwareType, IAudioRouterFactory& routers = IAudioRouterFactory::platform());
    ~MixRoutingCoordinator() override;

    void mixUIToggledOn (juce::Component* panel) override;
    void listeningDeviceChanged (bool force) override;
    void OnAudioDeviceNotification (Notification notification, const std::wstring& deviceId) override;
    void handleAsyncUpdate() override;

    /** The hand-over to another mixing device: routers made from now on are for this type. */
    void setHardwareType (HardwareType type) noexcept { hardwareType = type; }
    HardwareType getHardwareType() const noexcept { return hardwareType; }
    IAudioRouter& getRouter() noexcept { return *router; }
    /** What the router returned for the current route; empty when none. */
    const juce::String& getRoutedDevice() const noexcept { return routedDevice; }

private:
    enum class PendingAction
    {
        none,
        routedDeviceGone,
        routeAgain
    };

    /** The selected personal listening device, if it can take a route. */
    juce::String routableDevice() const;
    void replaceRouter();
    void route (mixerRecordingDevice mix, const juce::String& device);

    std::shared_ptr<ListeningDeviceChangeUI> listeningPanel;
    std::shared_ptr<OutputMonitorMixSelectorUI> monitorPanel;
    IAudioRouterFactory& routers;
    std::shared_ptr<IAudioRouter> router;
    Listener* listener;
    HardwareType hardwareType;
    juce::String routedDevice;
    PendingAction pendingAction = PendingAction::none;
    juce::String lastPersonalDevice;
    std::vector<std::pair<Notification, juce::String>> pendingNotifications;
    juce::CriticalSection pendingLock;

    JUCE_DECLARE_NON_COPYABLE (MixRoutingCoordinator)
};
