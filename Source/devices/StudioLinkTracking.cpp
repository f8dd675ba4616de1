#include "devices/StudioLinkTracking.h"

#include "common/Clock.h"
#include "diagnostics/OlvexLog.h"

#include <deque>
#include <mutex>

namespace
{
/** Writes queued lines off the caller's thread. The thread ends by itself once it has been idle
    for a while and is started again by the next line, so nothing lingers between uses. */
class LinkTrackingWriter final : private juce::Thread
{
public:
    LinkTrackingWriter() : juce::Thread ("linkTracking") {}

    ~LinkTrackingWriter() override
    {
        signalThreadShouldExit();
        notify();
        waitForThreadToExit (2000);
    }

    struct Entry
    {
        juce::File file; // decided at the call, like the time stamp
        juce::String line;
    };

    void add (Entry entry)
    {
        std::lock_guard<std::mutex> g (lock);
        if ((int) queue.size() >= olvex::studio::linkTrackingMaxQueuedLines)
        {
            ++dropped;
            return;
        }
        queue.push_back (std::move (entry));
        if (active)
        {
            notify();
            return;
        }
        // A thread that has just decided to end has nothing left to do but return.
        if (isThreadRunning() && ! waitForThreadToExit (1000))
            return;
        active = startThread();
    }

    bool flush (int timeoutMs)
    {
        const auto limit = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        for (;;)
        {
            {
                std::lock_guard<std::mutex> g (lock);
                if (queue.empty() && ! writing)
                    return true;
            }
            if (juce::Time::getMillisecondCounterHiRes() > limit)
                return false;
            juce::Thread::sleep (1);
        }
    }

    int droppedLines() const
    {
        std::lock_guard<std::mutex> g (lock);
        return dropped;
    }

private:
    static constexpr int idleExitMs = 2000;

    void run() override
    {
        auto idleSince = juce::Time::getMillisecondCounter();
        for (;;)
        {
            std::deque<Entry> batch;
            {
                std::lock_guard<std::mutex> g (lock);
                if (queue.empty()
                    && (threadShouldExit() || juce::Time::getMillisecondCounter() - idleSince >= (juce::uint32) idleExitMs))
                {
                    active = false;
                    return;
                }
                batch.swap (queue);
                writing = ! batch.empty();
            }
            if (batch.empty())
            {
                wait (100);
                continue;
            }
            append (batch);
            {
                std::lock_guard<std::mutex> g (lock);
                writing = false;
            }
            idleSince = juce::Time::getMillisecondCounter();
        }
    }

    static void append (const std::deque<Entry>& entries)
    {
        for (size_t i = 0; i < entries.size();)
        {
            // One stream for each run of lines to the same file.
            const auto& file = entries[i].file;
            size_t end = i;
            while (end < entries.size() && entries[end].file == file)
                ++end;
            appendTo (file, entries, i, end);
            i = end;
        }
    }

    static void appendTo (const juce::File& file, const std::deque<Entry>& entries, size_t begin, size_t end)
    {
        if (! file.getParentDirectory().createDirectory())
            return;
        if (file.getSize() > olvex::studio::linkTrackingMaxBytes)
        {
            const auto older = file.getSiblingFile (olvex::studio::olderLinkTrackingFile().getFileName());
            older.deleteFile();
            file.moveFileTo (older);
        }
        juce::FileOutputStream out (file, 16384);
        if (! out.openedOk())
            return; // the lines are dropped, as the log drops what it cannot write
        for (auto i = begin; i < end; ++i)
            out.writeText (entries[i].line, false, false, nullptr);
        out.flush();
    }

    mutable std::mutex lock;
    std::deque<Entry> queue;
    bool active = false;  // the thread runs and will look at the queue again
    bool writing = false; // a batch is being written
    int dropped = 0;
};

LinkTrackingWriter& writer()
{
    static LinkTrackingWriter w;
    return w;
}
} // namespace

void olvexLinkTrackingLog (juce::String const& text)
{
    const auto stamp = olvex::Clock::get().now().toString (true, true, true, false);
    writer().add ({ olvex::studio::linkTrackingFile(), stamp + "  " + OlvexLog::escapeForLine (text) + "\r\n" });
}

namespace olvex::studio
{
juce::File linkTrackingFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("OLVEX")
        .getChildFile ("reports")
        .getChildFile ("linkTracking.txt");
}

juce::File olderLinkTrackingFile()
{
    return linkTrackingFile().getSiblingFile ("linkTracking-1.txt");
}

bool flushLinkTracking (int timeoutMs) { return writer().flush (timeoutMs); }

int droppedLinkTrackingLines() { return writer().droppedLines(); }
} // namespace olvex::studio
