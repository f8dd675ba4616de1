/*
 * Keeps one router per input device, and an underrun checker for each device that has started
 * well. Routers enter and leave their map under a lock and are let go after it, since the
 * checkers' threads read the counts under the same lock. A checker that is replaced, or ended with
 * the rest, moves to the stopping list, and the next route() or stop() sweeps out those whose
 * threads have ended. release() ends everything, waits for the threads and parks an object whose
 * threads still run. The free functions turn knob types into names and read what a drag carries.
 */
#include "StripInputRouting.h"

#include "MixScreenAppListInterfaces.h"
#include "systemaudio/CorvadineAudioRouter.h"

#include <algorithm>
#include <utility>

using K = olvexMixerKnobTypes;

std::shared_ptr<IAudioRouter> IAudioRouterFactory::makeRouter (HardwareType type)
{
    return std::make_shared<CorvadineAudioRouter> (type);
}

IAudioRouterFactory& IAudioRouterFactory::platform()
{
    // Built on the first call and shared by every later caller; the language makes that first
    // build thread-safe.
    static IAudioRouterFactory factory;
    return factory;
}

//==============================================================================
juce::String knobstrips::mixerInputName (olvexMixerKnobTypes type)
{
    switch (type)
    {
        case K::Mic: return "Mic";
        case K::Hardware: return "Aux 1";
        case K::Hardware2: return "Aux 2";
        default: return {};
    }
}

juce::String knobstrips::applicationChannel (olvexMixerKnobTypes type)
{
    switch (type)
    {
        case K::Chat: return "Chat";
        case K::Music: return "Music";
        case K::Game: return "Game";
        case K::Browser: return "Browser";
        case K::System: return "System";
        // Aux1 and Aux2 are other knob types than Hardware and Hardware2: Hardware has the mixer
        // input "Aux 1" above but no application channel here, and Aux1 the reverse.
        case K::Aux1: return "Aux 1 / Hardware";
        case K::Aux2: return "Aux 2 / Hardware";
        default: return {};
    }
}

bool knobstrips::isInputKnob (olvexMixerKnobTypes type) noexcept
{
    return type == K::Mic || type == K::Hardware || type == K::Hardware2;
}

// Source-list rows are application rows too: one interface names both.
std::optional<knobstrips::DraggedApplication> knobstrips::draggedApplication (const juce::DragAndDropTarget::SourceDetails& details)
{
    // The source is held weakly, so a component deleted during the drag reads as null; the cast
    // then gives null too and the drag counts as no application.
    auto* item = dynamic_cast<IMixScreenAppListDragDropItem*> (details.sourceComponent.get());
    if (item == nullptr)
        return std::nullopt;
    return DraggedApplication { item->getItemName(), item->isThisItemASecondPCApp() };
}

//==============================================================================
StripInputRouting::StripInputRouting (IAudioRouterFactory& f, juce::String input) : factory (f), mixerInput (std::move (input)) {}

StripInputRouting::~StripInputRouting()
{
    JUCE_ASSERT_MESSAGE_THREAD
    endAll();
    // Reached through release() only once every thread ended; these joins then return at once.
    stopping.clear();
}

// A second call finds both maps empty and does nothing, which matters because release() calls this
// and the destructor calls it again.
void StripInputRouting::endAll()
{
    for (auto& [device, checker] : underrunCheckers)
        retire (std::move (checker));
    // retire() has moved the checkers out, so only empty pointers are left under the device names.
    underrunCheckers.clear();
    std::map<juce::String, std::shared_ptr<IAudioRouter>> gone;
    {
        const std::lock_guard<std::mutex> guard (routersLock);
        gone.swap (routers);
    }
    // The routes end here, outside the lock the checkers read under.
}

bool StripInputRouting::allEnded() const
{
    // An empty list counts as ended, so an object that never had a checker is destroyed by
    // release() without waiting.
    return std::all_of (stopping.begin(), stopping.end(), [] (auto& c) { return c->hasEnded(); });
}

void StripInputRouting::release (std::unique_ptr<StripInputRouting> routing)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Never destroyed: its entries outlive their threads, which may run past the process's statics.
    static auto* parked = new std::vector<std::unique_ptr<StripInputRouting>>();
    // Objects parked by earlier calls are looked at first, so a call with null does nothing but
    // this clean-up.
    parked->erase (std::remove_if (parked->begin(), parked->end(), [] (auto& r) { return r->allEnded(); }), parked->end());
    if (routing == nullptr)
        return;
    routing->endAll();
    // One deadline serves all checkers together: if the first takes 1500 ms of the 2000, the
    // others share the remaining 500.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) releaseWaitMs;
    for (auto& checker : routing->stopping)
    {
        const auto now = juce::Time::getMillisecondCounter();
        // The deadline is tested before the subtraction because both values are unsigned: once it
        // has passed, the difference would wrap round instead of going below zero.
        if (now >= deadline || ! checker->waitForThreadToExit ((int) (deadline - now)))
            break;
    }
    // Asked anew after the loop: checkers that were not waited for may have ended while an earlier
    // one used up the time.
    if (routing->allEnded())
        return; // destroyed here
    DBG ("StripInputRouting: an underrun checker did not end within " << releaseWaitMs << " ms; kept until it does");
    parked->push_back (std::move (routing));
}

void StripInputRouting::retire (std::shared_ptr<RoutingUnderrunCheckThread> checker)
{
    if (checker == nullptr)
        return;
    // Only asks; the checker is kept in the list because its thread may still be running when this
    // returns.
    checker->requestStop();
    stopping.push_back (std::move (checker));
}

void StripInputRouting::sweep()
{
    stopping.erase (std::remove_if (stopping.begin(), stopping.end(), [] (auto& c) { return c->hasEnded(); }), stopping.end());
}

int StripInputRouting::route (const juce::String& device, HardwareType routerType)
{
    JUCE_ASSERT_MESSAGE_THREAD
    sweep();
    // Made before the lock is taken, so the checkers' reads do not wait for the factory.
    auto router = factory.makeRouter (routerType);
    std::shared_ptr<IAudioRouter> replaced;
    {
        const std::lock_guard<std::mutex> guard (routersLock);
        // A device seen for the first time gets an empty entry here, so `replaced` is null. The
        // new router stays in the map even if its start fails: hasRouterFor() then says true and
        // restartAll() tries it again.
        replaced = std::exchange (routers[device], router);
    }
    replaced.reset(); // its route ends here, outside the lock the checkers read under
    const int status = router->startRoutingInputDeviceToMixerPlaybackDevice (device, mixerInput);
    if (status == IAudioRouter::routed)
    {
        // The listener base is private, so the conversion has to be written here, inside the
        // class; make_shared could not do it.
        auto fresh = std::make_shared<RoutingUnderrunCheckThread> (device, static_cast<RoutingUnderrunCheckThread::Listener&> (*this));
        // After a failed start this is not reached and the device keeps its earlier checker. On a
        // first good start the exchange yields null, which retire() ignores.
        retire (std::exchange (underrunCheckers[device], std::move (fresh)));
    }
    return status;
}

bool StripInputRouting::stop (const juce::String& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    sweep();
    std::shared_ptr<IAudioRouter> gone;
    {
        const std::lock_guard<std::mutex> guard (routersLock);
        auto it = routers.find (device);
        if (it == routers.end())
            return false;
        gone = std::move (it->second);
        routers.erase (it);
    }
    return true; // the route ends as `gone` goes, outside the lock
}

void StripInputRouting::reAtttemptRouting (const juce::String& device)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::shared_ptr<IAudioRouter> router;
    {
        const std::lock_guard<std::mutex> guard (routersLock);
        if (auto it = routers.find (device); it != routers.end())
            router = it->second;
    }
    // Started through a copy of the pointer, outside the lock, so a slow start does not hold up
    // the checkers' reads. The status is dropped and the device's checker stays as it is.
    if (router != nullptr)
        router->startRoutingInputDeviceToMixerPlaybackDevice (device, mixerInput);
}

int StripInputRouting::getRoutedDeviceOverruns (const juce::String& device)
{
    // Read under the lock: the message thread releases a router only after taking it out here.
    const std::lock_guard<std::mutex> guard (routersLock);
    auto it = routers.find (device);
    return it != routers.end() ? it->second->getRenderSampleUnderruns() : 0;
}

bool StripInputRouting::hasRouterFor (const juce::String& device) const
{
    const std::lock_guard<std::mutex> guard (routersLock);
    return routers.count (device) > 0;
}

bool StripInputRouting::hasUnderrunCheckerFor (const juce::String& device) const
{
    // Needs no lock: unlike the routers, this map is used on the message thread only.
    return underrunCheckers.count (device) > 0;
}

bool StripInputRouting::pollSawChange (const std::vector<juce::String>& listed, const juce::StringArray& routed)
{
    const std::vector<juce::String> routedNow (routed.begin(), routed.end());
    // Order counts: the same names listed in another order are a change. A first poll with both
    // lists empty is none, as the remembered lists start empty.
    if (listed == lastListed && routedNow == lastRouted)
        return false;
    lastListed = listed;
    lastRouted = routedNow;
    return true;
}

std::vector<std::pair<juce::String, std::shared_ptr<IAudioRouter>>> StripInputRouting::currentRoutes() const
{
    const std::lock_guard<std::mutex> guard (routersLock);
    // The copied pointers keep the routers alive, so callers can start or stop them without
    // holding the lock.
    return { routers.begin(), routers.end() };
}

void StripInputRouting::stopAll()
{
    for (auto& [device, router] : currentRoutes())
        router->stopRoutingAudio();
}

void StripInputRouting::replaceRouters (HardwareType routerType)
{
    std::vector<std::shared_ptr<IAudioRouter>> released;
    {
        const std::lock_guard<std::mutex> guard (routersLock);
        // The map keeps its device names and the checkers go on, reading the new routers' counts
        // from now on. No new router is running until restartAll().
        for (auto& [device, router] : routers)
            released.push_back (std::exchange (router, factory.makeRouter (routerType)));
    }
    released.clear(); // outside the lock the checkers read under
}

void StripInputRouting::restartAll()
{
    for (auto& [device, router] : currentRoutes())
        router->startRoutingInputDeviceToMixerPlaybackDevice (device, mixerInput);
}
