#pragma once

#include "systemaudio/IMixerControl.h"

#include <memory>
#include <mutex>

/** A page's current software mixer. The hand-over to another mixing device replaces it on the
    message thread while meter poll threads (not audio threads) read it, so it is swapped and read
    under a lock: a reader keeps the mixer it got alive for as long as it uses it. (The standard
    library's atomic shared pointer guards itself with a bit the thread checker cannot see.) */
class SharedMixerControl
{
public:
    SharedMixerControl() = default;
    explicit SharedMixerControl (std::shared_ptr<IMixerControl> m) : mixer (std::move (m)) {}

    std::shared_ptr<IMixerControl> get() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return mixer;
    }
    void set (std::shared_ptr<IMixerControl> m)
    {
        // The replaced mixer is let go outside the lock: its destructor may take time.
        {
            const std::lock_guard<std::mutex> hold (lock);
            mixer.swap (m);
        }
    }

private:
    mutable std::mutex lock;
    std::shared_ptr<IMixerControl> mixer;
};
