#pragma once

// The daemon's profiler as the PipeWire tests read it: each driver's count of xruns, and the
// followers that had not finished when their cycle ended (what pw-top counts as a node's errors).

#include <pipewire/extensions/profiler.h>
#include <spa/param/profiler.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <cstdint>

namespace pipewire_test
{

/** Walks one profile: calls driverXruns (driver id, its count of xruns) for each driver that gives
    both, and returns how many followers had not finished their cycle. The loop thread. */
template <typename DriverXruns>
uint64_t readProfile (const spa_pod* pod, DriverXruns&& driverXruns)
{
    constexpr int32_t kFinished = 3; // a node's activation status at the end of its cycle
    uint64_t unfinished = 0;
    if (pod == nullptr || ! spa_pod_is_struct (pod))
        return unfinished;
    const void* body = SPA_POD_BODY_CONST (pod);
    for (auto* o = static_cast<const spa_pod*> (body); spa_pod_is_inside (body, SPA_POD_BODY_SIZE (pod), o);
         o = static_cast<const spa_pod*> (spa_pod_next (o)))
    {
        if (! spa_pod_is_object_type (o, SPA_TYPE_OBJECT_Profiler))
            continue;
        int32_t driver = -1, count = -1;
        const spa_pod_prop* p = nullptr;
        SPA_POD_OBJECT_FOREACH ((const spa_pod_object*) o, p)
        {
            if (p->key == SPA_PROFILER_info)
            {
                int64_t counter = 0;
                float fast = 0, medium = 0, slow = 0;
                spa_pod_parse_struct (&p->value, SPA_POD_Long (&counter), SPA_POD_Float (&fast), SPA_POD_Float (&medium), SPA_POD_Float (&slow),
                                      SPA_POD_Int (&count));
            }
            else if (p->key == SPA_PROFILER_driverBlock)
                spa_pod_parse_struct (&p->value, SPA_POD_Int (&driver));
            else if (p->key == SPA_PROFILER_followerBlock)
            {
                int32_t id = 0, status = 0;
                const char* name = nullptr;
                int64_t previous = 0, signal = 0, awake = 0, finish = 0;
                if (spa_pod_parse_struct (&p->value, SPA_POD_Int (&id), SPA_POD_String (&name), SPA_POD_Long (&previous), SPA_POD_Long (&signal),
                                          SPA_POD_Long (&awake), SPA_POD_Long (&finish), SPA_POD_Int (&status))
                        >= 0
                    && status != kFinished)
                    ++unfinished;
            }
        }
        if (driver >= 0 && count >= 0)
            driverXruns (driver, count);
    }
    return unfinished;
}

} // namespace pipewire_test
