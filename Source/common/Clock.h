#pragma once

#include <JuceHeader.h>
#include <functional>
#include <memory>

namespace olvex
{

/** A pending call made by Clock::callAfter. Destroying the handle or calling cancel() stops it. */
class ScheduledCall
{
public:
    virtual ~ScheduledCall() = default;
    virtual void cancel() = 0;
};

/** The time source for every wait that lasts long enough to matter: retry schedules, back-offs,
    watchdogs, splash limits. Production runs on the system clock; tests install a clock they
    advance, so those waits are crossed without sleeping. */
class Clock
{
public:
    virtual ~Clock() = default;

    /** Monotonic milliseconds; only differences mean anything. */
    virtual juce::int64 nowMs() const = 0;

    /** nowMs() cut to 32 bits, for times kept the way the framework's millisecond counter keeps them. */
    juce::uint32 millisecondCounter() const { return (juce::uint32) (nowMs() & 0xffffffff); }

    /** Calendar time. */
    virtual juce::Time now() const = 0;

    /** Blocks the calling thread until ms have passed on this clock or `wake` is signalled.
        Returns true when woken by the event. */
    virtual bool waitFor (juce::WaitableEvent& wake, int ms) = 0;

    /** Runs fn on the message thread once ms have passed on this clock. */
    virtual std::unique_ptr<ScheduledCall> callAfter (int ms, std::function<void()> fn) = 0;

    /** The process-wide clock. */
    static Clock& get();

    /** Replaces the process-wide clock (tests); nullptr restores the system clock. */
    static void install (Clock* clock);
};

/** The real clock: JUCE's high-resolution counter, waitable events and timers. */
class SystemClock final : public Clock
{
public:
    juce::int64 nowMs() const override;
    juce::Time now() const override;
    bool waitFor (juce::WaitableEvent& wake, int ms) override;
    std::unique_ptr<ScheduledCall> callAfter (int ms, std::function<void()> fn) override;
};

} // namespace olvex
