// One mixer mode's routes, bound to process ids: which knob a process's output on a System device
// goes to instead. Read on IO threads, so a flat array scanned in order.
#pragma once

#include <OlvexMixScreenProtocol.h>

#include <map>
#include <memory>
#include <MacTypes.h>

namespace olvex::mixscreen
{

class ClientKnobOverrides
{
public:
    struct Override
    {
        SInt32 pid = 0;
        olvexMixerKnobTypes knob = olvexMixerKnobTypes::NotApplicable;
    };

    ClientKnobOverrides() = default;
    explicit ClientKnobOverrides (const std::map<SInt32, olvexMixerKnobTypes>& overrides);
    ClientKnobOverrides (ClientKnobOverrides&&) noexcept = default;
    ClientKnobOverrides& operator= (ClientKnobOverrides&&) noexcept = default;

    /** The first override of the pid; NotApplicable when there is none (IO threads). */
    olvexMixerKnobTypes getKnobTypeForClientPID (SInt32 pid) const;
    SInt32 GetCount() const { return count_; }

private:
    SInt32 count_ = 0;
    std::unique_ptr<Override[]> overrides_;
};

} // namespace olvex::mixscreen
