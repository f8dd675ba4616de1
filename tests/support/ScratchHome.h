#pragma once

#include <JuceHeader.h>

namespace olvex::test
{

/** The current test's home folder. Before each test HOME and the XDG folders are pointed at a
    fresh, empty folder, so settings, logs and documents never touch a real home. */
juce::File scratchHome();

/** Points HOME and XDG_* at a new empty folder below the run's scratch root. */
juce::File resetScratchHome (const juce::String& name);

} // namespace olvex::test
