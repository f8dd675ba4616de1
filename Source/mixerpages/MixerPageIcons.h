#pragma once
// The vector icons of the assignment panels, drawn here in black or white so that callers recolour
// them as the panels' artwork is recoloured.
#include <JuceHeader.h>

#include <memory>

namespace olvex::icons
{
/** A plus sign on a 24 x 24 view box, white. */
std::unique_ptr<juce::Drawable> plus();
/** A filled circle with a tick cut out, black. */
std::unique_ptr<juce::Drawable> routedTick();
/** A circle with a diagonal bar, black. */
std::unique_ptr<juce::Drawable> prohibition();
/** A downward chevron, white. */
std::unique_ptr<juce::Drawable> chevronDown();
/** A red disc with an exclamation mark cut out. */
std::unique_ptr<juce::Drawable> warningDisc();
/** Headphones for the personal-mix toggle, black; "on" adds a bar across. */
std::unique_ptr<juce::Drawable> personalMix (bool on);
/** A speaker with waves for the audience-mix toggle, black; "on" adds a bar across. */
std::unique_ptr<juce::Drawable> audienceMix (bool on);
/** A tall narrow exclamation mark for a source that is not present, in the muted red. */
std::unique_ptr<juce::Drawable> disconnectedMarker();
/** Six dots in two columns, the strip's drag grip, dark (0xff141415). */
std::unique_ptr<juce::Drawable> grip();
/** A padlock, closed or open, white. */
std::unique_ptr<juce::Drawable> lock (bool closed);
/** Two chain links, joined or broken apart, white. */
std::unique_ptr<juce::Drawable> chain (bool joined);
/** The Mix controller for its settings page, white on a 27.88 x 25.96 view box: a rounded frame
    with the display above a divider and the four knobs in a row below it. */
std::unique_ptr<juce::Drawable> mixController();
} // namespace olvex::icons
