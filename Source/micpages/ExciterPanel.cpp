#include "micpages/ExciterPanel.h"

#include "micpages/PanelKit.h"

namespace
{
const juce::BorderSize<int> fieldBorder { 0, 1, 0, 1 };
}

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

ExciterPanel::Field ExciterPanel::fieldFor (int w, int h) const
{
    // The field takes the width from the knob to the frame rather than the knob's square, and
    // always shows its step arrows: squeezed into the square it dropped them and shrank its
    // number until it read as a small label, not a control.
    const auto [k, y] = columnFor (w, h);
    const auto gap = juce::jmin (w / 40, 4);
    const auto left = (w / 2 - k) / 2 + k + gap;
    const juce::Rectangle<int> bounds (left, y, juce::jmax (0, w - gap - left), k);
    // A box narrower still shrinks the text to the width of the widest value, not cut it.
    const auto label = juce::jmax (0, bounds.getWidth() - 2 * TextSlider::stepButtonWidth - fieldBorder.getLeftAndRight());
    const auto widest = olvex::micpages::boldFont (getLookAndFeel(), fieldText).getStringWidthFloat ("5000Hz")
                        + (float) fieldBorder.getLeftAndRight();
    return { bounds, label > 0 && widest > (float) label ? fieldText * (float) label / widest : fieldText };
}

int ExciterPanel::narrowestWidth (int h) const
{
    // The frequency's caption takes the right half; a label draws its text narrower down to its
    // least horizontal scale before it cuts it.
    const auto scale = frequencyLabel.getMinimumHorizontalScale() > 0.0f ? frequencyLabel.getMinimumHorizontalScale()
                                                                         : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const auto caption = scale * frequencyLabel.getFont().getStringWidthFloat (frequencyLabel.getText())
                         + (float) frequencyLabel.getBorderSize().getLeftAndRight();
    auto w = juce::jmax (EffectPanel::narrowestWidth (h), 2 * (int) std::ceil (caption) - 1);
    while (w < 1000 && fieldFor (w, h).textHeight < leastFieldText)
        ++w;
    return w;
}

void ExciterPanel::resized()
{
    const auto [k, y] = layoutColumns (amountLabel, frequencyLabel);
    amountPot.setBounds ((getWidth() / 2 - k) / 2, y, k, k);
    const auto field = fieldFor (getWidth(), getHeight());
    frequencySlider.setShowStepButtons (true);
    frequencySlider.setBounds (field.bounds);
    frequencySlider.resized(); // the arrows may change at an unchanged size
    auto& label = frequencySlider.getValueLabel();
    label.setBorderSize (fieldBorder); // the arrows stand beside it
    label.setFont (olvex::micpages::boldFont (getLookAndFeel(), field.textHeight));
}
