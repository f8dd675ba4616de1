/*
 * Flattens a pid-to-knob map into an array once, so that a lookup is a plain scan with no
 * allocation.
 */
#include "ClientKnobOverrides.h"

namespace olvex::mixscreen
{

ClientKnobOverrides::ClientKnobOverrides (const std::map<SInt32, olvexMixerKnobTypes>& overrides)
    : count_ ((SInt32) overrides.size()), overrides_ (new Override[overrides.size()])
{
    size_t i = 0;
    for (auto& [pid, knob] : overrides)
        overrides_[i++] = { pid, knob };
}

// With no overrides count_ is 0, so the loop never touches overrides_, which may be null.
olvexMixerKnobTypes ClientKnobOverrides::getKnobTypeForClientPID (SInt32 pid) const
{
    for (SInt32 i = 0; i < count_; ++i)
        if (overrides_[(size_t) i].pid == pid)
            return overrides_[(size_t) i].knob;
    return olvexMixerKnobTypes::NotApplicable;
}

} // namespace olvex::mixscreen
