/*
 * Draws a round icon button in layers and decides which points on it count as clicks. JUCE holds
 * the glyph as a child component, so paintButton lays the disc beneath it and paintOverChildren
 * puts the badge on top. The setters for mark, tint and badge store state and request a repaint;
 * painting reads that state and changes none of it. startPulse arms a timer whose ticks advance a
 * phase, which paintButton turns into the opacity of a coloured overlay until the cycles run out.
 */
#include "shell/HardwareIconButton.h"

#include <cmath>

namespace
{
constexpr juce::uint32 teal = 0xff23bcba, darkTeal = 0xff0c8279, idleDisc = 0xff1c1a1f, alertRed = 0xffdb363d,
                       bluetoothBlue = 0xff0082fc, pageGlyphGrey = 0xffb6b3bb;
constexpr float twoPi = 6.2831855f;

std::unique_ptr<juce::Drawable> copyOf (const std::unique_ptr<juce::Drawable>& d)
{
    return d != nullptr ? d->createCopy() : nullptr;
}

/** A chain link: the outline of a capsule lying along the rising diagonal. */
juce::Path chainLink (juce::Point<float> centre, float length, float thickness)
{
    juce::Path p;
    p.addRoundedRectangle (-length * 0.5f, -thickness * 0.5f, length, thickness, thickness * 0.5f);
    // Built around the origin, so the turn is about the link's own centre before it moves into
    // place. With y pointing down, a negative angle makes it rise to the right.
    p.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi * 0.25f)
                          .translated (centre));
    return p;
}
} // namespace

HardwareIconButton::HardwareIconButton (const juce::String& name, std::unique_ptr<juce::Drawable>& first,
                                        std::unique_ptr<juce::Drawable>& second,
                                        std::unique_ptr<juce::Drawable>& third, bool deviceButton,
                                        bool disconnected)
    : juce::DrawableButton (name, juce::DrawableButton::ImageFitted),
      isDeviceButton (deviceButton),
      disconnectedStyle (disconnected)
{
    // Recolouring works on a copy, so the caller's drawable keeps its white for other buttons. A
    // null drawable stays null and skips the recolouring.
    auto normal = copyOf (third);
    if (normal != nullptr)
        normal->replaceColour (juce::Colours::white, juce::Colour (isDeviceButton ? teal : pageGlyphGrey));
    auto hover = copyOf (isDeviceButton ? second : first);
    auto on = copyOf (first);
    // setImages makes its own copies, so these locals may die with the constructor. The hover
    // image also serves as the pressed one, and all toggled states share one image.
    setImages (normal.get(), hover.get(), hover.get(), nullptr, on.get(), on.get(), on.get());
}

HardwareIconButton::~HardwareIconButton() = default;

void HardwareIconButton::startPulse (juce::Colour colour, int cycles)
{
    pulseColour = colour;
    pulseCyclesLeft = cycles;
    // Phase zero means zero opacity, so a pulse fades in from nothing, and a restart begins there
    // too.
    pulsePhase = 0.0f;
    pulsing = true;
    startTimer (pulseTickMs);
}

void HardwareIconButton::setMarkedActive (bool marked)
{
    if (std::exchange (markedActive, marked) != marked)
        repaint();
}

void HardwareIconButton::setDisconnectedTint (bool tint)
{
    if (std::exchange (disconnectedTint, tint) != tint)
        repaint();
}

void HardwareIconButton::setBadge (HardwareIconBadge newBadge)
{
    if (std::exchange (badge, newBadge) != newBadge)
        repaint();
}

bool HardwareIconButton::isInOwnerDisc (int ownerWidth, int x, int y)
{
    const auto r = ownerWidth / 2;
    // The cast drops the fraction, so the rim is slightly generous: with an owner width of 100, a
    // distance of 50.9 becomes 50 and still counts as inside.
    const auto d = (int) std::sqrt ((double) (x - r) * (x - r) + (double) (r - y) * (r - y));
    return d <= r;
}

bool HardwareIconButton::hitTest (int x, int y)
{
    if (hitTestFunction)
        return hitTestFunction (x, y);
    return juce::DrawableButton::hitTest (x, y);
}

juce::Rectangle<float> HardwareIconButton::getImageBounds() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The inset comes from the width alone and applies to both axes. For w = 100: 41.42 * 0.5 /
    // 1.4142 * 1.5 is about 22, leaving an image 56 wide.
    const auto inset = (std::sqrt (2.0f * w * w) - w) * 0.5f / imageInsetDivisor * 1.5f;
    return { inset, inset, juce::jmax (0.0f, w - 2.0f * inset), juce::jmax (0.0f, h - 2.0f * inset) };
}

void HardwareIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto disc = juce::Rectangle<float> (0.0f, 0.0f, w, h);
    const bool on = getToggleState();

    if (isDeviceButton)
    {
        // The order is the priority: toggled beats hover, press and mark, and the disconnected
        // tint shows when none of those apply.
        auto fill = juce::Colour (idleDisc);
        if (on)
            fill = juce::Colour (teal);
        else if (highlighted || down || markedActive)
            fill = juce::Colour (darkTeal);
        else if (disconnectedTint)
            fill = juce::Colour (0x59db363d);
        g.setColour (fill);
        g.fillEllipse (disc);

        if (pulsing)
        {
            // The cosine gives a smooth rise and fall: 0 at phase 0, a peak of 0.85 (alpha 217) at
            // half a cycle, then back to 0. The fill below stays partly visible.
            const auto a = juce::jlimit (0.0f, 1.0f, (1.0f - std::cos (pulsePhase)) * 0.5f * 0.85f);
            g.setColour (pulseColour.withAlpha ((juce::uint8) juce::roundToInt (a * 255.0f)));
            g.fillEllipse (disc);
        }
        return;
    }

    // This style ignores toggle, hover and press, and a device button has already returned above.
    if (disconnectedStyle)
    {
        g.setColour (juce::Colour (alertRed));
        g.fillEllipse (disc);
        return;
    }

    // The ring's centre line sits w / 26 inside the edge, more than half its w / 15 stroke, so it
    // stays within the disc. At w = 78 that is 3 against 2.6.
    const auto r = w / 26.0f;
    const auto ring = juce::Rectangle<float> (r, r, juce::jmax (0.0f, w - 2.0f * r), juce::jmax (0.0f, h - 2.0f * r));
    g.setColour (juce::Colour (on ? darkTeal : idleDisc));
    g.fillEllipse (disc);
    if (on || highlighted || down)
    {
        g.setColour (juce::Colour (on ? teal : darkTeal));
        g.drawEllipse (ring, w / 15.0f);
    }
}

void HardwareIconButton::paintOverChildren (juce::Graphics& g)
{
    if (badge == HardwareIconBadge::none)
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = 0.34f * juce::jmin (w, h);
    // Leaves a margin of 0.14 * s to the right and bottom edges. A 100 by 100 button gives s = 34
    // and a box from 61.24 to 95.24.
    const auto box = juce::Rectangle<float> (w - 1.14f * s, h - 1.14f * s, s, s);
    const auto ring = box.reduced (0.06f * s);
    const auto symbol = box.reduced (0.28f * s);
    const auto q = symbol.getWidth();
    const auto colour = juce::Colour (badge == HardwareIconBadge::bluetooth ? bluetoothBlue : teal);

    g.setColour (juce::Colours::black);
    g.fillEllipse (box);

    // Three faint strokes of shrinking width overlap, so the glow grows denser towards the solid
    // ring drawn after them.
    g.setColour (colour.withAlpha ((juce::uint8) 0x24));
    for (auto thickness : { 0.15f, 0.10f, 0.05f })
        g.drawEllipse (ring, thickness * s);
    g.setColour (colour);
    g.drawEllipse (ring, 0.04f * s);

    if (badge == HardwareIconBadge::bluetooth)
    {
        // Maps fractions of the symbol square to button coordinates, so the rune scales with the
        // badge.
        const auto at = [&] (float fx, float fy) { return symbol.getTopLeft() + juce::Point<float> (fx * q, fy * q); };
        juce::Path rune;
        rune.startNewSubPath (at (0.271f, 0.271f));
        for (auto p : { at (0.729f, 0.729f), at (0.5f, 0.958f), at (0.5f, 0.042f), at (0.729f, 0.271f),
                        at (0.271f, 0.729f) })
            rune.lineTo (p);
        g.strokePath (rune, juce::PathStrokeType (0.09f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }

    // Two chain links lying apart: the wireless link is missing.
    const auto centre = symbol.getCentre();
    // Moves each link along the rising diagonal, 0.7071 being the cosine of 45 degrees. The
    // centres end up 0.66 * q apart and each link is 0.5 * q long, which leaves a gap of 0.16 * q.
    for (auto e : { 0.33f * q, -0.33f * q })
        g.strokePath (chainLink (centre + juce::Point<float> (0.7071f * e, -0.7071f * e), 0.5f * q, 0.32f * q),
                      juce::PathStrokeType (0.05f * s));
}

void HardwareIconButton::timerCallback()
{
    pulsePhase += 0.12f;
    // The first wrap comes on tick 53 (53 * 0.12 = 6.36). Subtracting a full turn instead of
    // zeroing carries the remainder into the next cycle.
    if (pulsePhase >= twoPi)
    {
        pulsePhase -= twoPi;
        // Tests the count before lowering it: 2 cycles stop at the second wrap, while 1, 0 or a
        // negative count stops at the first.
        if (pulseCyclesLeft-- <= 1)
        {
            pulsing = false;
            stopTimer();
        }
    }
    // Also runs on the tick that stops the timer, which clears the overlay from the disc.
    repaint();
}
