#include "micpages/ExciterPanel.h"

#include "micpages/PanelKit.h"

ExciterPanel::ExciterPanel (CustomLookAndFeel* lookAndFeel)
    : EffectPanel (100.0, "ExciterPanel", "exciterLabel", "EXCITER", "Exciter")
{
    initializeComponents (lookAndFeel);
    auto& lnf = getLookAndFeel();
    using namespace olvex::micpages;
    frequencySlider.getValueLabel().setFont (boldFont (lnf, 18.0f));
    frequencySlider.getValueLabel().setColour (juce::Label::textColourId, colours::caption);
    frequencySlider.addListener (this);
    addAndMakeVisible (frequencySlider);

    for (auto* caption : { &amountLabel, &frequencyLabel })
    {
        makeCaption (*caption, caption->getText(), lnf, juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, juce::Colour (0xff89878d));
        addAndMakeVisible (*caption);
    }
}

ExciterPanel::~ExciterPanel() { frequencySlider.removeListener (this); }

void ExciterPanel::textSliderValueChanged (TextSlider*)
{
    if (onFrequencyChanged)
        onFrequencyChanged();
}

void ExciterPanel::resized()
{
    const auto w = getWidth();
    const auto [k, y] = layoutColumns (amountLabel, frequencyLabel);
    amountPot.setBounds ((w / 2 - k) / 2, y, k, k);
    frequencySlider.setShowStepButtons (k > 74);
    frequencySlider.setBounds (w / 2 + (w - w / 2 - k) / 2, y, k, k);
    frequencySlider.resized(); // the arrows may change at an unchanged size
    // A narrow box shrinks the frequency's text to the width of the widest value, not cut it.
    auto& label = frequencySlider.getValueLabel();
    const auto nominal = olvex::micpages::boldFont (getLookAndFeel(), 18.0f);
    const auto widest = nominal.getStringWidthFloat ("20000Hz") + (float) label.getBorderSize().getLeftAndRight();
    const auto room = (float) label.getWidth();
    label.setFont (room > 0.0f && widest > room ? nominal.withHeight (18.0f * room / widest) : nominal);
}
