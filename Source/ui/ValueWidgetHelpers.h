#pragma once

#include <JuceHeader.h>
#include <optional>

namespace olvex::ui
{

/** The drag rule shared by the knob and the text slider: 200 pixels of travel from the press
    point cover the whole range; pointing up or right of the diagonal through the press point
    raises the value, anything else lowers it. `atPress`, `lo` and `hi` are on the scale the
    control drags along (linear or log10). Returns nothing when the move cannot change the value
    (rising from the top, falling from the bottom). */
std::optional<double> radialDragValue (juce::Point<int> press, juce::Point<int> now, double atPress, double lo,
                                       double hi);

/** Rounds to the nearest multiple of interval, halves away from zero. */
double snapToInterval (double value, double interval);

/** printf-style formatting of one number, as the value labels show it. */
juce::String formatValue (const juce::String& format, double value);

/** Styles the editor a value label has just opened: one text line high and vertically centred,
    transparent, in the label's text colour, centred, holding `value` as a plain number. Returns
    the editor, or nullptr when the label has none. */
juce::TextEditor* prepareValueEditor (juce::Label& label, double value);

} // namespace olvex::ui
