/*
 * Builds and lays out the parts common to the small effect panels. A derived constructor calls
 * initializeComponents to dress and show the children; its resized can then use layoutColumns,
 * which places title, captions and help button and returns where the square control goes. The
 * width queries use the title's font and border, so they count only after initialization.
 */
#include "micpages/EffectPanel.h"

#include "micpages/PanelKit.h"
#include "ui/Tutorial.h"

namespace olvex::micpages
{
EffectPanel::EffectPanel (double amountMaximum, const char* registry, const char* titleName, const char* title,
                          const char* scene)
    : amountPot (0.0, amountMaximum, 1.0), titleLabel (titleName, title), oneLineTitle (title), registryName (registry), helpScene (scene)
{
}

EffectPanel::~EffectPanel() { setLookAndFeel (nullptr); }

void EffectPanel::initializeComponents (CustomLookAndFeel* lookAndFeel)
{
    setLookAndFeel (lookAndFeel);
    // Fetched after setLookAndFeel so that the fonts below come from the look just set.
    auto& lnf = getLookAndFeel();

    amountPot.getValueLabel().setFont (boldFont (lnf, 18.0f));
    amountPot.getValueLabel().setColour (juce::Label::textColourId, colours::accent);
    amountPot.addListener (this);
    addAndMakeVisible (amountPot);

    makeCaption (titleLabel, titleLabel.getText(), lnf, juce::Justification::centred);
    titleLabel.setBorderSize ({ 1, 2, 1, 2 }); // a narrow panel needs every pixel beside the help button
    addAndMakeVisible (titleLabel);

    // The tutorial is looked up at the click, so it may be assigned after this call.
    helpButton.onClick = [this] { openHelp (tutorial, helpScene); };
    addAndMakeVisible (helpButton);

    Tutorial::addComponent (registryName, this);
}

void EffectPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::well);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (colours::frame);
    g.drawRoundedRectangle (bounds, 6.0f, 1.0f);
}

void EffectPanel::olvexPotValueChanged (OlvexPot*)
{
    if (onAmountChanged)
        onAmountChanged();
}

int EffectPanel::titleHeightFor (int w, int h)
{
    // A panel 80 high gets a 16 px title, or 24 px when it is at most 149 wide.
    const auto t = juce::jmin (h / 5, 20);
    return w > 149 ? t : (int) (1.5 * t);
}

namespace
{
constexpr int helpReserve = 25; // from the help button's left edge to the panel's right edge
}

int EffectPanel::titleTextWidth (const juce::String& text) const
{
    return juce::roundToInt (std::ceil (titleLabel.getFont().getStringWidthFloat (text))) + titleLabel.getBorderSize().getLeftAndRight();
}

int EffectPanel::narrowestWidth (int) const { return titleTextWidth (oneLineTitle) + helpReserve; }

// Calls the base version on purpose: an override may ask for more width for other content, which
// has no bearing on the title.
bool EffectPanel::titleFitsOneLine (int w) const { return w >= EffectPanel::narrowestWidth (0); }

void EffectPanel::placeTitle (int y, int height)
{
    const auto w = getWidth();
    const auto text = titleLabel.getText();
    const auto clear = w - helpReserve;
    // True when the centred text would end beyond the button's left edge. At width 150 the limit
    // is 125: a 110 wide text would end at 130, so the label is cut to 125 and centres there; a 90
    // wide one ends at 120 and keeps the full width.
    const bool underButton = ! text.containsChar ('\n') && (w + titleTextWidth (text)) / 2 > clear;
    titleLabel.setBounds (0, y, underButton ? juce::jmax (0, clear) : w, juce::jmax (0, height));
}

EffectPanel::Column EffectPanel::layoutColumns (juce::Label& leftCaption, juce::Label& rightCaption)
{
    const auto w = getWidth(), h = getHeight();
    const auto t = titleHeightFor (w, h);
    placeTitle (0, juce::jmin (h, t));

    // The same title and caption heights as in columnFor; change them together, or the control
    // would overlap the captions.
    const auto c = juce::jmin (h - t, juce::jmin (h / 5, 20));
    leftCaption.setBounds (0, h - c, w / 2, c);
    rightCaption.setBounds (w / 2, h - c, w - w / 2, c);

    helpButton.setBounds (w - helpReserve, 10, 15, 15);
    return columnFor (w, h);
}

// For 200 by 150 the title and captions take 20 each and the margins 7 each, leaving 96. The width
// allows 84, so the size is 84 and the top 20 + 7 + 6 = 33.
EffectPanel::Column EffectPanel::columnFor (int w, int h)
{
    const auto t = titleHeightFor (w, h);
    const auto c = juce::jmin (h - t, juce::jmin (h / 5, 20));
    const auto m = h / 20;
    const auto a = juce::jmax (h - t - c - 2 * m, 0);
    const auto k = juce::jmin (a, (int) ((w - 10) / 2.25));
    return { k, t + m + (a - k) / 2 };
}
} // namespace olvex::micpages
