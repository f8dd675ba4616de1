/*
 * Draws and runs the button that switches the headphone output between stereo and mono. The icon's
 * own flag holds the mode shown: a click flips it, refreshes icon and caption, then writes it to
 * the device.
 */
#include "headphonepages/HeadsetHeadphoneEQStereoMonoToggle.h"

#include "headphonepages/HeadphonePanelKit.h"

#include <cmath>

using namespace olvex::headphonepages;
using Hp = HeadsetAudioParameters;

void HeadsetHeadphoneEQStereoMonoToggle::IconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (colours::frame);
    g.fillRoundedRectangle (b, 4.0f);
    if (highlighted && isEnabled())
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRoundedRectangle (b, 4.0f);
    }

    // The rings keep a fifth of the pad's width free on each side. A pad of 40 leaves 24: the mono
    // ring is 24 wide, the stereo rings 14.4 each, shifted 4.32 either way, so the pair spans
    // 23.04 and still fits.
    const auto i = 0.2f * b.getWidth();
    const juce::Rectangle<float> inner (i, i, juce::jmax (b.getWidth() - 2.0f * i, 0.0f), juce::jmax (b.getHeight() - 2.0f * i, 0.0f));
    const auto centre = inner.getCentre();
    if (mono)
    {
        const auto d = juce::jmin (inner.getWidth(), inner.getHeight());
        g.setColour (colours::caption);
        g.drawEllipse (juce::Rectangle<float> (d, d).withCentre (centre), 2.0f);
    }
    else
    {
        const auto f = juce::jmin (inner.getHeight(), 0.6f * inner.getWidth());
        g.setColour (colours::accent);
        g.drawEllipse (juce::Rectangle<float> (f, f).withCentre (centre.translated (-0.3f * f, 0.0f)), 2.0f);
        g.drawEllipse (juce::Rectangle<float> (f, f).withCentre (centre.translated (0.3f * f, 0.0f)), 2.0f);
    }
}

HeadsetHeadphoneEQStereoMonoToggle::HeadsetHeadphoneEQStereoMonoToggle (std::shared_ptr<HeadsetParameterInterface>& d,
                                                                        CustomLookAndFeel* lookAndFeel)
    : device (d)
{
    caption = makeCentredCaption ("stereoMonoLabel", "Stereo", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);
    // Without a device the flag keeps its default, stereo.
    if (device != nullptr)
        icon.mono = device->getParameterU (Hp::OutputMode) != 0;
    showMode();
    icon.onClick = [this] { iconClicked(); };
    addAndMakeVisible (icon);
}

HeadsetHeadphoneEQStereoMonoToggle::~HeadsetHeadphoneEQStereoMonoToggle() = default;

void HeadsetHeadphoneEQStereoMonoToggle::showMode()
{
    icon.repaint();
    caption->setText (icon.mono ? "Mono" : "Stereo", juce::dontSendNotification);
    caption->setTooltip (caption->getText());
}

void HeadsetHeadphoneEQStereoMonoToggle::iconClicked()
{
    // The flip does not depend on a device; without one just the display changes.
    icon.mono = ! icon.mono;
    showMode();
    if (device != nullptr)
        device->setParameterU (Hp::OutputMode, icon.mono ? 1u : 0u);
}

void HeadsetHeadphoneEQStereoMonoToggle::paint (juce::Graphics& g)
{
    paintPanelFrame (g, getLocalBounds());
}

void HeadsetHeadphoneEQStereoMonoToggle::resized()
{
    // At 77 by 96 the caption takes 15 pixels below a 3 pixel gap, leaving 67 by 68. The icon is
    // 85 percent of the smaller side, 56, placed at (10, 29).
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::jmin (h, 3);
    const auto c = juce::jmin (h - t, 15);
    caption->setBounds (0, t, w, c);
    const auto e = w < 11 ? 0 : w - 10;
    const auto r = juce::jmax (h - t - c - 10, 0);
    const auto s = (int) std::floor (juce::jmin (r, e) * 0.85);
    icon.setBounds (e / 2 - s / 2 + 5, t + c + r / 2 - s / 2 + 5, s, s);
}
