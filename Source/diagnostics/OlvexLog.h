#pragma once

#include <JuceHeader.h>

/** The application's one text log, "OLVEX.log" in the user's OLVEX/logs folder.

    Any thread may write. The file rotates at every start and whenever it grows past 2 MiB;
    three generations are kept ("OLVEX.log", "OLVEX-1.log", "OLVEX-2.log"). Each line is
    "<local ISO-8601 time> [<thread>] <category>: <message>" ending in CR LF. The log never
    reports its own failures: a line that cannot be written is dropped. */
namespace OlvexLog
{
    /** Appends one line. Dropped while no file is open (before start, after shutdown). */
    void write (const juce::String& category, const juce::String& message);

    /** A life-cycle mark: a log line and, while crash reporting runs, a report breadcrumb. */
    void milestone (const juce::String& category, const juce::String& message);

    /** ~/.config/OLVEX/logs on this platform; not created here. */
    juce::File getLogDirectory();

    /** Milliseconds since start (modulo 2^32), on the application clock. */
    juce::uint32 millisecondsSinceStart();

    /** Opens the log at application start, rotating the previous run's file away. */
    void start();

    /** Flushes and closes the log at quit; later lines are dropped. */
    void shutdown();

    /** The file of a generation: 0 is "OLVEX.log", n is "OLVEX-n.log". */
    juce::File logFileAt (int generation);

    /** Size past which the next line rotates the file first. */
    constexpr juce::int64 rotateAboveBytes = 2 * 1024 * 1024;

    /** Makes text safe for one log line: line breaks and other control characters become
        visible escapes, so outside text (a device serial, an error from a peer) cannot start
        a forged line. Tabs stay. */
    juce::String escapeForLine (const juce::String& text);
}

namespace OlvexLog::detail
{
    /** Set by crash reporting: adds a milestone as a report breadcrumb when reporting runs.
        Kept as a plain hook so the log builds and works without the reporter. */
    using BreadcrumbHook = void (*) (const juce::String& category, const juce::String& message);
    void setBreadcrumbHook (BreadcrumbHook hook);
}
