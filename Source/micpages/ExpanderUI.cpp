/*
 * Shows an expander's controls beside a scrolling level trace coloured by gain change. Meter
 * readings enter through update, which condenses four of them into one history entry; the plot
 * draws the histories, using the tick count to move them between entries. Changes of a control
 * leave through report as an identifier, and listeners read the value from the panel. The
 * overlay's scale places trace, grid and threshold marker alike, and resized must have set its
 * bounds before they are drawn.
 */
#include "micpages/ExpanderUI.h"

#include "ui/Tutorial.h"

#include <algorithm>
#include <cmath>

using namespace olvex::micpages;

namespace
{
// Two triangles pointing away from y = 10, the plot's top edge, where the offset is zero. Users
// shift the path down by the threshold's offset.
juce::Path markerArrows (float x)
{
    juce::Path arrows;
    arrows.addTriangle (x + 10.0f, 6.0f, x + 25.0f, 2.0f, x + 40.0f, 6.0f);
    arrows.addTriangle (x + 10.0f, 14.0f, x + 25.0f, 18.0f, x + 40.0f, 14.0f);
    return arrows;
}
} // namespace

//==============================================================================
ExpanderUI::Plot::Plot (MagnitudeOverlay& o) : overlay (o)
{
    // Starts with a line at the bottom of the scale and no gain change, so the first paint has a
    // full history.
    levelHistory.fill (o.minimum);
    gainHistory.fill (0.0f);
    setInterceptsMouseClicks (false, false);
}

// Maps 0 dB to 0, -12 dB to 1 and -24 dB to 2, the scale colourOf expects.
float ExpanderUI::Plot::colourValueOf (float gainChangeDb)
{
    return 2.0f - (gainChangeDb + 24.0f) * 2.0f / 24.0f;
}

// Two blends joined at 1: accent to warning below it, warning to red above.
juce::Colour ExpanderUI::Plot::colourOf (float c)
{
    return c < 1.0f ? colours::accent.interpolatedWith (colours::warning, c)
                    : colours::warning.interpolatedWith (colours::red, c - 1.0f);
}

juce::ColourGradient ExpanderUI::Plot::gradient() const
{
    const auto w = (float) getWidth();
    const auto c0 = juce::jlimit (-0.5f, 2.5f, colourValueOf (gainHistory.front()));
    colourIndex = juce::jlimit (c0 - 1.5f, c0 + 1.5f, colourValueOf (gainHistory.back()));
    juce::ColourGradient g (colourOf (c0), 0.0f, 0.0f, colourOf (colourIndex), w, 0.0f, false);

    for (int i = 1; i <= 29; ++i)
    {
        colourIndex = juce::jlimit (colourIndex - 1.5f, colourIndex + 1.5f, colourValueOf (gainHistory[(size_t) i]));
        const auto x = historyX (i, tickCount, w);
        // Gradient stops are proportions of the width, so a point beyond an edge is held to 0 or
        // 1. The first point past the right edge is still added before the loop ends.
        g.addColour (juce::jlimit (0.0, 1.0, (double) (x / w)), colourOf (colourIndex));
        if (x > w)
            break;
    }
    return g;
}

void ExpanderUI::Plot::paint (juce::Graphics& g)
{
    // A plot of no width has no line, and its gradient stops would divide by that width.
    const auto w = (float) getWidth();
    if (! (w > 0.0f))
        return;

    const auto line = historyPath (levelHistory, tickCount, w, [this] (float v) { return overlay.offsetOf (v); });
    if (gradientOn)
        g.setGradientFill (gradient());
    else
        g.setColour (colours::accent);
    g.strokePath (line, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
ExpanderUI::ExpanderUI (CustomLookAndFeel* lookAndFeel)
    : DynamicsPanel (lookAndFeel, { -90.0, 10.0, "Expand Amount", "Expander" })
{
    // Added before the threshold control, which therefore lies in front of the trace.
    addAndMakeVisible (plot);
    addAndMakeVisible (thresholdControl);
    tutorialThresholdComponent.setComponentID ("tutorialThresholdComponent");
    // Stays hidden: it only lends its bounds to the tutorial.
    addChildComponent (tutorialThresholdComponent);

    Tutorial::addComponent ("ExpanderUI", this);
    Tutorial::addComponent ("ExpanderUI::thresholdSlider", &thresholdSlider);

    setMode (false, juce::dontSendNotification);
    updateEnable();
}

ExpanderUI::~ExpanderUI() = default;

// Two straight pieces: amounts 0 to 50 give ratios 1 to 3, and 51 to 100 give 3.1 to 10. Keep it
// the inverse of ratioToAmount, which the device binding uses to show a stored ratio.
double ExpanderUI::amountToRatio (float a)
{
    return a <= 50.0f ? 2.0f * a / 50.0f + 1.0f : (a - 51.0f) * 6.9f / 49.0f + 3.1f;
}

// A ratio of 2 gives 25, 3 gives 50, 3.1 gives 51 and 10 gives 100.
double ExpanderUI::ratioToAmount (double r)
{
    return r <= 3.0 ? (r - 1.0) * 50.0 * 0.5 : (r - 3.1) * 49.0 / 6.9 + 51.0;
}

void ExpanderUI::report (Control control)
{
    const auto id = [control] {
        switch (control)
        {
            case Control::enable: return ParameterIds::enable;
            case Control::threshold: return ParameterIds::threshold;
            case Control::mode: return ParameterIds::mode;
            case Control::attack: return ParameterIds::attack;
            case Control::release: return ParameterIds::release;
            case Control::ratio:
            case Control::makeupGain: break;
        }
        // The cases that break out of the switch are reported as the ratio.
        return ParameterIds::ratio;
    }();
    listeners.call ([id] (Listener& l) { l.expanderParameterChanged (id); });
}

void ExpanderUI::enableChanged (bool on)
{
    plot.gradientOn = on;
    plot.repaint();
}

void ExpanderUI::update (float level, float gainChange)
{
    // Only finite readings count: a broken meter word is silence and leaves the block as it was.
    if (std::isfinite (level))
        plot.pendingLevel = juce::jmax (plot.pendingLevel, level);
    if (std::isfinite (gainChange))
        plot.pendingGain = juce::jmax (plot.pendingGain, gainChange);

    // Every fourth call drops the oldest entry and appends the block's highest level and highest
    // gain change, the latter being the least reduction. The pending values then return to their
    // floors, so a block without finite readings adds -100 and -24.
    if (++plot.tickCount == 4)
    {
        std::rotate (plot.levelHistory.begin(), plot.levelHistory.begin() + 1, plot.levelHistory.end());
        std::rotate (plot.gainHistory.begin(), plot.gainHistory.begin() + 1, plot.gainHistory.end());
        plot.levelHistory.back() = plot.pendingLevel;
        plot.gainHistory.back() = plot.pendingGain;
        plot.pendingLevel = -100.0f;
        plot.pendingGain = -24.0f;
        plot.tickCount = 0;
    }
    // Repainted on each tick, not only on a new entry, because the tick count shifts the line in
    // between.
    plot.repaint();
}

juce::Component* ExpanderUI::getThresholdComponent()
{
    // Worked out anew on each call, since the threshold may have moved. With an offset of 50 the
    // arrows' span of 2 to 18 becomes 52 to 68.
    const auto offset = overlay.offsetOf ((float) thresholdSlider.getValue());
    tutorialThresholdComponent.setBounds (
        tutorialArrowsPath.getBounds().translated (0.0f, offset).getSmallestIntegerContainer());
    return &tutorialThresholdComponent;
}

void ExpanderUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto left = juce::jmin (w, 200);
    const auto plotHeight = juce::jmax (h - 20, 0);

    const juce::Rectangle<int> plotBounds (left, 10, w - left, plotHeight);
    plotArea = plotBounds.toFloat();
    overlay.setBounds (plotBounds);
    plot.setBounds (plotBounds);
    thresholdControl.setBounds (left + 10, 10, 30, plotHeight);

    // The column's rows, cut from the top of the panel inset by 5.
    auto heightLeft = juce::jmax (h - 10, 0);
    // Hands out at most the height still left, so in a short panel the lower rows shrink to
    // nothing instead of running past the inset. At a height of 100 there are 90 to share: 20, 36
    // and 30 leave 4 for the buttons and none for the gap after them.
    auto cut = [&heightLeft] (int nominal) {
        const auto got = juce::jmin (nominal, heightLeft);
        heightLeft -= got;
        return got;
    };
    const auto wide = juce::jmax (left - 30, 0);
    auto y = 5;
    enableButton.setBounds (5, y, wide, cut (20));
    y = enableButton.getBottom();
    thresholdSlider.setBounds (25, y, juce::jmax (left - 70, 0), cut (36));
    y = thresholdSlider.getBottom();
    thresholdLabel.setBounds (5, y, wide, cut (30));
    y = thresholdLabel.getBottom();

    const auto rowWidth = juce::jmax (left - 40, 0);
    const auto buttonRow = cut (30);
    // In a full 200 px column rowWidth is 160: the simple button gets 64 from x = 15 and the
    // advanced one 88, ending at 175, which leaves 8 between them.
    const auto simpleWidth = juce::jmin ((int) (0.4 * rowWidth), rowWidth);
    const auto advancedWidth = juce::jmin (rowWidth - simpleWidth, (int) (0.55 * rowWidth));
    simpleButton.setBounds (15, y, simpleWidth, buttonRow);
    advancedButton.setBounds (left - 25 - advancedWidth, y, advancedWidth, buttonRow);
    y += buttonRow;
    y += cut (30);

    const auto captionWidth = juce::jmin (left - 30, (int) (0.4 * rowWidth));
    const auto sliderWidth = juce::jmin (left - 30 - captionWidth, (int) (0.55 * rowWidth));
    // The sliders end at the same right edge as the advanced button, and the mode areas take the
    // height the cuts have left.
    placeModeAreas (5, y, wide, wide, captionWidth, left - 25 - sliderWidth, sliderWidth, heightLeft);

    helpButton.setBounds (10, h - 25, 15, 15);

    gridPath.clear();
    scaleLabels.clear();
    for (auto level : levelIndicatorMagnitudes)
    {
        const auto at = overlay.positionOf (level);
        // Levels at or beyond -100 and 0 get a label but no line.
        if (level > -100.0f && level < 0.0f)
        {
            gridPath.startNewSubPath (plotArea.getX() + 5.0f, at);
            gridPath.lineTo (plotArea.getRight() - 5.0f, at);
        }
        // The box is 11 high, so 5.5 centres it on the level; it ends 4 px short of the plot.
        scaleLabels.add ({ level, { plotArea.getX() - 30.0f, at - 5.5f, 26.0f, 11.0f } });
    }

    tutorialArrowsPath = markerArrows (plotArea.getX());
    thresholdMarkerPath = tutorialArrowsPath;
    thresholdMarkerPath.addRectangle (plotArea.getX(), 9.0f, plotArea.getWidth(), 2.0f);
}

void ExpanderUI::paint (juce::Graphics& g)
{
    g.fillAll (colours::page);
    g.setColour (colours::well);
    g.fillRect (plotArea);

    g.setColour (colours::page);
    g.strokePath (gridPath, juce::PathStrokeType (1.0f));

    g.setColour (colours::caption);
    g.setFont (plainFont (12.0f));
    for (const auto& [level, box] : scaleLabels)
        drawScaleText (g, level, box);

    g.setColour (colours::marker);
    // The path is built once per resize for offset zero and only translated here, so a new
    // threshold needs no more than a repaint.
    g.fillPath (thresholdMarkerPath,
                juce::AffineTransform::translation (0.0f, overlay.offsetOf ((float) thresholdSlider.getValue())));
}
