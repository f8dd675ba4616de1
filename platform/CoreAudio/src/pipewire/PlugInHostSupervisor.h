// Keeps the plug-in's host serving: when olvex-audio-server ends (its process gone, so its
// metadata goes from the session), it is started again after 1, 2, 4, ... up to 30 s between
// tries, each logged, until it serves; its return is then announced to the HAL's clients as the
// platform announces a restart of its audio server. The waits follow the application's clock (the
// main queue's dispatch_after), so tests move them with their manual clock.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace casim::detail::pw
{

class PlugInHostSupervisor
{
public:
    /** What is supervised; called on the main queue (launch, launchedRunning) or on the thread
        that reports the host serving (announceReturn), never under the supervisor's lock. */
    class Host
    {
    public:
        virtual ~Host() = default;
        /** Starts a host process; false with the reason. */
        virtual bool launch (std::string& error) = 0;
        /** Whether the process the last launch started still runs. */
        virtual bool launchedRunning() = 0;
        /** The host serves again: the HAL's clients hear it as a restart of the audio server. */
        virtual void announceReturn() = 0;
    };

    explicit PlugInHostSupervisor (Host& host);
    /** Tries not yet made are dropped. */
    ~PlugInHostSupervisor();

    /** Any thread: the host ended. */
    void hostEnded();
    /** Any thread: the host serves, its devices in the HAL. */
    void hostServing();

    /** Milliseconds before try n (1-based) after the host ended: 1 s, doubling, at most 30 s. */
    static int delayBeforeTry (int tryNumber);

private:
    enum class State
    {
        waitingForFirstServe, // started, not yet seen serving: nothing to restart yet
        serving,
        restarting
    };
    struct Shared; // outlives the supervisor while a try is queued

    void scheduleTry (int delayMs);
    void runTry();

    Host& host;
    std::shared_ptr<Shared> shared;
    std::mutex mutex;
    State state = State::waitingForFirstServe;
    int tries = 0;
    unsigned generation = 0; // a queued try of an earlier round does nothing
};

} // namespace casim::detail::pw
