#pragma once
// What the knob strips of every mixer page share about their sources: the input devices routed into
// a strip's mixer input (a router per device, the underrun check of its last good start, what the
// capture-device poll saw last) and the names of the knob's mixer input and application channel.
#include "common/HardwareType.h"
#include "common/MixerChannelTypes.h"
#include "systemaudio/IAudioRouter.h"
#include "systemaudio/RoutingUnderrunCheckThread.h"

#include <JuceHeader.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/** Makes the routers of input devices into a mixer input; the strips' default makes the platform's. */
class IAudioRouterFactory
{
public:
    virtual ~IAudioRouterFactory() = default;
    virtual std::shared_ptr<IAudioRouter> makeRouter (HardwareType pageHardwareType);
    /** The platform's routers. */
    static IAudioRouterFactory& platform();
};

namespace knobstrips
{
/** The mixer input a router feeds: "Mic", "Aux 1", "Aux 2"; empty for other knob types. */
juce::String mixerInputName (olvexMixerKnobTypes type);
/** The channel name of the application-assignment table; empty for knob types without one. */
juce::String applicationChannel (olvexMixerKnobTypes type);
/** The knobs that input devices are routed into: the microphone and the two hardware inputs. */
bool isInputKnob (olvexMixerKnobTypes type) noexcept;

/** An application dragged onto a strip: a row of a source list or of the application list. */
struct DraggedApplication
{
    juce::String name;
    bool secondPCApp = false;
};
/** The application a drag carries; none when its source is no application row. */
std::optional<DraggedApplication> draggedApplication (const juce::DragAndDropTarget::SourceDetails& details);
} // namespace knobstrips

/** The routes of input devices into one strip's mixer input. A route's router lives from its
    routing until it is stopped, routed anew or the owner goes; releasing a router ends its route.
    Each successful start gets an underrun checker, which reads the count here on its own thread and
    re-attempts the route here. A replaced checker is asked to stop and destroyed once its thread has
    ended, so the message thread never waits on one; the owner hands this object to release(), which
    waits a bounded time. Message thread, but for getRoutedDeviceOverruns. */
class StripInputRouting : private RoutingUnderrunCheckThread::Listener
{
public:
    /** How long release() waits for the checkers' threads, which their stop wakes at once. */
    static constexpr int releaseWaitMs = 2000;

    StripInputRouting (IAudioRouterFactory& factory, juce::String mixerInputName);
    ~StripInputRouting() override;

    /** Ends every route and check; destroys the object once its checkers' threads have ended, which
        it waits for at most releaseWaitMs. A thread still running then keeps the object until a
        later release() finds it ended, so no thread ever reads a destroyed object. */
    static void release (std::unique_ptr<StripInputRouting> routing);

    /** Routes the device with a new router of that hardware type, releasing one made before under
        its name; a good start replaces the device's checker. Returns the router's status. */
    int route (const juce::String& device, HardwareType routerType);
    /** Ends the device's route; false when it has none. Its checker stays. */
    bool stop (const juce::String& device);

    // The hand-over to another software mixer.
    /** Stops every route; the routers stay. */
    void stopAll();
    /** Every routed device gets a new router of that hardware type (not started). */
    void replaceRouters (HardwareType routerType);
    /** Starts every route again on its router; the results are not examined. */
    void restartAll();

    void reAtttemptRouting (const juce::String& device) override;
    /** The device's router's underrun count, 0 without one; any thread. */
    int getRoutedDeviceOverruns (const juce::String& device) override;

    bool hasRouterFor (const juce::String& device) const;
    bool hasUnderrunCheckerFor (const juce::String& device) const;
    /** Checkers asked to stop whose threads have not been found ended yet. */
    size_t stoppingCheckers() const noexcept { return stopping.size(); }

    /** The capture-device poll: true, and remembered, when the listed names or the routed devices
        differ from the last poll's. */
    bool pollSawChange (const std::vector<juce::String>& listed, const juce::StringArray& routed);

private:
    void retire (std::shared_ptr<RoutingUnderrunCheckThread> checker);
    std::vector<std::pair<juce::String, std::shared_ptr<IAudioRouter>>> currentRoutes() const;
    /** Destroys the stopped checkers whose threads have ended. */
    void sweep();
    void endAll();
    bool allEnded() const;

    IAudioRouterFactory& factory;
    const juce::String mixerInput;
    /** Guards `routers` against the checkers' reads; never held while a router goes. */
    mutable std::mutex routersLock;
    std::map<juce::String, std::shared_ptr<IAudioRouter>> routers;
    std::map<juce::String, std::shared_ptr<RoutingUnderrunCheckThread>> underrunCheckers;
    std::vector<std::shared_ptr<RoutingUnderrunCheckThread>> stopping;
    std::vector<juce::String> lastListed, lastRouted;

    JUCE_DECLARE_NON_COPYABLE (StripInputRouting)
};
