/*
 * Builds, lays out and draws the noise-suppression controls beside a plot of two spectra. Clicks
 * and slider moves become parameter ids sent to the listeners, which read the new value from the
 * public controls, so the state is changed before the notification goes out. The plot is fed
 * separately: update turns band powers into paths, and paint strokes them with a colour that
 * depends on the switch and the highlight flag.
 */
#include "micpages/NoiseSuppressionUI.h"

#include "micpages/PanelKit.h"
#include "ui/Tutorial.h"

#include <cmath>

using namespace olvex::micpages;

//==============================================================================
NoiseSuppressionUI::SnapshotButton::SnapshotButton() = default;

void NoiseSuppressionUI::SnapshotButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::well);
    g.fillRoundedRectangle (bounds, 5.0f);

    // Whole pixels only: a width of 170 at progress 0.33 fills 56. Below one pixel nothing is
    // drawn, so an idle button shows just its background.
    const auto filled = std::floor ((float) getWidth() * progress);
    if (filled >= 1.0f)
    {
        g.setColour (colours::accent);
        g.fillRoundedRectangle (bounds.withWidth (filled), 5.0f);
    }

    g.setColour (progress > 0.0f ? colours::marker : colours::caption);
    g.setFont (boldFont (getLookAndFeel(), 18.0f));
    g.drawText (text, bounds, juce::Justification::centred, true);
}

void NoiseSuppressionUI::SnapshotButton::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

//==============================================================================
NoiseSuppressionUI::NoiseSuppressionUI (CustomLookAndFeel* lookAndFeel)
{
    // Set before anything else because the fonts below are taken from the look and feel in force.
    setLookAndFeel (lookAndFeel);
    auto& lnf = getLookAndFeel();
    Tutorial::addComponent ("NoiseSuppressionUI", this);

    enableButton.font = boldFont (lnf, 18.0f);
    enableButton.onClick = [this] {
        updateEnable();
        notifyParameterChanged (ParameterIds::enable);
    };
    addAndMakeVisible (enableButton);

    for (auto* slider : { &amountSlider, &sensitivitySlider })
    {
        slider->setRange (0.0, 100.0, 1.0);
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextValueSuffix ("%");
        slider->setLookAndFeel (&sliderLookAndFeel);
        slider->addListener (this);
        addAndMakeVisible (*slider);
    }
    Tutorial::addComponent ("NoiseSuppressionUI::amountSlider", &amountSlider);

    adaptiveStyleButton.font = boldFont (lnf, 18.0f);
    adaptiveStyleButton.onClick = [this] { setStyle (false, juce::sendNotification); };
    snapshotStyleButton.font = boldFont (lnf, 18.0f);
    snapshotStyleButton.onClick = [this] { setStyle (true, juce::sendNotification); };
    addAndMakeVisible (adaptiveStyleButton);
    addAndMakeVisible (snapshotStyleButton);

    // The callback is looked up at click time, so the owner can assign onTakeSnapshot after
    // construction.
    takeSnapshotButton.onClick = [this] {
        if (onTakeSnapshot)
            onTakeSnapshot();
    };
    addAndMakeVisible (takeSnapshotButton);

    makeCaption (styleLabel, "Style", lnf, juce::Justification::centredTop);
    makeCaption (amountLabel, "Amount", lnf, juce::Justification::centredTop);
    makeCaption (sensitivityLabel, "Sensitivity", lnf, juce::Justification::centredBottom);
    addAndMakeVisible (styleLabel);
    addAndMakeVisible (amountLabel);
    addAndMakeVisible (sensitivityLabel);

    helpButton.onClick = [this] { openHelp (tutorial, "NoiseSuppression"); };
    addAndMakeVisible (helpButton);

    // Starts in the adaptive style and brings visibility and colours in line with the members; no
    // listener is told.
    setStyle (false, juce::dontSendNotification);
    updateEnable();
}

NoiseSuppressionUI::~NoiseSuppressionUI()
{
    // sliderLookAndFeel is declared after the sliders and so is destroyed before them; they must
    // let go of it here.
    amountSlider.setLookAndFeel (nullptr);
    sensitivitySlider.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void NoiseSuppressionUI::notifyParameterChanged (ParameterIds id)
{
    listeners.call ([id] (Listener& l) { l.noiseSuppressionParameterChanged (id); });
}

void NoiseSuppressionUI::setStyle (bool snapshot, juce::NotificationType notification)
{
    // Stored before the notification, so a listener that reads snapshotStyle sees the new choice.
    snapshotStyle = snapshot;
    selectOneOf (adaptiveStyleButton, snapshotStyleButton, snapshot);

    if (notification == juce::sendNotification)
        notifyParameterChanged (ParameterIds::style);

    // Sensitivity and the snapshot button occupy the same row in resized, so exactly one of the
    // two may be visible.
    sensitivityLabel.setVisible (! snapshot);
    sensitivitySlider.setVisible (! snapshot);
    takeSnapshotButton.setVisible (snapshot);
}

void NoiseSuppressionUI::updateEnable()
{
    const auto on = enableButton.on;
    const auto c = on ? colours::accent : colours::caption;
    for (auto* slider : { &amountSlider, &sensitivitySlider })
    {
        // Colours set on the slider itself take precedence over the teal defaults of its look and
        // feel.
        slider->setColour (juce::Slider::trackColourId, c);
        slider->setColour (juce::Slider::textBoxTextColourId, c);
    }
    setButtonsActive ({ &adaptiveStyleButton, &snapshotStyleButton }, on);
    // The noise line's colour depends on the switch as well, so the whole panel is redrawn.
    repaint();
}

// Reads exactly `bands` values from p. Each power becomes decibels, is lowered by 48 and divided
// by 150, with y growing downwards: a power of 1 is 0 dB, so level -48 and y 0.32. The top edge is
// reached at 48 dB, and louder bands stay there.
juce::Path NoiseSuppressionUI::generateSpectrumPath (const float* p)
{
    juce::Path path;
    for (int i = 0; i < bands; ++i)
    {
        // A power that is not a number or below 0 (a broken reading) is silence.
        const auto a = std::sqrt (p[i]);
        // The comparison is false for NaN as well as for 0, so both get -148, which is also the
        // floor for tiny powers (-100 - 48). That puts silence at y 0.987, just inside the plot.
        const auto level = a > 0.0f ? juce::jmax (20.0f * std::log10 (a), -100.0f) - 48.0f : -148.0f;
        const auto y = -juce::jmin (level, 0.0f) / 150.0f;
        const auto x = (float) i / 13.0f;
        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

juce::Path NoiseSuppressionUI::placed (const juce::Path& fractions) const
{
    auto path = fractions;
    // Scaling comes before rounding, so the corner radius is in pixels and the curves are not
    // stretched by the plot's proportions.
    path.applyTransform (juce::AffineTransform::scale (spectrumArea.getWidth(), spectrumArea.getHeight())
                             .translated (spectrumArea.getX(), spectrumArea.getY()));
    return path.createPathWithRoundedCorners ((float) getWidth() / 20.0f);
}

// Paths are fixed to the plot area as it is now; after a resize the next update places them anew.
// The band count is ignored, so both arrays must hold 14 values.
void NoiseSuppressionUI::update (const float* inputSpectrum, const float* noiseSpectrum, int, bool highlight)
{
    inputSpectrumPath = placed (generateSpectrumPath (inputSpectrum));
    noiseSpectrumPath = placed (generateSpectrumPath (noiseSpectrum));
    highlightNoise = highlight;
    repaint();
}

void NoiseSuppressionUI::setSnapshotButtonText (const juce::String& text)
{
    takeSnapshotButton.text = text;
    takeSnapshotButton.repaint();
}

void NoiseSuppressionUI::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &amountSlider)
        notifyParameterChanged (ParameterIds::amount);
    else if (slider == &sensitivitySlider)
        notifyParameterChanged (ParameterIds::sensitivity);
}

// The controls take a left column of at most 200 and the spectrum gets the rest: at 700 by 280 the
// plot is 500 by 260 at (200, 10).
void NoiseSuppressionUI::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto left = juce::jmin (w, 200);
    spectrumArea = juce::Rectangle<int> (left, 10, w - left, h > 20 ? h - 20 : 0).toFloat();

    const auto c = left >= 31 ? left - 30 : 0;
    auto remaining = juce::jmax (h - 10, 0);
    // Hands out height from the top until none is left. The rows need 220 in all, so at a height
    // of 200 (190 to share) the sensitivity slider's row gets 0 while the rows above keep their
    // full size.
    auto take = [&remaining] (int nominal) {
        const auto got = juce::jmin (nominal, remaining);
        remaining -= got;
        return got;
    };

    const auto toggleRow = take (20);
    enableButton.setBounds (5, 5, c, toggleRow);
    auto y = 5 + toggleRow;
    // Places a component in the next row and returns the row's bounds; a null component only uses
    // up the space.
    auto row = [&] (juce::Component* component, int nominal) {
        const auto height = take (nominal);
        if (component != nullptr)
            component->setBounds (5, y, c, height);
        const auto at = juce::Rectangle<int> (5, y, c, height);
        y += height;
        return at;
    };

    row (&styleLabel, 30);
    const auto styleRow = row (nullptr, 30);
    row (nullptr, 30);
    row (&amountLabel, 20);
    row (&amountSlider, 30);
    row (&sensitivityLabel, 30);
    const auto sensitivityRow = row (&sensitivitySlider, 30);

    // In the full 200 column, span is 190, e 150 and f 72: adaptive covers 15 to 87 and snapshot
    // 93 to 165, ending level with the take-snapshot button. The lower limit of 40 keeps e from
    // going negative.
    const auto span = juce::jmax (left - 10, 40);
    const auto e = span - 40;
    const auto f = (int) std::floor (0.48 * e);
    snapshotStyleButton.setBounds (span - f - 25, styleRow.getY(), f, styleRow.getHeight());
    adaptiveStyleButton.setBounds (15, styleRow.getY(), juce::jmin (e - f, f), styleRow.getHeight());

    takeSnapshotButton.setBounds (15, sensitivityRow.getY(), e, sensitivityRow.getHeight());

    for (auto* slider : { &amountSlider, &sensitivitySlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, percentBoxWidth(), 18);

    helpButton.setBounds (10, h - 25, 15, 15);
}

void NoiseSuppressionUI::paint (juce::Graphics& g)
{
    g.fillAll (colours::page);
    g.setColour (colours::well);
    g.fillRect (spectrumArea);

    const juce::PathStrokeType stroke (4.0f);
    // With suppression off the noise line fades to the page colour, whatever the highlight flag
    // says. The input line is stroked afterwards and so lies on top.
    g.setColour (! enableButton.on ? colours::page : highlightNoise ? colours::warning
                                                                    : colours::accent);
    g.strokePath (noiseSpectrumPath, stroke);
    g.setColour (juce::Colour (0xe6eeeef3));
    g.strokePath (inputSpectrumPath, stroke);
}
