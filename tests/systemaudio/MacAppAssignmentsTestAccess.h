// Empties the process-wide per-application assignment tables and the bundle identifier names.
#pragma once

#include "systemaudio/MacAppDeviceAssignments.h"

// The tables live as long as the process, so without a reset one test's assignments would reach
// the next.
struct MacAppAssignmentsTestAccess
{
    static void reset()
    {
        // The casts to the common base let one loop clear both tables.
        for (MacAppDeviceAssignmentSingletonBase* table :
             { (MacAppDeviceAssignmentSingletonBase*) &MacMixAppDeviceAssignmentsSingleton::getInstance(),
               (MacAppDeviceAssignmentSingletonBase*) &MacMixScreenAppDeviceAssignmentsSingleton::getInstance() })
        {
            table->table.clear();
            table->pidSent = false;
            table->lastPid = 0;
        }
        auto& names = MacAppBundleIDNameMap::getInstance();
        // Both directions go together, or one lookup would answer from stale names.
        names.namesByBundleID.clear();
        names.bundleIDsByName.clear();
    }
};
