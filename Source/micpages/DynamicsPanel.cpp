/*
 * Builds and runs the controls common to the dynamics panels. Slider and button callbacks end in
 * report(), which the derived panel turns into its own notification. The amount slider has no
 * report of its own: it sets the ratio slider and reports a ratio change. setMode() and
 * updateEnable() change what is shown, and the derived panel calls placeModeAreas() from its
 * layout with the space it has left.
 */
#include "micpages/DynamicsPanel.h"

#include "micpages/PanelKit.h"

namespace olvex::micpages
{
DynamicsPanel::DynamicsPanel (CustomLookAndFeel* lookAndFeel, Ranges ranges)
    : thresholdSlider (ranges.thresholdMinimum, 0.0, 1.0, "%.0fdB", false),
      ratioSlider (1.0, ranges.ratioMaximum, 0.1, "%0.1f:1", false),
      attackSlider (1.0, 2000.0, 1.0, "%.0fms", false),
      releaseSlider (1.0, 2000.0, 1.0, "%.0fms", false)
{
    // Must precede getLookAndFeel(), or the fonts and captions below would be made from the
    // inherited look.
    setLookAndFeel (lookAndFeel);
    auto& lnf = getLookAndFeel();
    const auto bold18 = boldFont (lnf, 18.0f);

    enableButton.font = bold18;
    // Recolours first, so listeners are told when the panel already shows the new state.
    enableButton.onClick = [this] {
        updateEnable();
        report (Control::enable);
    };
    addAndMakeVisible (enableButton);

    simpleButton.font = advancedButton.font = bold18;
    simpleButton.onClick = [this] { setMode (false, juce::sendNotification); };
    advancedButton.onClick = [this] { setMode (true, juce::sendNotification); };
    addAndMakeVisible (simpleButton);
    addAndMakeVisible (advancedButton);

    thresholdSlider.getValueLabel().setFont (boldFont (lnf, 36.0f));
    for (auto* slider : { &thresholdSlider, &ratioSlider, &attackSlider, &releaseSlider })
    {
        if (slider != &thresholdSlider)
            slider->getValueLabel().setFont (bold18);
        slider->addListener (this);
        addAndMakeVisible (*slider);
    }

    amountSlider.setRange (0.0, 100.0, 1.0);
    amountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    amountSlider.setTextValueSuffix ("%");
    amountSlider.setLookAndFeel (&sliderLookAndFeel);
    amountSlider.setSliderSnapsToMousePosition (true);
    amountSlider.addListener (this);
    addAndMakeVisible (amountSlider);

    makeCaption (thresholdLabel, "Threshold", lnf, juce::Justification::centredTop);
    makeCaption (amountLabel, ranges.amountCaption, lnf, juce::Justification::centredTop);
    makeCaption (ratioLabel, "Ratio", lnf, juce::Justification::centredLeft);
    makeCaption (attackLabel, "Attack", lnf, juce::Justification::centredLeft);
    makeCaption (releaseLabel, "Release", lnf, juce::Justification::centredLeft);
    for (auto* label : { &thresholdLabel, &amountLabel, &ratioLabel, &attackLabel, &releaseLabel })
        addAndMakeVisible (*label);

    // The scene is copied into the callback, while tutorial is read at the click, so it can be
    // assigned after construction.
    helpButton.onClick = [this, scene = juce::String (ranges.helpScene)] { openHelp (tutorial, scene); };
    addAndMakeVisible (helpButton);
}

DynamicsPanel::~DynamicsPanel()
{
    // sliderLookAndFeel is declared after amountSlider and therefore destroyed before it, so the
    // slider has to let go of it here.
    amountSlider.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void DynamicsPanel::setMode (bool advanced, juce::NotificationType notification)
{
    // Stored before the report, so a listener that reads advancedMode finds the new mode.
    advancedMode = advanced;
    selectOneOf (simpleButton, advancedButton, advanced);

    if (notification != juce::dontSendNotification)
        report (Control::mode);

    amountSlider.setVisible (! advanced);
    amountLabel.setVisible (! advanced);
    // The list is typed explicitly because labels and text sliders have only the component base in
    // common.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &ratioSlider, &ratioLabel, &attackSlider, &attackLabel,
                                                                        &releaseSlider, &releaseLabel })
        c->setVisible (advanced);
    repaint();
}

// Ends in the pure virtual enableChanged(), so it must not be called from this class's
// constructor; the derived constructor makes the first call.
void DynamicsPanel::updateEnable()
{
    const auto on = enableButton.on;
    const auto c = on ? colours::accent : colours::caption;
    amountSlider.setColour (juce::Slider::trackColourId, c);
    for (auto* slider : { &thresholdSlider, &ratioSlider, &attackSlider, &releaseSlider })
        slider->getValueLabel().setColour (juce::Label::textColourId, c);
    setButtonsActive ({ &simpleButton, &advancedButton }, on);
    enableChanged (on);
    repaint();
}

void DynamicsPanel::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &amountSlider)
        return;
    // The ratio is set before the report so that listeners can read it from ratioSlider, and
    // silently so that it is not reported twice. In the compressor an amount of 50 gives 5.5 and
    // 100 gives 10, so Simple mode stays below the ratio slider's maximum of 16.
    ratioSlider.setValue (ratioForAmount ((float) amountSlider.getValue()), juce::dontSendNotification);
    report (Control::ratio);
}

void DynamicsPanel::textSliderValueChanged (TextSlider* slider)
{
    if (slider == &thresholdSlider)
    {
        report (Control::threshold);
        repaint(); // the marker follows at once
    }
    else if (slider == &ratioSlider)
        report (Control::ratio);
    else if (slider == &attackSlider)
        report (Control::attack);
    else if (slider == &releaseSlider)
        report (Control::release);
}

void DynamicsPanel::placeModeAreas (int x, int y, int captionWidth, int amountWidth, int advancedCaptionWidth,
                                    int sliderX, int sliderWidth, int heightLeft)
{
    // Both areas start at the same y because only one is visible at a time. With 70 left, the
    // Simple area takes 20 and 30, and the Advanced rows get 30, 30 and 10.
    auto left = juce::jmax (heightLeft, 0);
    auto cut = [&left] (int nominal) {
        const auto got = juce::jmin (nominal, left);
        left -= got;
        return got;
    };

    const auto all = left;
    const auto captionHeight = cut (20);
    amountLabel.setBounds (x, y, captionWidth, captionHeight);
    amountSlider.setBounds (x, y + captionHeight, amountWidth, cut (30));
    setValueBox (amountSlider, juce::Slider::TextBoxLeft, percentBoxWidth());

    // The Advanced rows overlay the Simple area, so they start again from the full height.
    left = all;
    auto rowY = y;
    const std::pair<juce::Label*, TextSlider*> rows[] = { { &ratioLabel, &ratioSlider },
                                                          { &attackLabel, &attackSlider },
                                                          { &releaseLabel, &releaseSlider } };
    for (auto [label, slider] : rows)
    {
        const auto h = cut (30);
        label->setBounds (x, rowY, advancedCaptionWidth, h);
        slider->setBounds (sliderX, rowY, sliderWidth, h);
        // Advances by the height actually given, so rows without space collapse to zero height at
        // the end.
        rowY += h;
    }
}

void DynamicsPanel::setValueBox (juce::Slider& slider, juce::Slider::TextEntryBoxPosition position, int width)
{
    // Compares the four properties passed below, so an unchanged box is left alone on a resize.
    // The false means not read-only, which is why the test asks for an editable box.
    if (slider.getTextBoxPosition() != position || slider.getTextBoxWidth() != width || slider.getTextBoxHeight() != 18
        || ! slider.isTextBoxEditable())
        slider.setTextBoxStyle (position, false, width, 18);
}
} // namespace olvex::micpages
