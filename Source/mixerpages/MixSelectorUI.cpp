/*
 * Paints a rounded panel with two captions along its foot and centres a borrowed toggle button
 * above each. One frame calculation turns the component's size into margin, inner size and caption
 * band, and painting, layout and the width query all start from it, so captions and buttons stay
 * aligned. The buttons arrive after construction, so painting and layout accept either being null.
 * The active-mix flag affects caption colours only and needs a repaint, not a new layout.
 */
#include "mixerpages/MixSelectorUI.h"

#include <cmath>

namespace
{
const juce::Colour panelFill (0xff1e1d1f);
const juce::Colour outline (0xff0e0e11);
const juce::Colour bright (0xffe4e0eb);
const juce::Colour dim (0xffa5a2a9);
} // namespace

MixSelectorUI::MixSelectorUI (CustomLookAndFeel* lookAndFeel) : look (lookAndFeel)
{
    setLookAndFeel (lookAndFeel);
}

MixSelectorUI::~MixSelectorUI()
{
    setLookAndFeel (nullptr);
}

void MixSelectorUI::adoptMixButtons (juce::Button* personal, juce::Button* audience)
{
    personalButton = personal;
    audienceButton = audience;
    for (auto* button : { personal, audience })
    {
        // A missing button is skipped here and leaves its half with a caption only.
        if (button == nullptr)
            continue;
        addAndMakeVisible (button); // leaves its panel
        if (auto* drawable = dynamic_cast<juce::DrawableButton*> (button))
        {
            // The same colour for both toggle states, so switching does not change the button's
            // backdrop.
            drawable->setColour (juce::DrawableButton::backgroundColourId, juce::Colour (buttonBackground));
            drawable->setColour (juce::DrawableButton::backgroundOnColourId, juce::Colour (buttonBackground));
        }
    }
    // Adopting does not change the selector's own size, so the layout is run by hand to place the
    // new children.
    resized();
}

void MixSelectorUI::setPersonalMixActive (bool personal)
{
    personalMixActive = personal;
    repaint();
}

// Height 90 gives margin 5, inner height 80 and caption band 20. Height 20 gives 1, 18 and 12,
// since the band keeps at least 12 pixels unless the inner height is smaller.
MixSelectorUI::Frame MixSelectorUI::frameFor (int width, int height)
{
    const int m = (int) ((float) height / 18.0f + 0.5f);
    const int W = std::max (0, width - 2 * m);
    const int H = std::max (0, height - 2 * m);
    return { m, W, H, std::min (std::max (H / 4, 12), H) };
}

juce::Font MixSelectorUI::captionFont (int t) const
{
    const auto height = std::max (0.6f * (float) t, 9.0f) + 3.0f;
    juce::Font font (height, juce::Font::bold);
    if (look != nullptr && look->boldFont != nullptr)
    {
        // A copy is resized, so the look-and-feel's shared font keeps its height.
        font = *look->boldFont;
        font.setHeight (height);
    }
    return font;
}

namespace
{
constexpr float captionPadding = 4.0f; // each caption's room beyond its text
}

int MixSelectorUI::widthForCaptions (int height) const
{
    // Margin and caption band depend on the height alone, so a width of 0 will do here. Each half
    // is rounded up separately because paint() gives each caption half the inner width.
    const auto f = frameFor (0, height);
    const auto font = captionFont (f.t);
    const auto widest = std::max (font.getStringWidthFloat (juce::translate ("Personal")), font.getStringWidthFloat (juce::translate ("Audience")));
    return 2 * (int) std::ceil (widest + captionPadding) + 2 * f.m;
}

void MixSelectorUI::paint (juce::Graphics& g)
{
    const auto [m, W, H, t] = frame();
    const juce::Rectangle<float> box ((float) m, (float) m, (float) W, (float) H);
    g.setColour (panelFill);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    for (auto* button : { personalButton, audienceButton })
        if (button != nullptr)
        {
            const auto b = button->getBounds().toFloat();
            g.drawRoundedRectangle (b, std::min (b.getWidth(), b.getHeight()) / 4.0f, 2.0f);
        }

    auto font = captionFont (t);
    // The page gives the selector the width its captions need (widthForCaptions); a selector
    // narrower still shrinks them to their halves rather than cut them: they name the mix that
    // is active.
    const auto personal = juce::translate ("Personal"), audience = juce::translate ("Audience");
    const auto widest = std::max (font.getStringWidthFloat (personal), font.getStringWidthFloat (audience));
    const auto room = (float) (W / 2) - captionPadding;
    // Both captions shrink by the same factor: with an inner width of 100 the room is 46, so a
    // widest text of 92 halves the font. The check for positive room prevents a zero or negative
    // font height.
    if (widest > room && room > 0.0f)
        font.setHeight (font.getHeight() * room / widest);
    g.setFont (font);
    const int y = m + H - t - 5;
    g.setColour (personalMixActive ? bright : dim);
    g.drawText (personal, m, y, W / 2, t, juce::Justification::centred);
    g.setColour (personalMixActive ? dim : bright);
    g.drawText (audience, m + W / 2, y, W - W / 2, t, juce::Justification::centred);
}

void MixSelectorUI::resized()
{
    const auto [m, W, H, t] = frame();
    juce::ignoreUnused (t);
    // Half to even, as the layout always rounded.
    const int s = std::max (1, (int) std::nearbyint (1.1 * (double) (H / 2)));
    for (auto* button : { personalButton, audienceButton })
        if (auto* drawable = dynamic_cast<juce::DrawableButton*> (button))
        {
            drawable->setEdgeIndent ((int) std::nearbyint (0.1 * (double) s));
            drawable->repaint();
            drawable->resized();
        }
    const int captionBand = std::min (std::max (H / 4, 12) + 10, H);
    // Centres the buttons in the space above the captions, then moves them down 5. At height 90
    // they span 13 to 57 and the captions start at 60.
    const int y = m + (H - captionBand) / 2 - s / 2 + 5;
    if (personalButton != nullptr)
        personalButton->setBounds (m + W / 4 - s / 2, y, s, s);
    if (audienceButton != nullptr)
        audienceButton->setBounds (m + 3 * W / 4 - s / 2, y, s, s);
}
