#pragma once

#include "common/MixerChannelTypes.h"
#include "common/OrderedListenerList.h"

/** Tells who needs to know which mix the user listens to: the routers announce every mix they route
    to the listening device. Process-wide; message thread. */
class MixPreviewEventManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void mixPreviewChanged (mixerRecordingDevice mix) = 0;
    };

    static MixPreviewEventManager& getInstance();

    /** Adding a listener twice has no effect. */
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void mixPreviewChanged (mixerRecordingDevice mix);

private:
    MixPreviewEventManager() = default;
    olvex::OrderedListenerList<Listener> listeners;
};
