#pragma once
// Test access to the process-wide assignment tables, their bundle-identifier names and the knob
// activity: each test starts and ends with them empty.
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacAudioSessionDiscovery.h"

struct MacAppAssignmentsTestAccess
{
    static void reset()
    {
        for (MacAppDeviceAssignmentSingletonBase* table :
             { (MacAppDeviceAssignmentSingletonBase*) &MacMixAppDeviceAssignmentsSingleton::getInstance(),
               (MacAppDeviceAssignmentSingletonBase*) &MacMixScreenAppDeviceAssignmentsSingleton::getInstance() })
        {
            table->table.clear();
            table->pidSent = false;
            table->lastPid = 0;
        }
        auto& names = MacAppBundleIDNameMap::getInstance();
        names.namesByBundleID.clear();
        names.bundleIDsByName.clear();
    }
};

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
