/*
 * Keeps at most one record per process in a fixed set of slots, updating a known process in place
 * and giving a newcomer the first empty slot.
 */
#include "ClientOutputActivity.h"

namespace olvex::mixscreen
{

void ClientOutputActivity::recordClientOutput (SInt32 pid, olvexMixerKnobTypes knob)
{
    // Pid 0 would match an empty slot, so it is not recorded.
    if (pid == 0)
        return;
    OutputActivity* empty = nullptr;
    for (SInt32 i = 0; i < count_; ++i)
    {
        auto& slot = slots_[(size_t) i];
        if (slot.pid == pid)
        {
            slot.knob = knob;
            return;
        }
        if (slot.pid == 0 && empty == nullptr)
            empty = &slot;
    }
    if (empty != nullptr)
        *empty = { pid, knob };
}

void ClientOutputActivity::reset (SInt32 n)
{
    count_ = n > 0 ? n : 0;
    slots_.reset (count_ > 0 ? new OutputActivity[(size_t) count_] : nullptr);
}

} // namespace olvex::mixscreen
