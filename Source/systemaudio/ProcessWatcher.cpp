/*
 * Polls on a main-queue timer and tells a subclass when the watched process id changes. While an
 * id is held, a tick only tests that it still exists; the process table is read when there is none
 * or it has gone.
 */
#include "ProcessWatcher.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <sys/sysctl.h>
#include <vector>

namespace
{
bool processExists (int pid)
{
    // EPERM: the process is there but belongs to someone else.
    return kill (pid, 0) == 0 || errno == EPERM;
}
} // namespace

// The first tick is queued, not run here: with construction on the main queue, the subclass is
// complete before check() can call the pure virtual PIDChanged.
ProcessWatcher::ProcessWatcher()
{
    timer = dispatch_source_create (DISPATCH_SOURCE_TYPE_TIMER, 0, 0, dispatch_get_main_queue());
    dispatch_source_set_timer (timer, dispatch_time (DISPATCH_TIME_NOW, 0), (uint64_t) kIntervalMs * NSEC_PER_MSEC, 0);
    dispatch_source_set_event_handler (timer, [this] { check(); });
    dispatch_resume (timer);
}

ProcessWatcher::~ProcessWatcher()
{
    dispatch_source_cancel (timer);
    dispatch_release (timer);
}

void ProcessWatcher::check()
{
    if (watchedPid != 0)
    {
        if (processExists (watchedPid))
            return;
        // Cleared first, as a failed lookup leaves its argument alone and 0 must then be reported.
        // A restart between ticks gives one report, of the new id.
        watchedPid = 0;
        GetPIDFromName (kWatchedName, watchedPid);
        PIDChanged (watchedPid);
        return;
    }
    if (int found = 0; GetPIDFromName (kWatchedName, found))
    {
        watchedPid = found;
        PIDChanged (watchedPid);
    }
}

bool ProcessWatcher::GetPIDFromName (const char* name, int& pid)
{
    int mib[] = { CTL_KERN, KERN_PROC, KERN_PROC_ALL, 0 };
    size_t size = 0;
    if (sysctl (mib, 4, nullptr, &size, nullptr, 0) != 0)
    {
        perror ("sysctl");
        return false;
    }
    std::vector<kinfo_proc> records (size / sizeof (kinfo_proc));
    size = records.size() * sizeof (kinfo_proc);
    if (sysctl (mib, 4, records.data(), &size, nullptr, 0) != 0)
    {
        perror ("sysctl");
        return false;
    }
    // The second sysctl sets size to the bytes written, so only filled records are read.
    for (size_t i = 0; i < size / sizeof (kinfo_proc); ++i)
        if (std::strcmp (records[i].kp_proc.p_comm, name) == 0)
        {
            pid = records[i].kp_proc.p_pid;
            return true;
        }
    return false;
}
