#pragma once

#include <JuceHeader.h>

/** Appends one time-stamped line ("5 Mar 2025 9:07:03pm  text" and CR LF) to "linkTracking.txt"
    in the report folder (Documents/OLVEX/reports). Any thread; returns at once: the time is
    taken now and the line is written by a writer thread of its own. The file is capped: past
    1 MiB it becomes "linkTracking-1.txt" (replacing the older copy) and a new one starts. Line
    breaks in the text are escaped, so one call is always one line. */
void olvexLinkTrackingLog (juce::String const& text);

namespace olvex::studio
{
/** Documents/OLVEX/reports/linkTracking.txt, and its older copy. */
juce::File linkTrackingFile();
juce::File olderLinkTrackingFile();

constexpr juce::int64 linkTrackingMaxBytes = 1024 * 1024;
constexpr int linkTrackingMaxQueuedLines = 1000;

/** Waits (real time, at most timeoutMs) until every line logged so far is in the file. True when
    it is. For quitting and for tests. */
bool flushLinkTracking (int timeoutMs = 2000);

/** Lines dropped because the writer fell too far behind. */
int droppedLinkTrackingLines();
} // namespace olvex::studio
