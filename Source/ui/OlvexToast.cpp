/*
 * Shows a short message over a parent component, fading in, holding and fading out. The static
 * show either reuses the toast already among the parent's children or creates one; a 16 ms timer
 * then moves it through its phases. Each phase is measured from phaseStartMs, so whoever changes
 * the phase must reset that time as well. At the end the toast removes and deletes itself, so no
 * caller should keep a pointer to it.
 */
#include "ui/OlvexToast.h"

#include "common/Clock.h"

#include <cmath>

namespace
{
constexpr int tickMs = 16;
constexpr int fadeInMs = 150;
constexpr int fadeOutMs = 300;
constexpr float fontHeight = 18.0f;
} // namespace

juce::uint32 OlvexToast::nowMs()
{
    // The application's clock, so that tests cross the hold without waiting for it.
    return olvex::Clock::get().millisecondCounter();
}

OlvexToast::OlvexToast (const juce::String& t, Position p, int hold, bool isWarning)
    : text (t), position (p), holdMs (hold), phaseStartMs (nowMs()), warning (isWarning)
{
    // Clicks pass through to whatever lies beneath the message.
    setInterceptsMouseClicks (false, false);
}

OlvexToast::~OlvexToast() = default;

void OlvexToast::show (juce::Component* parent, const juce::String& text, Position position, int holdMs, bool warning)
{
    if (parent == nullptr)
        return;

    // The first toast found is reused, so repeated calls replace the message instead of stacking
    // toasts.
    for (auto* child : parent->getChildren())
    {
        auto* toast = dynamic_cast<OlvexToast*> (child);
        if (toast == nullptr)
            continue;

        toast->warning = warning;

        // The same message at the same place does not fade in again; it just stays longer. During
        // the fade-in the start time is left alone, since resetting it would make the fade jump
        // back.
        if (toast->text == text && toast->position == position
            && (toast->phase == fadingIn || toast->phase == holding))
        {
            toast->holdMs = holdMs;
            if (toast->phase == holding)
                toast->phaseStartMs = nowMs();
            return;
        }

        // A new message, or one whose toast is already fading out, starts over from fully
        // transparent.
        toast->text = text;
        toast->position = position;
        toast->holdMs = holdMs;
        toast->phase = fadingIn;
        toast->phaseStartMs = nowMs();
        toast->alpha = 0.0f;
        if (toast->getParentComponent() != nullptr)
            toast->layout();
        toast->repaint();
        if (! toast->isTimerRunning())
            toast->startTimer (tickMs);
        return;
    }

    // The parent does not own the toast; timerCallback deletes it after the fade-out, even if the
    // parent has gone by then.
    auto* toast = new OlvexToast (text, position, holdMs, warning);
    toast->setVisible (true);
    parent->addChildComponent (toast);
    toast->toFront (false);
    // Needs the parent for its size, so it must come after addChildComponent.
    toast->layout();
    toast->startTimer (tickMs);
}

void OlvexToast::layout()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    const auto box = measureToastBox (text);
    // Twice the measured box, because paint draws at double scale. A box of 200 by 38 takes 400 by
    // 76, and in a parent of 1000 by 800 it sits at x = 300, with y = 362 centred, 424 at the
    // bottom or 300 at the top.
    const auto w = (int) (box.x * 2.0), h = (int) (box.y * 2.0);
    const auto x = (parent->getWidth() - w) / 2;
    int y = (parent->getHeight() - h) / 2;

    if (position == bottom)
        y = parent->getHeight() - h - 300;
    else if (position == top)
        y = 300;

    setBounds (x, y, w, h);
}

void OlvexToast::parentSizeChanged()
{
    layout();
}

void OlvexToast::timerCallback()
{
    const auto now = nowMs();
    const auto elapsed = (float) (now - phaseStartMs);

    if (phase == fadingIn)
    {
        // Follows elapsed time and not the number of ticks, so late ticks do not slow the fade: 75
        // ms of 150 gives 0.5.
        alpha = juce::jlimit (0.0f, 1.0f, elapsed / (float) fadeInMs);
        if (elapsed >= (float) fadeInMs)
        {
            alpha = 1.0f;
            phase = holding;
            phaseStartMs = now;
        }
    }
    else if (phase == holding)
    {
        if (elapsed >= (float) holdMs)
        {
            phase = fadingOut;
            phaseStartMs = now;
        }
    }
    else if (phase == fadingOut)
    {
        alpha = juce::jlimit (0.0f, 1.0f, 1.0f - elapsed / (float) fadeOutMs);
        if (elapsed >= (float) fadeOutMs)
        {
            phase = finished;
            stopTimer();
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);
            delete this;
            // The object no longer exists here, so the repaint below must not be reached.
            return;
        }
    }

    repaint();
}

juce::Point<int> OlvexToast::measureToastBox (const juce::String& text)
{
    const juce::Font font (fontHeight, juce::Font::plain);
    const auto bounds = juce::GlyphArrangementCompat::getStringBounds (font, text);
    // Leaves 18 on each side of the text and 10 above and below, before the doubling.
    return { (int) std::ceil (bounds.getWidth()) + 36, (int) font.getHeight() + 20 };
}

void OlvexToast::paintToastBox (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool warning,
                                float alpha)
{
    // The fade multiplies each part's own opacity: halfway through, the background is at 0.46.
    g.setColour (juce::Colour (0xff141415).withAlpha (juce::jlimit (0.0f, 1.0f, 0.92f * alpha)));
    g.fillRoundedRectangle (area, 14.0f);

    const auto outline = area.reduced (0.5f);
    g.setColour (juce::Colour (warning ? 0xffef383e : 0xff23bcba).withAlpha (juce::jlimit (0.0f, 1.0f, 0.85f * alpha)));
    g.drawRoundedRectangle (outline, 14.0f, 1.0f);

    g.setColour (juce::Colour (0xffeeeef3).withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    g.setFont (juce::Font (fontHeight, juce::Font::plain));
    const juce::Rectangle<int> textArea (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                         juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    g.drawText (text, textArea, juce::Justification::centred, false);
}

void OlvexToast::paint (juce::Graphics& g)
{
    const auto box = measureToastBox (text);
    const auto cx = (float) getWidth() * 0.5f, cy = (float) getHeight() * 0.5f;
    const auto area = juce::Rectangle<float> ((float) box.x, (float) box.y).withCentre ({ cx, cy });

    juce::Graphics::ScopedSaveState state (g);
    // Doubles the size about the centre, since x becomes 2x - cx: in a width of 400 the box from
    // 100 to 300 lands on 0 to 400, filling the bounds set by layout.
    g.addTransform (juce::AffineTransform (2.0f, 0.0f, -cx, 0.0f, 2.0f, -cy));
    paintToastBox (g, area, text, warning, alpha);
}
