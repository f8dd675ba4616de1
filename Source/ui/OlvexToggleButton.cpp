/*
 * Flips a public flag on every mouse press, then redraws the track, the sliding thumb and the
 * caption from that flag.
 */
#include "ui/OlvexToggleButton.h"

OlvexToggleButton::OlvexToggleButton() = default;
OlvexToggleButton::~OlvexToggleButton() = default;

void OlvexToggleButton::mouseDown (const juce::MouseEvent&)
{
    // The flag changes before onClick runs, so the handler reads the new state from `on`.
    on = ! on;
    repaint();
    if (onClick)
        onClick();
}

void OlvexToggleButton::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const juce::Point<float> s (thumbDiameter / 2.0f, h / 2.0f);
    // The thumb's centre sits at s or e: with the default sizes at x = 8 or 40 - 16 = 24, so its
    // right edge stops at 32 and the caption starts at 45.
    const juce::Point<float> e (trackWidth - thumbDiameter, h / 2.0f);
    const juce::PathStrokeType stroke (trackThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (s);
    track.lineTo (e);
    g.setColour (offColour);
    g.strokePath (track, stroke);

    juce::Path fill;
    fill.startNewSubPath (s);
    fill.lineTo (on ? e : s);
    g.setColour (onColour);
    g.strokePath (fill, stroke);

    g.setColour (thumbColour);
    g.fillEllipse (juce::Rectangle<float> (thumbDiameter, thumbDiameter).withCentre (on ? e : s));

    const auto textX = (int) trackWidth + textGap;
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (on ? "On" : "Off", juce::Rectangle<int> (textX, 0, juce::jmax (getWidth() - textX, 0), getHeight()),
                juce::Justification::centredLeft, true);
}
