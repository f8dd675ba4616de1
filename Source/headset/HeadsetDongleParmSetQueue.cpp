/*
 * Resends undelivered writes one per tick from a list that holds at most one entry per address.
 * add fills the list and startIfIdle begins the schedule; each tick tries the front entry and
 * books the next tick while entries remain.
 */
#include "headset/HeadsetDongleParmSetQueue.h"

#include <JuceHeader.h>

#include <algorithm>

HeadsetDongleParmSetQueue::HeadsetDongleParmSetQueue (Callbacks c) : callbacks (std::move (c)) {}

HeadsetDongleParmSetQueue::~HeadsetDongleParmSetQueue() = default;

void HeadsetDongleParmSetQueue::add (unsigned address, unsigned value)
{
    for (auto& e : entries)
        if (e.address == address)
        {
            e.value = value;
            e.resends = 0;
            return;
        }
    entries.push_back ({ address, value, 0 });
}

void HeadsetDongleParmSetQueue::remove (unsigned address)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [address] (const Entry& e) { return e.address == address; }),
                   entries.end());
}

std::vector<std::pair<unsigned, unsigned>> HeadsetDongleParmSetQueue::pending() const
{
    std::vector<std::pair<unsigned, unsigned>> out;
    for (const auto& e : entries)
        out.emplace_back (e.address, e.value);
    return out;
}

void HeadsetDongleParmSetQueue::startIfIdle()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (scheduled == nullptr)
        scheduled = olvex::Clock::get().callAfter (intervalMs, [this] { tick(); });
}

void HeadsetDongleParmSetQueue::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool more = false;
    // The callback must run the function before it returns, because more is captured by reference
    // and read below.
    callbacks.underDeviceLock ([this, &more] {
        if (entries.empty())
            return;
        auto& first = entries.front();
        // A failed transfer gives up at once; otherwise the third fruitless try does. The count is
        // raised first, so an immediate failure is reported with 1 resend.
        const auto result = callbacks.resend (first.address, first.value);
        if (result == Result::delivered)
            entries.erase (entries.begin());
        else if (++first.resends >= maxResends || result == Result::failed)
        {
            // Copied because erase invalidates the reference.
            const auto given = first;
            entries.erase (entries.begin());
            callbacks.givenUp (given.address, given.value, given.resends);
        }
        else
            std::rotate (entries.begin(), entries.begin() + 1, entries.end()); // the others get their turn first
        more = ! entries.empty();
    });

    // Null when the list is empty, which lets startIfIdle begin a new schedule.
    scheduled = more ? olvex::Clock::get().callAfter (intervalMs, [this] { tick(); }) : nullptr;
}
