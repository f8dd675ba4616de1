#pragma once

#include "common/Clock.h"

#include <functional>
#include <memory>
#include <vector>

/** Writes the dongle could not deliver because the headset was out of reach, resent one at a
    time every 10 ms (on olvex::Clock) until one goes through or it is given up.

    A write is kept until it is delivered or given up after maxResends failed resends; giving up
    is reported to the owner, never silent. A newer write of a queued address replaces the queued
    value. The entries are guarded by the owner's device lock, which every call here expects to be
    held (the tick takes it itself); the schedule lives on the message thread. */
class HeadsetDongleParmSetQueue
{
public:
    /** What a resend achieved. */
    enum class Result
    {
        delivered,
        stillUnreachable, // or still busy: try again
        failed            // the transfer itself failed
    };

    struct Callbacks
    {
        /** Resends one write; runs on the message thread under the device lock. */
        std::function<Result (unsigned address, unsigned value)> resend;
        /** A write that was given up; the owner logs it and decides what follows. */
        std::function<void (unsigned address, unsigned value, int resends)> givenUp;
        /** Takes and releases the owner's device lock around a tick. */
        std::function<void (std::function<void()>)> underDeviceLock;
    };

    static constexpr int intervalMs = 10;
    static constexpr int maxResends = 3;

    explicit HeadsetDongleParmSetQueue (Callbacks callbacks);
    ~HeadsetDongleParmSetQueue();

    /** Queues the write or replaces the value of a queued one (its resend count starts again).
        Device lock held. */
    void add (unsigned address, unsigned value);

    /** Drops a queued write of the address: a newer write is on its way. Device lock held. */
    void remove (unsigned address);

    /** Starts the 10 ms schedule unless it runs; message thread. */
    void startIfIdle();

    /** Queued writes in order. Device lock held. */
    std::vector<std::pair<unsigned, unsigned>> pending() const;

    bool isScheduled() const { return scheduled != nullptr; }

private:
    struct Entry
    {
        unsigned address;
        unsigned value;
        int resends;
    };

    void tick();

    Callbacks callbacks;
    std::vector<Entry> entries;
    std::unique_ptr<olvex::ScheduledCall> scheduled;
};
