/*
 * Builds a heading and two captioned knobs, lays them out and passes the user's turns to a
 * listener as a zone and a float. Both knobs start disabled at 0; later calls switch each one
 * between its enabled and disabled presentation, finding it through knobOf. Those switches change
 * the value silently, so the listener is not told of them. The framed flag decides in paint and
 * resized whether the heading's strip and the frame are there.
 */
#include "headphonepages/HeadsetHeadphonePersonalizationPanel.h"

#include "headphonepages/HeadphonePanelKit.h"

#include <algorithm>

using namespace olvex::headphonepages;

// Neither pointer is owned. A null listener is allowed: turns are then dropped.
HeadsetHeadphonePersonalizationPanel::HeadsetHeadphonePersonalizationPanel (CustomLookAndFeel* lnf, Listener* l)
    : lookAndFeel (lnf), listener (l)
{
    caption = makeCentredCaption ("personalizationLabel", "Personalization", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);

    const auto makeKnob = [this] {
        auto knob = std::make_unique<OlvexPot> (0.0, 1.0, 0.25);
        knob->getValueLabel().setFont (boldFont (lookAndFeel, 18.0f));
        knob->getValueLabel().setColour (juce::Label::textColourId, colours::accent);
        knob->setTextFormat ("%.1f");
        knob->setDrawFromZero (false);
        knob->setValue (0.0, juce::dontSendNotification);
        knob->setEnabled (false);
        knob->setEditOnDoubleClick (false);
        knob->addListener (this);
        addAndMakeVisible (*knob);
        return knob;
    };
    lowZoneKnob = makeKnob();
    highZoneKnob = makeKnob();

    lowZoneCaption = makeCentredCaption ("Low ZoneLabel", "Low Zone", lookAndFeel, 14.0f);
    highZoneCaption = makeCentredCaption ("High ZoneLabel", "High Zone", lookAndFeel, 14.0f);
    addAndMakeVisible (*lowZoneCaption);
    addAndMakeVisible (*highZoneCaption);
}

HeadsetHeadphonePersonalizationPanel::~HeadsetHeadphonePersonalizationPanel()
{
    // The knobs are public pointers used here unchecked, so outside code must not reset them.
    lowZoneKnob->removeListener (this);
    highZoneKnob->removeListener (this);
    for (auto* label : { caption.get(), lowZoneCaption.get(), highZoneCaption.get() })
        label->setLookAndFeel (nullptr);
}

OlvexPot* HeadsetHeadphonePersonalizationPanel::knobOf (Band band) const
{
    if (band == lowZone)
        return lowZoneKnob.get();
    if (band == highZone)
        return highZoneKnob.get();
    return nullptr;
}

void HeadsetHeadphonePersonalizationPanel::setSingleKnobPersonalizationMode (Band band, float zoneMaximum)
{
    auto* knob = knobOf (band);
    if (knob == nullptr)
        return;

    knob->setEnabled (true);
    // A zoneMaximum of 4 lets the knob reach 6; with 0 the floor of 0.5 still leaves a range up to
    // 0.75.
    knob->setRange (0.0, (double) std::max (zoneMaximum, 0.5f) * 1.5, 0.25); // clamps the value, silently
    knob->setDrawFromZero (false);
    knob->setMinMaxLabelMode (true);
    knob->setShowValueOnHover (true);
    knob->setValueAlwaysVisible (true);
}

void HeadsetHeadphonePersonalizationPanel::setSingleKnobDisabled (Band band)
{
    auto* knob = knobOf (band);
    if (knob == nullptr)
        return;

    knob->setValue (0.0, juce::dontSendNotification);
    knob->setDrawFromZero (false);
    knob->setMinMaxLabelMode (false);
    knob->setValueAlwaysVisible (false);
    knob->setShowValueOnHover (false);
    // Matches the label to where the pointer is now, the knob's children included, since no enter
    // or exit event need follow.
    knob->getValueLabel().setVisible (knob->isMouseOverOrDragging (true));
    knob->setEnabled (false);
}

void HeadsetHeadphonePersonalizationPanel::setFramed (bool shouldBeFramed)
{
    if (framed == shouldBeFramed)
        return;
    framed = shouldBeFramed;
    caption->setVisible (framed);
    // The panel's size is unchanged, so JUCE would not call resized by itself.
    resized();
    repaint();
}

void HeadsetHeadphonePersonalizationPanel::olvexPotValueChanged (OlvexPot* knob)
{
    if (listener == nullptr)
        return;
    if (knob == lowZoneKnob.get())
        listener->personalizationKnobChanged (lowZone, (float) knob->getValue());
    else if (knob == highZoneKnob.get())
        listener->personalizationKnobChanged (highZone, (float) knob->getValue());
}

void HeadsetHeadphonePersonalizationPanel::paint (juce::Graphics& g)
{
    if (framed)
        paintPanelFrame (g, getLocalBounds());
}

void HeadsetHeadphonePersonalizationPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    int y0 = 4, H = h;

    if (framed)
    {
        const auto t0 = juce::jmin (h, 3);
        const auto c = juce::jmin (h - t0, 15);
        caption->setBounds (0, t0, w, c);
        y0 = t0 + c + 4;
        H = h - t0 - c;
    }

    // Framed at 200 x 100, y0 is 22 and H 82, so A is 74, ch 14, e 180 and cw 90; k is min (60,
    // 86) held to 50. The knobs land at (30, 27) and (120, 27), the captions at y 82.
    const auto A = juce::jmax (H - 8, 0);
    const auto ch = juce::jmin (A, 14);
    const auto e = w >= 21 ? w - 20 : 0;
    // An odd e gives its spare pixel to the right half, hence e - cw there: 101 splits into 50 and
    // 51.
    const auto cw = e / 2;
    const auto k = juce::jlimit (28, 50, juce::jmin (juce::jmax (H - 8, 14) - 14, juce::jmax (cw, 4) - 4));

    lowZoneCaption->setBounds (10, y0 + A - ch, cw, ch);
    highZoneCaption->setBounds (10 + cw, y0 + A - ch, e - cw, ch);
    const auto knobY = y0 + (A - ch - k) / 2;
    lowZoneKnob->setBounds (10 + (cw - k) / 2, knobY, k, k);
    highZoneKnob->setBounds (10 + cw + (e - cw - k) / 2, knobY, k, k);
}
