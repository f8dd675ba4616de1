// The kernel's process table through sysctl, read from /proc on this platform. Only the names
// {CTL_KERN, KERN_PROC, KERN_PROC_ALL, 0} and {CTL_KERN, KERN_PROC, KERN_PROC_PID, pid} exist,
// and a record carries the process id, the command name and the parent's id.
#pragma once

#include <sys/types.h>

#ifndef MAXCOMLEN
#define MAXCOMLEN 16
#endif

#define CTL_KERN 1
#define KERN_PROC 14
#define KERN_PROC_ALL 0
#define KERN_PROC_PID 1

#ifdef __cplusplus
extern "C" {
#endif

struct extern_proc
{
    int p_flag;
    char p_stat;
    pid_t p_pid;
    char p_comm[MAXCOMLEN + 1];
};

struct eproc
{
    pid_t e_ppid;
    uid_t e_uid;
};

struct kinfo_proc
{
    struct extern_proc kp_proc;
    struct eproc kp_eproc;
};

/** Reads a table: with oldp NULL, *oldlenp gets a size with room to spare; otherwise fills oldp
    and sets *oldlenp to the bytes written (ENOMEM when the buffer is too small). Writing (newp)
    is refused with EPERM, unknown names with ENOENT. */
int sysctl (int* name, u_int namelen, void* oldp, size_t* oldlenp, void* newp, size_t newlen);

#ifdef __cplusplus
}
#endif
