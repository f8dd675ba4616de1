/*
 * Handles the mouse and the drawing for a three-segment selector, while the subclass supplies the
 * geometry. Mouse positions go through segmentAt and drawing goes through segmentBounds, so a
 * subclass must keep the two in agreement. A press changes selectedMode, reports it through
 * onModeChanged and repaints; code that writes selectedMode directly gets neither the callback nor
 * a repaint.
 */
#include "ui/OlvexModeToggleBase.h"

#include "ui/CustomLookAndFeel.h"

namespace
{
constexpr std::array<int, 3> kSegmentModes { 0, 1, 2 };
constexpr float corner = 8.0f;
} // namespace

OlvexModeToggleBase::OlvexModeToggleBase (CustomLookAndFeel* lf, int initialMode,
                                          const std::array<const char*, 3>& segmentLabels)
    : lookAndFeel (lf), selectedMode (initialMode), labels (segmentLabels)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

OlvexModeToggleBase::~OlvexModeToggleBase() = default;

void OlvexModeToggleBase::mouseMove (const juce::MouseEvent& e)
{
    const auto segment = segmentAt (e.getPosition());
    // Repaints when the segment changes, not on each move inside one.
    if (segment != hoveredSegment)
    {
        hoveredSegment = segment;
        repaint();
    }
}

void OlvexModeToggleBase::mouseExit (const juce::MouseEvent&)
{
    if (hoveredSegment != -1)
    {
        hoveredSegment = -1;
        repaint();
    }
}

void OlvexModeToggleBase::mouseDown (const juce::MouseEvent& e)
{
    const auto segment = segmentAt (e.getPosition());
    if (segment < 0)
        return;

    const auto mode = kSegmentModes[(size_t) segment];
    // With mode 1 selected, pressing segment 1 gives -1 and pressing segment 2 gives 2.
    selectedMode = mode == selectedMode ? -1 : mode;

    // The callback also gets the -1 of a cleared selection. It must not delete this component,
    // which is still used afterwards.
    if (onModeChanged)
        onModeChanged (selectedMode);

    repaint();
}

void OlvexModeToggleBase::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0xff1e1d1f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    // A look and feel passed in must have its bold font loaded before the first paint.
    const auto font = lookAndFeel != nullptr ? lookAndFeel->boldFont->withHeight (14.85f)
                                             : juce::Font (14.85f, juce::Font::plain);

    for (int i = 0; i < 3; ++i)
    {
        const auto r = segmentBounds (i);
        const bool selected = kSegmentModes[(size_t) i] == selectedMode;

        juce::Path shape;
        // Rounds just the outer corners: the left ones of the first segment and the right ones of
        // the last, to match the background.
        shape.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner,
                                   i == 0, i == 2, i == 0, i == 2);

        if (selected)
        {
            g.setColour (juce::Colour (0xff23bcba));
            g.fillPath (shape);
        }
        else if (i == hoveredSegment)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
            g.fillPath (shape);
        }

        g.setColour (juce::Colour (selected ? 0xff272629 : 0xb2eeeef3));
        g.setFont (font);
        g.drawText (labels[(size_t) i], r, juce::Justification::centred, false);
    }

    g.setColour (juce::Colour (0xff0e0e11));
    // The half-pixel inset keeps the one-pixel outline wholly inside the component.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), corner, 1.0f);
}
