#pragma once

#include <JuceHeader.h>

namespace olvex
{

/** Listeners called in the order they were added (JUCE 7's ListenerList calls the last added
    first). Adding one twice has no effect; one removed during a call is not called afterwards. */
template <typename ListenerType>
class OrderedListenerList
{
public:
    void add (ListenerType* l)
    {
        if (l != nullptr)
            listeners.addIfNotAlreadyThere (l);
    }

    void remove (ListenerType* l) { listeners.removeAllInstancesOf (l); }
    int size() const noexcept { return listeners.size(); }

    template <typename Callback>
    void call (Callback&& callback)
    {
        const auto snapshot = listeners;
        for (auto* l : snapshot)
            if (listeners.contains (l))
                callback (*l);
    }

private:
    juce::Array<ListenerType*> listeners;
};

} // namespace olvex
