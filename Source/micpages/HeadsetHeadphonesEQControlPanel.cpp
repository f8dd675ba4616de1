/*
 * Shows one EQ band and writes the user's edits straight back into it. setEQControlData is the
 * path from band to screen: it loads the buttons and sliders without notifying, or greys them when
 * there is no enabled band. Edits travel the other way through typeButtonClicked and
 * textSliderValueChanged, which write the band first and then run onBandChanged. The band is not
 * owned, so whoever binds one must rebind or pass null before it goes away. resized computes the
 * divider and backing positions that paint draws.
 */
#include "micpages/HeadsetHeadphonesEQControlPanel.h"

#include "micpages/PanelKit.h"
#include "ui/CustomLookAndFeel.h"

#include <BinaryData.h>

using namespace olvex::micpages;

namespace
{
const juce::Colour axisText (0xff89878d);

// An embedded SVG and its byte count. The table below shares its index with typeOfButton, so the
// two must be reordered together: entry 0, the peaking icon, writes type 4, and entry 5, the
// high-pass icon, writes type 2.
struct Icon
{
    const char* data;
    int size;
};

/** The icon of each type button, in button order. */
const Icon icons[HeadsetHeadphonesEQControlPanel::numTypeButtons] = {
    { BinaryData::FilterPeaking_svg, BinaryData::FilterPeaking_svgSize },
    { BinaryData::FilterNotch_svg, BinaryData::FilterNotch_svgSize },
    { BinaryData::FilterLowShelf_svg, BinaryData::FilterLowShelf_svgSize },
    { BinaryData::FilterHighShelf_svg, BinaryData::FilterHighShelf_svgSize },
    { BinaryData::FilterLowPass_svg, BinaryData::FilterLowPass_svgSize },
    { BinaryData::FilterHighPass_svg, BinaryData::FilterHighPass_svgSize },
};
} // namespace

HeadsetHeadphonesEQControlPanel::HeadsetHeadphonesEQControlPanel (Listener* l, CustomLookAndFeel* lookAndFeel)
    : listener (l)
{
    // A null look and feel is accepted: the font then comes from the one this component resolves,
    // and the two text buttons, given null, inherit theirs.
    juce::LookAndFeel& lnf = lookAndFeel != nullptr ? *lookAndFeel : getLookAndFeel();
    const auto bold18 = boldFont (lnf, 18.0f);

    for (int i = 0; i < numTypeButtons; ++i)
    {
        auto icon = juce::Drawable::createFromImageData (icons[i].data, (size_t) icons[i].size);
        auto button = std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageOnButtonBackgroundOriginalSize);
        // The button keeps its own copy of the drawable, so the icon can be freed at the end of
        // each pass.
        button->setImages (icon.get());
        button->setClickingTogglesState (true);
        button->setColour (juce::TextButton::buttonColourId, colours::frame);
        button->setColour (juce::TextButton::buttonOnColourId, colours::accent);
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        // Our look and feel draws a drawable button's pad from its own ids.
        button->setColour (juce::DrawableButton::backgroundColourId, colours::frame);
        button->setColour (juce::DrawableButton::backgroundOnColourId, colours::accent);
        button->onClick = [this, i] { typeButtonClicked (i); };
        addAndMakeVisible (*button);
        typeButtons[(size_t) i] = std::move (button);
    }

    const auto makeButton = [&] (const juce::String& text, std::function<void()> click) {
        auto b = std::make_unique<OlvexSimpleButton> (text);
        b->backgroundColour = colours::frame;
        b->hoverHighlight = true;
        b->onClick = std::move (click);
        b->setLookAndFeel (lookAndFeel);
        b->font = bold18;
        addAndMakeVisible (*b);
        return b;
    };
    addButton = makeButton ("Add Band", [this] {
        if (listener != nullptr)
            listener->addBandButtonClicked();
    });
    removeButton = makeButton ("Remove Band", [this] {
        if (listener != nullptr)
            listener->removeBandButtonClicked();
    });
    addButton->enabled = true;
    removeButton->enabled = true;

    const auto makeSlider = [&] (double lo, double hi, double step, const char* format, bool logarithmic) {
        auto s = std::make_unique<TextSlider> (lo, hi, step, format, logarithmic);
        s->getValueLabel().setColour (juce::Label::textColourId, colours::caption);
        s->getValueLabel().setFont (bold18);
        s->addListener (this);
        addAndMakeVisible (*s);
        return s;
    };
    frequencySlider = makeSlider (20.0, 20000.0, 1.0, "%.0fHz", true);
    gainSlider = makeSlider (-12.0, 12.0, 0.1, "%.1fdB", false);
    // The lower bound is 0.1f widened to double, slightly above 0.1, so a Q held as the float 0.1f
    // equals it exactly. Frequency and Q can be logarithmic because their ranges stay above zero;
    // gain crosses zero and is linear.
    qSlider = makeSlider ((double) 0.1f, 10.0, 0.1, "%.1f", true);

    const auto makeCaptionLabel = [&] (const char* name, const char* text) {
        auto label = std::make_unique<juce::Label> (name, text);
        label->setJustificationType (juce::Justification::centredRight);
        // Right-aligned: a left inset only takes room from the text where the column is short.
        label->setBorderSize ({ 1, 0, 1, 5 });
        label->setColour (juce::Label::textColourId, axisText);
        label->setFont (bold18);
        addAndMakeVisible (*label);
        return label;
    };
    frequencyCaption = makeCaptionLabel ("frequencyLabel", "FREQ");
    gainCaption = makeCaptionLabel ("gainLabel", "GAIN");
    qCaption = makeCaptionLabel ("qLabel", "Q");

    // Has to follow the creation of the controls: with no band it runs showDisabled, which
    // dereferences the sliders and type buttons.
    setEQControlData (nullptr);
}

HeadsetHeadphonesEQControlPanel::~HeadsetHeadphonesEQControlPanel()
{
    // The look and feel belongs to someone else, and JUCE expects no component to use one that is
    // being destroyed, so the buttons let go of it here.
    addButton->setLookAndFeel (nullptr);
    removeButton->setLookAndFeel (nullptr);
}

void HeadsetHeadphonesEQControlPanel::setEQControlData (IControlData* newBand)
{
    band = newBand;

    // A disabled band stays bound, so getEQControlData still returns it, but its values are not
    // loaded.
    if (band == nullptr || band->getEnable() == 0)
    {
        showDisabled();
        return;
    }

    for (auto& b : typeButtons)
        b->setToggleState (false, juce::dontSendNotification);

    // Types above 6 are clamped to stay inside the table, so 9 lights button 3 just as 6 does.
    // Type 0 leaves all buttons dark, since they were cleared above.
    if (const auto type = band->getType(); type != 0)
        typeButtons[(size_t) buttonOfType[juce::jmin (type, 6u)]]->setToggleState (true, juce::dontSendNotification);

    // Without dontSendNotification, loading a band would come back through textSliderValueChanged
    // and be written to it as a user edit.
    frequencySlider->setValue (band->getFrequency(), juce::dontSendNotification);
    gainSlider->setValue (band->getGain(), juce::dontSendNotification);
    qSlider->setValue (band->getQ(), juce::dontSendNotification);

    const auto colour = band->getColour();
    const auto typeEditable = ! band->isTypeReadOnly();
    for (auto& b : typeButtons)
        b->setEnabled (typeEditable);

    // Undoes what showDisabled did, slider by slider: an editable value takes the band's colour, a
    // read-only one stays in the caption colour and ignores input.
    const auto show = [&] (TextSlider& slider, bool readOnly) {
        slider.setInteractive (! readOnly);
        slider.getValueLabel().setColour (juce::Label::textColourId, readOnly ? colours::caption : colour);
    };
    show (*frequencySlider, band->isFrequencyReadOnly());
    show (*gainSlider, band->isGainReadOnly());
    show (*qSlider, band->isQReadOnly());
}

void HeadsetHeadphonesEQControlPanel::showDisabled()
{
    for (auto* slider : { frequencySlider.get(), gainSlider.get(), qSlider.get() })
    {
        slider->getValueLabel().setColour (juce::Label::textColourId, colours::caption);
        slider->setInteractive (false);
    }
    for (auto& b : typeButtons)
        b->setEnabled (false);
}

void HeadsetHeadphonesEQControlPanel::typeButtonClicked (int index)
{
    if (band == nullptr)
        return;

    const auto type = typeOfButton[(size_t) index];
    // The buttons toggle themselves before onClick runs, so clicking the lit one has just switched
    // it off. Reloading the band lights it again, and as nothing changed, onBandChanged is not
    // run.
    if (type == band->getType())
    {
        setEQControlData (band); // the click took the highlight away
        return;
    }

    band->setType (type);
    // Reads the band back instead of assuming the new type was taken; this also clears the
    // previously lit button.
    setEQControlData (band);
    if (onBandChanged)
        onBandChanged();
}

void HeadsetHeadphonesEQControlPanel::textSliderValueChanged (TextSlider* slider)
{
    if (band == nullptr)
        return;

    const auto value = (float) slider->getValue();
    // The sender is told apart by address. An unknown slider leaves early, so onBandChanged
    // follows only a real write.
    if (slider == frequencySlider.get())
        band->setFrequency (value);
    else if (slider == gainSlider.get())
        band->setGain (value);
    else if (slider == qSlider.get())
        band->setQ (value);
    else
        return;

    if (onBandChanged)
        onBandChanged();
}

void HeadsetHeadphonesEQControlPanel::paint (juce::Graphics& g)
{
    if (drawBackground)
    {
        const auto area = getLocalBounds().toFloat();
        g.setColour (colours::well);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (colours::frame);
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
    }

    g.setColour (colours::frame);
    // Backings and dividers are drawn even when the owner supplies the frame. They use the
    // positions from the last resized call.
    g.fillRoundedRectangle (addBacking, 4.0f);
    g.fillRoundedRectangle (removeBacking, 4.0f);
    g.drawLine (firstDividerX, dividerTop, firstDividerX, dividerBottom, 1.0f);
    g.drawLine (secondDividerX, dividerTop, secondDividerX, dividerBottom, 1.0f);
}

void HeadsetHeadphonesEQControlPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto m = h / 20;
    // Worked example, 600 x 200: m = 10, iw = 580, ih = 180, icon side s = (180 - 10) / 2 = 85 and
    // bw = 90. The jmax calls keep tiny panels from producing negative sizes.
    const auto iw = juce::jmax (w - 2 * m, 0);
    const auto ih = juce::jmax (h - 2 * m, 0);
    const auto s = (ih - m) / 2;
    const auto bw = juce::jmin (iw, 90);

    addButton->setBounds (m, m + (ih - m) / 4 - 12, bw, 25);
    removeButton->setBounds (m, 2 * m + s + (ih - m) / 4 - 12, bw, 25);
    addBacking = addButton->getBounds().toFloat();
    removeBacking = removeButton->getBounds().toFloat();

    const auto gap = juce::jmin (iw - bw, 12);
    firstDividerX = (float) (m + bw + gap / 2);
    const auto x0 = m + bw + gap;

    // Fills column by column, two per column: button 3 is column 1, lower row. In the 600 x 200
    // example x0 is 112, so it lands at x = 112 + 95 = 207, y = 20 + 85 = 105.
    for (int i = 0; i < numTypeButtons; ++i)
        typeButtons[(size_t) i]->setBounds (x0 + (i / 2) * (m + s), i % 2 == 0 ? m : 2 * m + s, s, s);

    const auto end = x0 + 2 * m + 3 * s;
    secondDividerX = (float) (end + 6);
    dividerTop = (float) m;
    dividerBottom = (float) (m + ih);

    // The sliders keep 85 px for "20000Hz" between their arrows and stay inside the frame: where
    // the column is narrower, the captions (right-aligned) start at the divider and give up their
    // blank left part, down to their text; only then do the sliders narrow.
    constexpr int sliderMin = 85, captionText = 28;
    // At 600 x 200, end is 387 and 590 - 387 - 12 - 45 = 146, so the captions get their full 45
    // px. At width 530 only 76 remain: captions start at 393, free is 127, the caption shrinks to
    // 42 and the slider keeps 85.
    const auto roomy = iw + m - end - 12 - 45 >= sliderMin;
    const auto captionX = end + (roomy ? 12 : 6);
    const auto free = juce::jmax (iw + m - captionX, 0);
    const auto cw = roomy ? 45 : juce::jmin (free, juce::jmax (captionText, free - sliderMin));
    const auto sliderX = captionX + cw;
    // An 8 px right margin is kept once 94 px are available. Below that the margin goes first, so
    // 93 gives 85 and 94 gives 86, without a jump.
    const auto sliderW = free - cw < 94 ? juce::jmin (sliderMin, free - cw) : free - cw - 8;

    const auto r1 = juce::jmin (ih, ih / 3);
    const auto r2 = juce::jmin (ih - r1, ih / 3);
    // The last row takes the rounding remainder: ih = 182 gives 60, 60 and 62.
    const auto r3 = ih - r1 - r2;
    const auto row = [&] (juce::Label& caption, TextSlider& slider, int y, int rh) {
        caption.setBounds (captionX, y, cw, rh);
        slider.setBounds (sliderX, y, sliderW, rh);
    };
    row (*frequencyCaption, *frequencySlider, m, r1);
    row (*gainCaption, *gainSlider, m + r1, r2);
    row (*qCaption, *qSlider, m + r1 + r2, r3);
}
