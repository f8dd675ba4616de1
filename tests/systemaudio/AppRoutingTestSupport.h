#pragma once
// Test access to the process-wide assignment tables, their bundle-identifier names and the knob
// activity: each test starts and ends with them empty.
#include "MacAppAssignmentsTestAccess.h"
#include "systemaudio/MacAudioSessionDiscovery.h"

struct KnobActivityTestAccess
{
    static void reset() { KnobOutputActivityDebounced::getInstance().activity.clear(); }
    /** What the reads so far found, without a read. */
    static std::map<std::string, int> seen()
    {
        std::map<std::string, int> knobs;
        for (auto& [bundleID, entry] : KnobOutputActivityDebounced::getInstance().activity)
            knobs[bundleID] = entry.knob;
        return knobs;
    }
};
