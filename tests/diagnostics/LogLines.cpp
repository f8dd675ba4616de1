/*
 * Reads the log back for tests, one category at a time, and keeps it open for a guard's life.
 */
#include "diagnostics/LogLines.h"

#include "diagnostics/OlvexLog.h"

namespace olvex::test
{
juce::StringArray logLines (const juce::String& category)
{
    juce::StringArray lines, matching;
    lines.addLines (OlvexLog::logFileAt (0).loadFileAsString());
    // The leading bracket stops "app" from matching "my-app: ".
    for (const auto& line : lines)
        if (line.contains ("] " + category + ": "))
            matching.add (line.fromFirstOccurrenceOf ("] " + category + ": ", false, false).trimEnd());
    return matching;
}

LogSession::LogSession() { OlvexLog::start(); }
LogSession::~LogSession() { OlvexLog::shutdown(); }
} // namespace olvex::test
