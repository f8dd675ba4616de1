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
    // The field takes the width from the knob to the frame rather than the knob's square, and
    // always shows its step arrows: squeezed into the square it dropped them and shrank its
    // number until it read as a small label, not a control.
    const auto gap = juce::jmin (w / 40, 4);
    const auto left = amountPot.getRight() + gap;
    frequencySlider.setShowStepButtons (true);
    frequencySlider.setBounds (left, y, juce::jmax (0, w - gap - left), k);
    frequencySlider.resized(); // the arrows may change at an unchanged size
    // A box narrower still shrinks the text to the width of the widest value, not cut it.
    auto& label = frequencySlider.getValueLabel();
    label.setBorderSize ({ 0, 1, 0, 1 }); // the arrows stand beside it
    const auto nominal = olvex::micpages::boldFont (getLookAndFeel(), 18.0f);
    const auto widest = nominal.getStringWidthFloat ("5000Hz") + (float) label.getBorderSize().getLeftAndRight();
    const auto room = (float) label.getWidth();
    label.setFont (room > 0.0f && widest > room ? nominal.withHeight (18.0f * room / widest) : nominal);
}
