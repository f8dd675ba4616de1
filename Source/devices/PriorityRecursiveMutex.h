#pragma once

#include <pthread.h>

/** A recursive mutex with priority inheritance: the device threads and the message thread share
    each device's tables and transfer buffer, and a low-priority holder must not keep a
    higher-priority waiter (the message thread) behind a third thread. Meets the Lockable
    requirements, so std::lock_guard / std::unique_lock work with it. */
class PriorityRecursiveMutex
{
public:
    PriorityRecursiveMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init (&attributes);
        pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
        pthread_mutex_init (&mutex, &attributes);
        pthread_mutexattr_destroy (&attributes);
    }

    ~PriorityRecursiveMutex() { pthread_mutex_destroy (&mutex); }

    PriorityRecursiveMutex (const PriorityRecursiveMutex&) = delete;
    PriorityRecursiveMutex& operator= (const PriorityRecursiveMutex&) = delete;

    void lock() { pthread_mutex_lock (&mutex); }
    void unlock() { pthread_mutex_unlock (&mutex); }
    bool try_lock() { return pthread_mutex_trylock (&mutex) == 0; }

private:
    pthread_mutex_t mutex;
};
