#pragma once

#include <JuceHeader.h>

#include <memory>

namespace olvex
{
/** Work that a device thread posts to the message thread on behalf of an object that may be
    gone by the time it runs. The posted call holds only the anchor's shared state; once the
    owner has detached (first thing in its destructor, after its threads stopped) the call does
    nothing. Detaching waits for a call that is running on another thread, so the owner is never
    destroyed under it. */
template <typename Owner>
class PostedWorkAnchor
{
public:
    explicit PostedWorkAnchor (Owner& owner) : state (std::make_shared<State> (&owner)) {}
    ~PostedWorkAnchor() { detach(); }

    PostedWorkAnchor (const PostedWorkAnchor&) = delete;
    PostedWorkAnchor& operator= (const PostedWorkAnchor&) = delete;

    /** Any thread. From now on posted work does nothing. */
    void detach()
    {
        const juce::ScopedLock l (state->lock);
        state->owner = nullptr;
    }

    /** Any thread: runs fn (Owner&) on the message thread unless the owner detached by then. */
    template <typename Fn>
    void post (Fn fn) const
    {
        juce::MessageManager::callAsync ([s = state, fn = std::move (fn)]() mutable {
            const juce::ScopedLock l (s->lock);
            if (s->owner != nullptr)
                fn (*s->owner);
        });
    }

private:
    struct State
    {
        explicit State (Owner* o) : owner (o) {}
        juce::CriticalSection lock;
        Owner* owner;
    };

    std::shared_ptr<State> state;
};
} // namespace olvex
