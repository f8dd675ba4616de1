/*
 * Draws a battery with its charge text in one of two styles, scaling every part from the
 * component's size. The level and charging flag decide what is painted, and a timer that runs only
 * while charging advances the phase behind the pulsing fill. State changes, style changes and
 * timer ticks each end in a repaint, so painting only reads the state. A level of -1 means none is
 * known: both styles then draw the empty outline and the text, and stop before the fill and the
 * bolt.
 */
#include "micpages/HeadsetBatteryMeter.h"

#include "ui/CustomLookAndFeel.h"

#include <cmath>

namespace
{
const juce::Colour standardOutline (0xff74717a);
const juce::Colour caption (0xffa5a2a9);
const juce::Colour accent (0xff23bcba);
const juce::Colour lowRed (0xffdb363d);

/** The bolt, fitted into the box keeping its proportions and centred there. */
void fillBolt (juce::Graphics& g, juce::Rectangle<float> box)
{
    static constexpr float corners[][2] = { { 0.56f, 0.0f }, { 0.2f, 0.55f }, { 0.45f, 0.55f }, { 0.34f, 1.0f }, { 0.78f, 0.4f }, { 0.5f, 0.4f }, { 0.72f, 0.0f } };
    juce::Path bolt;
    bolt.startNewSubPath (corners[0][0], corners[0][1]);
    for (const auto& c : corners)
        bolt.lineTo (c[0], c[1]);
    bolt.closeSubPath();
    // The corners span 0.58 by 1, so the tighter side of the box sets the scale: a box of 7.2 by
    // 10.4 gives a bolt about 6 wide and 10.4 high.
    bolt.applyTransform (bolt.getTransformToScaleToFit (box, true, juce::Justification::centred));
    g.fillPath (bolt);
}

// Turns a phase of 0..1 into a brightness of 0..1: phase 0 gives 0.5, 0.25 gives 1 and 0.75 gives
// 0.
float pulse (float phase)
{
    return 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi * phase);
}
} // namespace

HeadsetBatteryMeter::HeadsetBatteryMeter()
{
    setInterceptsMouseClicks (false, false);
}

HeadsetBatteryMeter::~HeadsetBatteryMeter()
{
    stopTimer();
}

void HeadsetBatteryMeter::setBatteryState (int newLevel, bool nowCharging)
{
    JUCE_ASSERT_MESSAGE_THREAD
    newLevel = juce::jlimit (0, 100, newLevel);
    // Compared after clamping, so 130 following 100 counts as no change.
    if (newLevel == level && nowCharging == charging)
        return;

    level = newLevel;
    charging = nowCharging;
    if (charging)
    {
        // A new level during charging must leave the running pulse alone; resetting the phase
        // would make the fill jump.
        if (! isTimerRunning())
        {
            phase = 0.0f;
            startTimer (pulseIntervalMs);
        }
    }
    else
    {
        stopTimer();
    }
    repaint();
}

void HeadsetBatteryMeter::clearBatteryState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (level < 0 && ! charging)
        return;
    level = -1;
    charging = false;
    stopTimer();
    repaint();
}

void HeadsetBatteryMeter::setStyle (Style newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

juce::String HeadsetBatteryMeter::getLevelText() const
{
    return level < 0 ? juce::String ("--") : juce::String (level) + "%";
}

void HeadsetBatteryMeter::timerCallback()
{
    phase += pulseStep;
    // Subtracting 1 instead of resetting to 0 keeps the remainder, so the pulse stays even across
    // the wrap.
    if (phase >= 1.0f)
        phase -= 1.0f;
    repaint();
}

void HeadsetBatteryMeter::paint (juce::Graphics& g)
{
    if (style == Style::Compact)
        paintCompact (g);
    else
        paintStandard (g);
}

void HeadsetBatteryMeter::paintStandard (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // s is the height of the battery body, limited by both width and height. At 100 by 40 it is
    // min(45, 27.6) = 27.6, which makes the body 53.8 wide and the stroke 1.38.
    const auto s = juce::jmin (0.45f * w, 0.69f * h);
    const auto t = juce::jmax (0.05f * s, 1.0f);
    const auto bw = 1.95f * s;
    const auto y = h / 2.0f - s / 2.0f;

    g.setColour (standardOutline);
    // A stroke is centred on its path, so insetting by half of t keeps the outline's outer edge on
    // the body, from t to t + bw.
    g.drawRoundedRectangle ({ t + t / 2.0f, y + t / 2.0f, juce::jmax (bw - t, 0.0f), juce::jmax (s - t, 0.0f) },
                            0.18f * s, t);
    g.fillRoundedRectangle ({ t + bw, h / 2.0f - 0.18f * s, 0.1f * s, 0.36f * s }, 0.04f * s);

    g.setFont (g.getCurrentFont().withHeight (0.95f * s).boldened());
    const auto textX = t + bw + 0.5f * s;
    const juce::Rectangle<float> textBox (textX, 0.0f, juce::jmax (w - textX, 0.0f), h);

    if (level < 0)
    {
        g.setColour (caption);
        g.drawText (getLevelText(), textBox, juce::Justification::centredLeft, false);
        return;
    }

    auto fill = accent;
    if (charging)
    {
        // m runs from -1 to -0.8. At pulse 0 the colour is (35, 188, 186), exactly the accent, and
        // at pulse 1 the lighter (79, 201, 199), so the pulse never goes darker than the steady
        // fill.
        const auto m = -1.0f / (1.0f + 0.25f * pulse (phase));
        fill = juce::Colour ((juce::uint8) (int) (255.0f + 220.0f * m), (juce::uint8) (int) (255.0f + 67.0f * m),
                             (juce::uint8) (int) (255.0f + 69.0f * m), (juce::uint8) 0xff);
    }

    if (level > 0)
    {
        const auto iw = juce::jmax (bw - 4.0f * t, 0.0f);
        const auto ih = juce::jmax (s - 4.0f * t, 0.0f);
        const auto r = 0.16f * ih;
        g.setColour (fill);
        // The width never drops below two corner radii, which keeps the rounded ends intact at low
        // charge. In the 100 by 40 case, 5% would be 2.4 px wide but is drawn 7.1 px wide.
        g.fillRoundedRectangle ({ 3.0f * t, y + 2.0f * t, juce::jmax (2.0f * r, iw * (float) level / 100.0f, 0.0f), ih },
                                r);
    }

    g.setColour (caption);
    g.drawText (getLevelText(), textBox, juce::Justification::centredLeft, false);

    if (charging)
    {
        g.setColour (juce::Colour (0xf2ffffff));
        fillBolt (g, { t + 0.16f * s, h / 2.0f - 0.26f * s, 0.36f * s, 0.52f * s });
    }
}

void HeadsetBatteryMeter::paintCompact (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // In a band 21 px high and wide enough, s is 12.18 * 2 / 3 = 8.12.
    const auto s = juce::jmin (0.3f * w, 0.58f * h) * 2.0f / 3.0f;
    const auto t = juce::jmax (0.12f * s, 1.0f);
    const auto bw = 1.9f * s;
    const auto nw = 0.15f * s;
    const auto gap = 0.18f * h;

    auto* custom = dynamic_cast<CustomLookAndFeel*> (&getLookAndFeel());
    // The bold font is used only if the look and feel is a CustomLookAndFeel that has one;
    // otherwise the current font is scaled.
    const auto font = (custom != nullptr && custom->boldFont != nullptr ? *custom->boldFont : g.getCurrentFont())
                          .withHeight (0.57f * h); // capitals of 6.25 px in the drawer's 21 px band
    const auto text = getLevelText();
    const auto tw = font.getStringWidthFloat (text);

    // Right-aligns battery and text as one group, so a longer text moves the battery left. When
    // the group is too wide it starts at 0 and the text box is what shrinks.
    const auto x0 = juce::jmax (w - (0.5f * t + bw + nw + gap + tw), 0.0f);
    const auto y0 = h / 2.0f - s / 2.0f;
    // Red covers 0 to 19; 20 is already white, and so is an unknown level.
    const auto base = level >= 0 && level < 20 ? lowRed : juce::Colours::white;
    const auto translucent = base.withAlpha ((juce::uint8) 0xe6);

    g.setColour (translucent);
    g.drawRoundedRectangle ({ x0 + t / 2.0f, y0 + t / 2.0f, juce::jmax (bw - t, 0.0f), juce::jmax (s - t, 0.0f) },
                            0.28f * s, t);
    g.fillRoundedRectangle ({ x0 + bw + t / 2.0f, h / 2.0f - 0.22f * s, nw, 0.44f * s }, 0.4f * nw);

    const auto textX = x0 + bw + t / 2.0f + nw + gap;
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (textX, 0.0f, juce::jmax (w - textX, 0.0f), h),
                juce::Justification::centredLeft, false);

    if (level < 0)
        return;

    if (level > 0)
    {
        // While charging, alpha swings between 51 and 102, well below the steady 230, so the
        // opaque bolt stands out from the fill.
        const auto alpha = charging ? (juce::uint8) juce::roundToInt ((0.2f + 0.2f * pulse (phase)) * 255.0f)
                                    : (juce::uint8) 0xe6;
        // The outline takes up one t, which leaves a gap of 0.7 t between it and the fill.
        const auto inset = 1.7f * t;
        const auto iw = juce::jmax (bw - 2.0f * inset, 0.0f);
        const auto ih = juce::jmax (s - 2.0f * inset, 0.0f);
        const auto r = 0.2f * ih;
        g.setColour (base.withAlpha (alpha));
        g.fillRoundedRectangle (
            { x0 + inset, y0 + inset, juce::jmax (2.0f * r, iw * (float) level / 100.0f, 0.0f), ih }, r);
    }

    if (charging)
    {
        g.setColour (base);
        // Centred on the body, unlike the standard style, where the bolt sits at the left end.
        fillBolt (g, { x0 + bw / 2.0f - 0.17f * s, h / 2.0f - 0.3f * s, 0.34f * s, 0.6f * s });
    }
}
