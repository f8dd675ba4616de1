/*
 * Writes a text log through one locked stream and rotates it over three files. Lines are built and
 * escaped outside the lock, then written only while a stream is open, which is between start and
 * shutdown. Milestones take the same path and then go to an optional hook, which is how the crash
 * reporter receives them.
 */
#include "diagnostics/OlvexLog.h"
#include "common/Clock.h"
#include "common/XmlFiles.h"

#include <atomic>

namespace OlvexLog
{

namespace
{
    juce::uint32 clockMs()
    {
        return olvex::Clock::get().millisecondCounter();
    }

    struct LogState
    {
        juce::CriticalSection lock;
        std::unique_ptr<juce::FileOutputStream> stream;
        // Set on first use of the state and again by start, so an uptime asked for before start
        // counts from that first use.
        std::atomic<juce::uint32> startCounter { clockMs() };
    };

    LogState& state()
    {
        static LogState s;   // thread-safe one-time initialisation
        return s;
    }

    std::atomic<detail::BreadcrumbHook> breadcrumbHook { nullptr };

    /** Every failed save of the application's writer becomes a line naming the file. */
    struct SaveFailuresToLog final : olvex::xml::WriteFailureReport
    {
        void saveFailed (const juce::File& target, const juce::String& reason) override
        {
            write ("files", "could not save " + target.getFullPathName() + ": " + reason + "; the old file stays as it was");
        }
    };

    juce::String threadLabel()
    {
        // Asks without creating, since logging from a background thread must not bring a message
        // manager into being.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
            return "msg";

        if (auto* t = juce::Thread::getCurrentThread())
            return t->getThreadName();

        // Threads not made by JUCE have no name to show, so their id is printed in hex.
        return juce::String::toHexString ((juce::pointer_sized_int) juce::Thread::getCurrentThreadId());
    }

    // The caller holds the lock.
    void openFreshFile (LogState& s)
    {
        // Closed first, because Windows does not rename a file that is open this way. The files
        // then move from oldest to newest, so none lands on one still needed.
        s.stream.reset();

        logFileAt (2).deleteFile();

        if (auto one = logFileAt (1); one.existsAsFile())
            one.moveFileTo (logFileAt (2));

        if (auto zero = logFileAt (0); zero.existsAsFile())
            zero.moveFileTo (logFileAt (1));

        auto fresh = std::make_unique<juce::FileOutputStream> (logFileAt (0), 16384);
        // If opening fails the stream stays null, and write drops its lines.
        if (fresh->openedOk())
            s.stream = std::move (fresh);
    }
}

// Keeps one message on one line, so text with a line break cannot pass for a separate entry. An
// escape character, 0x1b, becomes a backslash followed by "u001b".
juce::String escapeForLine (const juce::String& text)
{
    // Characters that end or disturb a line; tabs stay.
    auto needsEscape = [] (juce::juce_wchar c)
    {
        return (c < 0x20 && c != '\t') || c == 0x7f || c == 0x2028 || c == 0x2029 || c == 0x85;
    };

    // Fast path: most lines hold no control characters at all.
    bool clean = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (needsEscape (*p))
        {
            clean = false;
            break;
        }

    if (clean)
        return text;

    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 16);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;
        if (c == '\r')       out << "\\r";
        else if (c == '\n')  out << "\\n";
        else if (needsEscape (c))
            out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            out << juce::String::charToString (c);
    }
    return out;
}

void write (const juce::String& category, const juce::String& message)
{
    juce::String line;
    // The time is taken before the lock, so lines from two threads may stand slightly out of
    // order.
    line << olvex::Clock::get().now().toISO8601 (true)
         << " [" << escapeForLine (threadLabel()) << "] "
         << escapeForLine (category) << ": " << escapeForLine (message) << "\r\n";

    auto& s = state();
    const juce::ScopedLock sl (s.lock);

    if (s.stream == nullptr)
        return;

    // Checked before writing, so a file can exceed the limit by its last line.
    if (s.stream->getPosition() > rotateAboveBytes)
    {
        openFreshFile (s);
        if (s.stream == nullptr)
            return;
    }

    s.stream->writeText (line, false, false, nullptr);
    // Flushed per line, so the last lines before a crash are not left in the 16384-byte buffer.
    s.stream->flush();
}

void milestone (const juce::String& category, const juce::String& message)
{
    write (category, message);

    // Called after write has released the log's lock, so a hook may take other locks or log.
    if (auto hook = breadcrumbHook.load())
        hook (category, message);
}

juce::File getLogDirectory()
{
    // Files that belong in the user's "Library" live in the user application data folder on this platform.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("OLVEX")
        .getChildFile ("logs");
}

juce::uint32 millisecondsSinceStart()
{
    // Unsigned subtraction stays right when the counter wraps past zero.
    return clockMs() - state().startCounter.load();
}

juce::File logFileAt (int generation)
{
    auto dir = getLogDirectory();
    return generation == 0 ? dir.getChildFile ("OLVEX.log")
                           : dir.getChildFile ("OLVEX-" + juce::String (generation) + ".log");
}

void start()
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    s.startCounter = clockMs();
    getLogDirectory().createDirectory();
    openFreshFile (s);
    // Static because only its address is handed over, so it must outlive this call.
    static SaveFailuresToLog saveFailures;
    olvex::xml::setWriteFailureReport (&saveFailures);
}

void shutdown()
{
    auto& s = state();
    const juce::ScopedLock sl (s.lock);
    if (s.stream != nullptr)
        s.stream->flush();
    s.stream.reset();
}

void detail::setBreadcrumbHook (BreadcrumbHook hook)
{
    breadcrumbHook.store (hook);
}

} // namespace OlvexLog
