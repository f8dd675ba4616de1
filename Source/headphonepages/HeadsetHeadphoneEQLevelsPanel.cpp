/*
 * Keeps the headphone level and mic monitor sliders in step with the device and, on a headset,
 * with the system volume of its endpoints. setActive loads the sliders when the page is shown and,
 * for a headset, attaches the endpoints and starts the poll. A user's move goes out through
 * sliderValueChanged, which can also move the linked slider. A system volume change comes in
 * through setVolume, is posted to the message thread and ends in osVolumeChanged. Values loaded
 * from outside are set without notification, so they are not written back.
 */
#include "headphonepages/HeadsetHeadphoneEQLevelsPanel.h"

#include "headphonepages/HeadphonePanelKit.h"

#include <cmath>

using namespace olvex::headphonepages;
using Hp = HeadsetAudioParameters;

namespace
{
void styleLevelSlider (juce::Slider& s, juce::LookAndFeel& lookAndFeel)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setLookAndFeel (&lookAndFeel);
    s.setColour (juce::Slider::backgroundColourId, colours::frame);
    s.setSliderSnapsToMousePosition (true);
}
} // namespace

void HeadsetHeadphoneEQLevelsPanel::OneStepWheelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Horizontal wheel movement and a disabled slider keep JUCE's own handling.
    if (! isEnabled() || wheel.deltaY == 0.0f)
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }
    const auto step = wheel.deltaY > 0.0f ? 1.0 : -1.0;
    // Near an end the step is cut short, so 99.4 goes to 100. The synchronous notification runs
    // sliderValueChanged before this returns.
    setValue (juce::jlimit (getMinimum(), getMaximum(), getValue() + step), juce::sendNotificationSync);
}

HeadsetHeadphoneEQLevelsPanel::HeadsetHeadphoneEQLevelsPanel (std::shared_ptr<HeadsetParameterInterface>& d,
                                                              CustomLookAndFeel* lookAndFeel)
    : device (d), anchor (std::make_shared<Anchor> (Anchor { this }))
{
    caption = makeCentredCaption ("levelsLabel", "Headphone Level", lookAndFeel, 18.0f);
    addAndMakeVisible (*caption);

    styleLevelSlider (headphonesSlider, sliderLookAndFeel);
    headphonesSlider.setRange (0.0, 100.0, 0.0);
    headphonesSlider.addListener (this);
    addAndMakeVisible (headphonesSlider);

    unlinkedIcon = linkIcon (false, colours::caption);
    linkedIcon = linkIcon (true, colours::accent);

    linkButton.setTooltip ("Link Headphone Level and Mic Monitor so they move together.");
    linkButton.onClick = [this] { linkClicked(); };
    addAndMakeVisible (linkButton);

    micMonitorCaption = makeCentredCaption ("micMonitorLabel", "Mic Monitor", lookAndFeel, 18.0f);
    addAndMakeVisible (*micMonitorCaption);

    // The travel covers -35..+6 dB; the left end itself is -100 dB, the monitor off.
    micMonitorSlider.setNormalisableRange (juce::NormalisableRange<double> (
        -100.0, 6.0, [] (double, double, double p) { return p > 0.0 ? 41.0 * p - 35.0 : -100.0; },
        [] (double, double, double v) { return v < -35.0 ? 0.0 : (v + 35.0) / 41.0; }));
    // In the range above, half travel is 41 x 0.5 - 35 = -14.5 dB, and the inverse gives (-14.5 +
    // 35) / 41 = 0.5 again.
    styleLevelSlider (micMonitorSlider, sliderLookAndFeel);
    micMonitorSlider.setValue (-100.0, juce::dontSendNotification);
    micMonitorSlider.addListener (this);
    addAndMakeVisible (micMonitorSlider);
}

HeadsetHeadphoneEQLevelsPanel::~HeadsetHeadphoneEQLevelsPanel()
{
    // A posted volume change holds its own reference to the anchor and can run after the panel is
    // gone; it then finds null and does nothing.
    anchor->panel = nullptr;
    stopTimer();
    endpoints.detach();
    // The look-and-feel member is declared after the sliders and so destroyed before them; they
    // must let go of it first.
    headphonesSlider.setLookAndFeel (nullptr);
    micMonitorSlider.setLookAndFeel (nullptr);
}

bool HeadsetHeadphoneEQLevelsPanel::isHeadsetHost() const
{
    // No device counts as a headset, so a false result also means device is not null, which
    // setActive relies on.
    return device == nullptr || device->getHeadphoneEQHost() == HeadphoneEQHost::Headset;
}

void HeadsetHeadphoneEQLevelsPanel::setActive (bool active)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! active)
    {
        stopTimer();
        endpoints.detach();
        return;
    }

    if (! isHeadsetHost())
    {
        const auto db = device->getParameterF (Hp::HeadphoneLevel);
        // Maps -70..0 dB to 0..100, so -35 dB gives 50; sliderValueChanged holds the inverse. A
        // level that is not finite shows as 0.
        const auto level = (double) (db + 70.0f) / 70.0 * 100.0;
        headphonesSlider.setValue (std::isfinite (level) ? juce::jlimit (0.0, 100.0, level) : 0.0, juce::dontSendNotification);
    }
    else
    {
        // Attaching comes first because the chosen control, whose volume is shown next, exists
        // only once endpoints are attached.
        attachHeadsetDevice();
        showChosenVolume();
        startTimer (pollIntervalMs);
    }

    if (device != nullptr)
        micMonitorSlider.setValue (device->getParameterF (Hp::MicMonitorLevel), juce::dontSendNotification);
    repaint();
}

void HeadsetHeadphoneEQLevelsPanel::showChosenVolume()
{
    if (auto* chosen = endpoints.getChosenControl())
        headphonesSlider.setValue (chosen->getVolume() * 100.0, juce::dontSendNotification);
}

void HeadsetHeadphoneEQLevelsPanel::attachHeadsetDevice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (device == nullptr || ! endpoints.hasFacade() || endpoints.isAttached())
        return;
    endpoints.attach (endpoints.list (*device), this);
}

void HeadsetHeadphoneEQLevelsPanel::timerCallback()
{
    // Re-attaches only when endpoints come or go or the chosen one changes; the volume itself
    // arrives through setVolume.
    if (device == nullptr || ! endpoints.hasFacade())
        return;
    if (endpoints.refresh (*device, this))
        showChosenVolume();
}

void HeadsetHeadphoneEQLevelsPanel::linkClicked()
{
    auto* d = device.get();
    if (d == nullptr)
        return;
    if (! isHeadsetHost())
    {
        d->setParameterU (Hp::LevelLink, d->getParameterU (Hp::LevelLink) == 0 ? 1u : 0u);
    }
    else
    {
        // This flag drives the coupling in sliderValueChanged. The branch above leaves it alone,
        // so toggling the link on a Mic or Studio does not start the panel's own coupling.
        linked = ! linked;
        d->setParameterU (Hp::LevelLink, linked ? 1u : 0u);
    }
    repaint();
}

bool HeadsetHeadphoneEQLevelsPanel::showsLinked() const
{
    if (device == nullptr)
        return false;
    return isHeadsetHost() ? linked : device->getParameterU (Hp::LevelLink) != 0;
}

void HeadsetHeadphoneEQLevelsPanel::sliderValueChanged (juce::Slider* slider)
{
    auto* d = device.get();
    if (d == nullptr)
        return;
    if (slider == &micMonitorSlider)
    {
        d->setParameterF (Hp::MicMonitorLevel, (float) micMonitorSlider.getValue());
    }
    else if (slider == &headphonesSlider)
    {
        const auto value = headphonesSlider.getValue();
        if (! isHeadsetHost())
            d->setParameterF (Hp::HeadphoneLevel, (float) (value / 100.0 * 70.0 - 70.0));
        else
            for (auto* control : endpoints.getControls())
                if (control != nullptr)
                    control->setVolume ((float) (value / 100.0));
    }
    else
    {
        // The link code below takes any slider but the headphone one for the mic monitor, so
        // others must leave here.
        return;
    }

    if (linked && ! propagating)
    {
        // The synchronous setValue re-enters this method, which writes the other slider's value
        // too; the flag stops that call from moving the first slider back. Headphone 50 is
        // proportion 0.5 and puts the monitor at -14.5 dB.
        const juce::ScopedValueSetter<bool> moving (propagating, true);
        auto& other = slider == &headphonesSlider ? micMonitorSlider : headphonesSlider;
        const auto p = slider->valueToProportionOfLength (slider->getValue());
        other.setValue (other.proportionOfLengthToValue (p), juce::sendNotificationSync);
    }
}

void HeadsetHeadphoneEQLevelsPanel::setVolume (float volume)
{
    // Captures the anchor instead of the panel, and reads its pointer only on the message thread,
    // where the destructor clears it.
    juce::MessageManager::callAsync ([a = anchor, volume] {
        if (a->panel != nullptr)
            a->panel->osVolumeChanged (volume);
    });
}

// The slider is set silently, so a linked mic monitor does not follow a volume change made in the
// system.
void HeadsetHeadphoneEQLevelsPanel::osVolumeChanged (float volume)
{
    // The user's own drag wins over the system's report of an earlier value.
    if (! headphonesSlider.isMouseButtonDown())
        headphonesSlider.setValue (volume * 100.0, juce::dontSendNotification);
    repaint();
}

void HeadsetHeadphoneEQLevelsPanel::paint (juce::Graphics& g)
{
    if (drawBackground)
        paintPanelFrame (g, getLocalBounds());
    if (device != nullptr)
        if (auto* icon = showsLinked() ? linkedIcon.get() : unlinkedIcon.get())
            icon->drawWithin (g, linkButton.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

// Rows take their height from the top down, so a short panel squeezes the lowest first. At 90 px
// high the sliders start at 20 and 72, each 16 high.
void HeadsetHeadphoneEQLevelsPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto t = juce::jmin (h, 3);
    const auto d = h - t;
    const auto c1 = juce::jmin (d, 15);
    caption->setBounds (0, t, w, c1);
    const auto sw = w >= 5 ? w - 4 : 0;
    const auto r1 = juce::jmin (d - c1, 20);
    headphonesSlider.setBounds (2, t + c1 + 2, sw, juce::jmax (r1 - 4, 0));
    const auto y = t + c1 + r1;
    auto rest = d - c1 - r1;
    const auto b = juce::jmin (rest, 18);
    // The button stays 18 px high even when its row is shorter, and is centred on it: a 10 px row
    // moves it up by 4.
    linkButton.setBounds ((w - 18) / 2, y - (18 - b) / 2, 18, 18);
    rest -= b;
    const auto c2 = juce::jmin (rest, 14);
    micMonitorCaption->setBounds (0, y + b, w, c2);
    const auto mh = rest - c2 < 20 ? rest - c2 - 4 : 16;
    micMonitorSlider.setBounds (2, y + b + c2 + 2, sw, juce::jmax (mh, 0));
}
