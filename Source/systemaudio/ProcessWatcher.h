#pragma once
// Keeps track of the process id of the system's conferencing daemon, which plays a conferencing
// program's audio for it, and reports each change. Main queue only.
#include <dispatch/dispatch.h>

class ProcessWatcher
{
public:
    /** Starts the timer: it fires at once, then every 30 s on the main queue. */
    ProcessWatcher();
    virtual ~ProcessWatcher();
    ProcessWatcher (const ProcessWatcher&) = delete;
    ProcessWatcher& operator= (const ProcessWatcher&) = delete;

    /** The new id, or 0 when the process vanished and no new one was found. */
    virtual void PIDChanged (int pid) = 0;

    /** The first process whose command name is exactly name; pid unchanged when none. */
    static bool GetPIDFromName (const char* name, int& pid);

    static constexpr const char* kWatchedName = "avconferenced";
    static constexpr int kIntervalMs = 30000;

private:
    void check();

    dispatch_source_t timer = nullptr;
    int watchedPid = 0;
};
