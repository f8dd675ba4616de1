// Linked into test programs and benchmarks only (platform_coreaudio_rtcheck): wraps the C library's
// allocation functions and mutex locking so that the real-time check sees every call made from
// inside an IO cycle. The wrappers forward to the C library at once. Under a sanitizer they stand
// aside: the sanitizer's own allocator and lock interceptors must see every call.
#include "RealTimeCheck.h"

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)

#include <pthread.h>
#include <stddef.h>

extern "C" {
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
// The C library's own lock under its second name, reached through its symbol version.
__asm__ (".symver casim_real_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
int casim_real_mutex_lock (pthread_mutex_t*);

int casim_rt_check_hooks_present (void)
{
    return 1;
}

void* malloc (size_t size)
{
    casim_rt_check_hit();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    casim_rt_check_hit();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    casim_rt_check_hit();
    return __libc_realloc (pointer, size);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    casim_rt_check_hit();
    return casim_real_mutex_lock (mutex);
}
}
#endif
