// Which process played on which knob since the application last asked. The IO threads record into
// a table the reader sized, so recording never allocates; records beyond its size are dropped.
#pragma once

#include <OlvexMixScreenProtocol.h>

#include <MacTypes.h>

#include <memory>

namespace olvex::mixscreen
{

class ClientOutputActivity
{
public:
    struct OutputActivity
    {
        SInt32 pid = 0; // 0: an empty slot
        olvexMixerKnobTypes knob = olvexMixerKnobTypes::NotApplicable;
    };

    /** The process's latest knob (IO threads; whoever holds the table). */
    void recordClientOutput (SInt32 pid, olvexMixerKnobTypes knob);
    /** Forgets every record; room for n processes from now on (control threads). */
    void reset (SInt32 n);

    template <typename Function>
    void iterateClientActivity (Function&& function) const
    {
        for (SInt32 i = 0; i < count_; ++i)
            if (slots_[(size_t) i].pid != 0)
                function (slots_[(size_t) i].pid, slots_[(size_t) i].knob);
    }

private:
    SInt32 count_ = 0;
    std::unique_ptr<OutputActivity[]> slots_;
};

} // namespace olvex::mixscreen
