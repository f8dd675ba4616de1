/*
 * Arranges the voice EQ, the output column and the processing tabs, and on each tick turns one
 * copy of the headset's meter record into the values the panels draw. Output gain runs both ways:
 * the slider's callback writes it to the device, and showing the page loads it back silently. The
 * two activity values carry over from tick to tick, so they depend on their previous state as well
 * as on the record.
 */
#include "micpages/HeadsetAudioComponent.h"

#include "micpages/HeadsetEQPlot.h"
#include "micpages/ProcessingTabs.h"

#include <array>
#include <cmath>

using Hp = HeadsetAudioParameters;

namespace
{
const juce::Colour pageColour (0xff272629);

/** Rises at once, falls a quarter of the gap a tick. */
float approach (float stored, float target)
{
    // Going from 0.8 towards 0.4, d is -0.4 and the result 0.7; the next tick gives 0.625.
    const auto d = target - stored;
    return stored + (d > 0.0f ? d : 0.25f * d);
}
} // namespace

HeadsetAudioComponent::HeadsetAudioComponent (std::shared_ptr<HeadsetParameterInterface>& deviceSlot,
                                              IEQFftSource* spectrumSource, int, CustomLookAndFeel* lookAndFeel,
                                              IHeadsetSerialNumberAndOSDeviceNameProvider*)
    : device (deviceSlot), voiceEQ (std::make_unique<HeadsetEQUI> (deviceSlot, spectrumSource, lookAndFeel)),
      outputPanel (lookAndFeel), micSetupTab (deviceSlot, lookAndFeel),
      noiseSuppressionTab (deviceSlot, ticksPerSecond, 0, lookAndFeel), expanderTab (deviceSlot, lookAndFeel),
      compressorTab (deviceSlot, lookAndFeel)
{
    outputPanel.onOutputGainChanged = [this] {
        if (auto* d = device.get())
            d->setParameterF (Hp::OutputGain, (float) outputPanel.outputGainSlider.getValue());
    };

    addAndMakeVisible (*voiceEQ);
    addAndMakeVisible (outputPanel);

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    addAndMakeVisible (*tabs);
    tabs->setTabBarDepth (30);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, pageColour);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0xff0e0e11));

    tutorial = std::make_shared<Tutorial>();
    tutorial->setAlwaysOnTop (true);
    tutorial->setHost (this);
    addChildComponent (*tutorial);
    voiceEQ->setTutorial (tutorial);
    addProcessingTabs (*tabs, tutorial, micSetupTab, noiseSuppressionTab, expanderTab, compressorTab);
}

HeadsetAudioComponent::~HeadsetAudioComponent()
{
    // The tabs are members: the tabbed component must let go of them first.
    tabs->clearTabs();
}

void HeadsetAudioComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto right = juce::jmin (w, 150);
    const auto left = w - right;
    const auto bottom = juce::jmin (h, 30);
    // At a height of 600 the tabs get 210 + 30 = 240 px, the 30 being the tab bar, and the EQ the
    // other 360.
    const auto tabsH = juce::jmin (h, (h - 180) / 2 + 30);

    voiceEQ->setBounds (0, 0, left, h - tabsH);
    outputPanel.setBounds (left, 0, right, h - bottom);
    // The tabs line up with the plot area, right of the EQ's scale labels.
    const auto x = juce::jmin (left, HeadsetEQPlot::getMagnitudeTextMargin() + 5);
    tabs->setBounds (x, h - tabsH, left - x, tabsH);
    // Nothing here sets the tutorial's bounds, so its layout is requested directly.
    tutorial->resized();
}

void HeadsetAudioComponent::visibilityChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isVisible())
        return;

    voiceEQ->setVisible (true);
    outputPanel.setVisible (true);
    auto* d = device.get();
    if (d == nullptr)
        return;

    // Silent, so that a value just loaded is not taken for a user's change and written back.
    outputPanel.outputGainSlider.setValue (d->getParameterF (Hp::OutputGain), juce::dontSendNotification);
    // Called directly because setVisible on a component that is already visible triggers no
    // callback, and the reload would be skipped.
    voiceEQ->visibilityChanged();
    if (auto* selected = tabs->getCurrentContentComponent())
        selected->visibilityChanged();
}

void HeadsetAudioComponent::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = device.get();
    // The panels keep their last values while no headset is attached.
    if (d == nullptr)
        return;
    meters = d->getMeterData();
    const auto m = [this] (int i) { return meters.slot (i); };

    // The clamp matters beyond this tick: the root of a negative reading is NaN, and approach
    // would then return NaN on every later tick. A reading of 0.04 gives a target of 0.2 * 4 =
    // 0.8.
    bassActivity = approach (bassActivity, std::sqrt (juce::jmax (m (7), 0.0f)) * 4.0f);
    exciterActivity = approach (exciterActivity, std::sqrt (juce::jmax (m (8), 0.0f)) * 20.0f);
    voiceEQ->update (bassActivity, exciterActivity);

    outputPanel.updateMeter (m (9));
    micSetupTab.getPanel().update (m (0));

    std::array<float, 14> input, noise;
    for (int i = 0; i < 14; ++i)
    {
        // Input comes from slots 27 to 40 and noise from slots 13 to 26.
        input[(size_t) i] = m (27 + i);
        noise[(size_t) i] = m (13 + i);
    }
    noiseSuppressionTab.getPanel().update (input.data(), noise.data(), 14, meters.noiseSuppressionActive != 0);
    if (noiseSuppressionTab.isSnapshotRunning())
        noiseSuppressionTab.snapshotTick();

    // The gain change is a difference of two levels: -20 in slot 2 and -32 in slot 3 give -12 dB.
    expanderTab.getPanel().update (m (2), m (3) - m (2));
    // The logarithm needs a positive value; otherwise the compressor panel gets no update this
    // tick.
    if (m (6) > 0.0f)
    {
        const auto advanced = d->getParameterU (Hp::CompressorMode) != 0;
        // The compressor mode decides which id the makeup value is read from.
        const auto makeup = d->getParameterF (advanced ? Hp (117) : Hp (112));
        compressorTab.getPanel().update (m (4), m (5), 20.0f * std::log10 (m (6)) - makeup + 12.0f);
    }
}
