#pragma once

#include "systemaudio/IMixerControl.h"

#include <atomic>
#include <memory>

/** A page's current software mixer. The hand-over to another mixing device replaces it on the
    message thread while meter poll threads read it, so it is swapped and read atomically: a
    reader keeps the mixer it got alive for as long as it uses it. */
class SharedMixerControl
{
public:
    SharedMixerControl() = default;
    explicit SharedMixerControl (std::shared_ptr<IMixerControl> m) : mixer (std::move (m)) {}

    std::shared_ptr<IMixerControl> get() const { return mixer.load(); }
    void set (std::shared_ptr<IMixerControl> m) { mixer.store (std::move (m)); }

private:
    std::atomic<std::shared_ptr<IMixerControl>> mixer;
};
