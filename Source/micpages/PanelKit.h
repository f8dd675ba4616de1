#pragma once

#include "ui/CustomLookAndFeel.h"
#include "ui/SimpleButton.h"

#include <JuceHeader.h>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>

class Tutorial;

/** What the processing panels share: their palette, fonts, captions, help buttons and the
    scrolling level line. */
namespace olvex::micpages
{
namespace colours
{
const juce::Colour page (0xff272629);
const juce::Colour well (0xff1e1d1f);
const juce::Colour frame (0xff0e0e11);
const juce::Colour caption (0xffa5a2a9);
const juce::Colour accent (0xff23bcba);
const juce::Colour marker (0xffeeeef3);
const juce::Colour warning (0xffffca14);
const juce::Colour red (0xffef383e);
const juce::Colour peakZone (0x73ffca14);
const juce::Colour talkZone (0x7323bcba);
} // namespace colours

/** A copy of the look and feel's bold font at that height (the framework's default font when the
    look and feel is not ours). */
juce::Font boldFont (juce::LookAndFeel& lookAndFeel, float height);

/** The plain default font at that height (our look and feel maps it to the bold face). */
juce::Font plainFont (float height);

/** The "active" look of a feature's mode buttons follows whether the feature is on. */
void setButtonsActive (std::initializer_list<SimpleButton*> buttons, bool active);

/** Marks one of a pair of mode buttons selected: the second when `second`, else the first. */
void selectOneOf (SimpleButton& first, SimpleButton& secondButton, bool second);

/** A grey caption in the bold font at 18. */
void makeCaption (juce::Label& label, const juce::String& text, juce::LookAndFeel& lookAndFeel,
                  juce::Justification justification);

/** What every panel's help button does: the scene hides its navigation, then starts. */
void openHelp (const std::shared_ptr<Tutorial>& tutorial, const juce::String& scene);

/** The level, or `silence` when it is not finite. */
inline float finiteOr (float value, float silence) { return std::isfinite (value) ? value : silence; }

/** Width of a text box holding "100%" in the plain 18 px font. */
int percentBoxWidth();

/** A level history of 31 points drawn across a plot w wide: a step is w / 28, the line slides a
    quarter step left per tick and jumps back a step when the history moves; corners rounded by
    2 w / 31. `yOf` maps a level to its height. Empty when w is not positive. */
using LevelHistory = std::array<float, 31>;
juce::Path historyPath (const LevelHistory& history, int tickCount, float w, const std::function<float (float)>& yOf);

/** x of history point i at that tick count, as historyPath places it. */
inline float historyX (int i, int tickCount, float w)
{
    const auto step = w / 28.0f;
    return -(float) (tickCount + 4) * step / 4.0f + (float) i * step;
}

/** One scale label: the level as a whole number, right-aligned in its box. */
void drawScaleText (juce::Graphics&, float levelDb, juce::Rectangle<float> box, bool withSign = true);

} // namespace olvex::micpages
