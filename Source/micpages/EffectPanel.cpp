#include "micpages/EffectPanel.h"

#include "micpages/PanelKit.h"
#include "ui/Tutorial.h"

namespace olvex::micpages
{
EffectPanel::EffectPanel (double amountMaximum, const char* registry, const char* titleName, const char* title,
                          const char* scene)
    : amountPot (0.0, amountMaximum, 1.0), titleLabel (titleName, title), registryName (registry), helpScene (scene)
{
}

EffectPanel::~EffectPanel() { setLookAndFeel (nullptr); }

void EffectPanel::initializeComponents (CustomLookAndFeel* lookAndFeel)
{
    setLookAndFeel (lookAndFeel);
    auto& lnf = getLookAndFeel();

    amountPot.getValueLabel().setFont (boldFont (lnf, 18.0f));
    amountPot.getValueLabel().setColour (juce::Label::textColourId, colours::accent);
    amountPot.addListener (this);
    addAndMakeVisible (amountPot);

    makeCaption (titleLabel, titleLabel.getText(), lnf, juce::Justification::centred);
    addAndMakeVisible (titleLabel);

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
    const auto t = juce::jmin (h / 5, 20);
    return w > 149 ? t : (int) (1.5 * t);
}

EffectPanel::Column EffectPanel::layoutColumns (juce::Label& leftCaption, juce::Label& rightCaption)
{
    const auto w = getWidth(), h = getHeight();
    const auto t = titleHeightFor (w, h);
    titleLabel.setBounds (0, 0, w, juce::jmin (h, t));

    const auto c = juce::jmin (h - t, juce::jmin (h / 5, 20));
    leftCaption.setBounds (0, h - c, w / 2, c);
    rightCaption.setBounds (w / 2, h - c, w - w / 2, c);

    const auto m = h / 20;
    const auto a = juce::jmax (h - t - c - 2 * m, 0);
    const auto k = juce::jmin (a, (int) ((w - 10) / 2.25));
    helpButton.setBounds (w - 25, 10, 15, 15);
    return { k, t + m + (a - k) / 2 };
}
} // namespace olvex::micpages
