#pragma once

#include <JuceHeader.h>

namespace olvex::test
{
/** The messages of the log lines of one category (the text after "category: "), in order. */
juce::StringArray logLines (const juce::String& category);

/** The log is open for the guard's life. */
struct LogSession
{
    LogSession();
    ~LogSession();
};
} // namespace olvex::test
