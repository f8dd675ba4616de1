/*
 * Assembles the audio page and feeds it from the device in the slot. The voice EQ, output column
 * and transport panel are added hidden; visibilityChanged() shows them, loads the output gain and
 * lays the page out once a device is there. On each tick timerCallback() takes one meter record
 * and two spectra and hands each panel its part. With an empty slot, both of these return early
 * and leave the panels as they are.
 */
#include "micpages/MicAudioComponent.h"

#include "micpages/AudioProcess.h"
#include "ui/CustomLookAndFeel.h"
#include "micpages/ProcessingTabs.h"

#include <bit>
#include <cmath>

namespace
{
constexpr MicAudioParameters outputLevel { 6 };
const juce::Colour pageColour (0xff272629);

/** A smoothed value's step: at once upwards, by `fall` of the way downwards. */
float follow (float value, float target, float fall)
{
    // With a fall of 0.25, a value of 0.8 goes to 0.7 for a target of 0.4, and straight to 1.0 for
    // a target of 1.0.
    return value + (target - value) * (target > value ? 1.0f : fall);
}
} // namespace

// process is dereferenced for the transport panel, so it must not be null.
MicAudioComponent::MicAudioComponent (std::shared_ptr<MicParameterInterface>& deviceSlot, AudioProcess* process, int snapshotTiming,
                                      CustomLookAndFeel* lookAndFeel, MicSetupProduct product)
    : MicComponentBase (pageName),
      slot (deviceSlot),
      audioProcess (process),
      masterOutput (lookAndFeel),
      transportPanel (*process, lookAndFeel),
      micSetupTab (deviceSlot, lookAndFeel, product),
      noiseSuppressionTab (deviceSlot, snapshotTiming, lookAndFeel),
      expanderTab (deviceSlot, lookAndFeel),
      compressorTab (deviceSlot, lookAndFeel)
{
    Tutorial::addComponent ("TransportPanel", &transportPanel);
    setOpaque (true);
    setLookAndFeel (lookAndFeel);

    adapter = std::make_shared<MicVoiceEQParameterAdapter> (deviceSlot);
    voiceEQDevice = adapter;
    voiceEQ = std::make_unique<HeadsetEQUI> (voiceEQDevice, audioProcess, lookAndFeel);
    addChildComponent (*voiceEQ);
    addChildComponent (transportPanel);

    masterOutput.onOutputGainChanged = [this] {
        if (auto* device = slot.get())
            device->setParameterF (outputLevel, (float) masterOutput.outputGainSlider.getValue());
    };
    addChildComponent (masterOutput);

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setLookAndFeel (lookAndFeel);
    tabs->getTabbedButtonBar().setLookAndFeel (lookAndFeel);
    tabs->setTabBarDepth (30);
    tabs->setColour (juce::TabbedComponent::backgroundColourId, pageColour);
    tabs->setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0xff0e0e11));
    tutorial = std::make_shared<Tutorial>();
    tutorial->setAlwaysOnTop (true);
    tutorial->setHost (this);
    addChildComponent (*tutorial);
    voiceEQ->setTutorial (tutorial);
    addProcessingTabs (*tabs, tutorial, micSetupTab, noiseSuppressionTab, expanderTab, compressorTab);
    // The tab buttons exist only after the tabs were added, so this loop has to follow
    // addProcessingTabs().
    for (int i = 0; i < tabs->getNumTabs(); ++i)
        tabs->getTabbedButtonBar().getTabButton (i)->setLookAndFeel (lookAndFeel);
    addAndMakeVisible (*tabs);
}

MicAudioComponent::~MicAudioComponent()
{
    // The tabs hold the tab components without owning them; they go first.
    tabs.reset();
    setLookAndFeel (nullptr);
}

void MicAudioComponent::setActiveDeviceSerialNumber (const juce::String& serial)
{
    noiseSuppressionTab.setShownSerial (serial);
}

void MicAudioComponent::visibilityChanged()
{
    auto* device = slot.get();
    if (! isVisible() || device == nullptr)
        return;

    voiceEQ->setVisible (true);
    masterOutput.setVisible (true);
    // Sending no notification keeps the gain just read from being written back through
    // onOutputGainChanged.
    masterOutput.outputGainSlider.setValue (device->getParameterF (outputLevel), juce::dontSendNotification);
    // setVisible() notifies a component only when its flag changes, so this call makes an EQ that
    // was already visible load again, as after a device switch.
    voiceEQ->visibilityChanged();
    transportPanel.setVisible (! device->isMicCompliant());
    // The column's split depends on isMicCompliant(), which can differ from the last device's, so
    // the layout is redone each time.
    resized();
    if (transportPanel.isVisible())
        transportPanel.update();
    if (auto* tab = tabs->getCurrentContentComponent())
        tab->visibilityChanged();
}

void MicAudioComponent::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void MicAudioComponent::resized()
{
    // Without a device the children keep their bounds; visibilityChanged() lays them out once
    // there is one.
    if (auto* device = slot.get())
    {
        const auto w = getWidth(), h = getHeight();
        const auto right = juce::jmin (w, 150);
        const auto left = w - right;
        // At 900 x 700 the right column is 150 wide and the tabs take (700 - 180) / 2 + 30 = 290
        // px, leaving 410 for the EQ.
        const auto tabsHeight = juce::jmin (h, (h - 180) / 2 + 30);

        voiceEQ->setBounds (0, 0, left, h - tabsHeight);
        if (device->isMicCompliant())
        {
            masterOutput.setBounds (left, 0, right, h);
        }
        else
        {
            const auto transportHeight = juce::jmin (h, 30);
            masterOutput.setBounds (left, 0, right, h - transportHeight);
            transportPanel.setBounds (left, h - transportHeight, right, transportHeight);
        }
        const auto x = juce::jmin (left, HeadsetEQPlot::getMagnitudeTextMargin() + 5);
        tabs->setBounds (x, h - tabsHeight, left - x, tabsHeight);
    }
    tutorial->resized();
}

void MicAudioComponent::timerCallback()
{
    auto* device = slot.get();
    if (device == nullptr)
        return;

    meters = device->getMeterData();
    inputSpectrum = device->getInputSpectrum();
    noiseSpectrum = device->getNoiseSpectrum();

    // The clamp keeps a negative reading out of the square root. A reading of 0.04 gives a target
    // of 4 * 0.2 = 0.8.
    bassAmplitude = follow (bassAmplitude, 4.0f * std::sqrt (juce::jmax (0.0f, meters[7])), 0.25f);
    exciterAmplitude = follow (exciterAmplitude, 20.0f * std::sqrt (juce::jmax (0.0f, meters[8])), 0.25f);
    voiceEQ->update (bassAmplitude, exciterAmplitude);

    masterOutput.updateMeter (meters[9]);

    micSetupTab.getPanel().update (meters[0]);
    // This word is tested by its bits and not as a number: an integer 1 in it would read as a
    // float of about 1.4e-45.
    const auto flag = std::bit_cast<juce::uint32> (meters[1]) != 0;
    noiseSuppressionTab.getPanel().update (inputSpectrum.data(), noiseSpectrum.data(), (int) inputSpectrum.size(), flag);
    noiseSuppressionTab.snapshotTick();
    // The second argument is a difference: -40 and -46 give -6.
    expanderTab.getPanel().update (meters[2], meters[3] - meters[2]);
    // The logarithm needs a positive value; otherwise the compressor panel gets no update this
    // tick. A value of 0.5 becomes about -6 dB.
    if (meters[6] > 0.0f)
        compressorTab.getPanel().update (meters[4], meters[5], 20.0f * std::log10 (meters[6]));
    transportPanel.update();
}

