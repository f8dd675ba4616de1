#pragma once

#include "devices/MicParameterInterface.h"
#include "micpages/CompressorTab.h"
#include "micpages/ExpanderTab.h"
#include "micpages/HeadsetEQUI.h"
#include "micpages/MasterOutputUI.h"
#include "micpages/MicSetupTab.h"
#include "micpages/MicVoiceEQParameterAdapter.h"
#include "micpages/NoiseSuppressionTab.h"
#include "micpages/TransportPanel.h"
#include "shell/MicComponentBase.h"

#include <memory>

class AudioProcess;
class Tutorial;

/** The audio page of a Mic or a Studio: the voice EQ page with the live spectrum, the output
    column with the microphone test below it, and the four processing tabs. It never ticks by
    itself: its container calls timerCallback() every 40 ms while it shows the page, and each tick
    copies the device's meters and spectra once and feeds every panel and the noise snapshot.
    Works through the container's device slot, read at each use. Message thread. */
class MicAudioComponent : public MicComponentBase
{
public:
    static constexpr const char* pageName = "micAudioComponent";

    MicAudioComponent (std::shared_ptr<MicParameterInterface>& deviceSlot, AudioProcess* audioProcess, int snapshotTiming,
                       CustomLookAndFeel* lookAndFeel, MicSetupProduct product);
    ~MicAudioComponent() override;

    /** The page tick. */
    void timerCallback();

    /** The serial the container shows: a noise snapshot runs only on the serial it started on. */
    void setActiveDeviceSerialNumber (const juce::String& serial) override;

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    HeadsetEQUI& getVoiceEQ() { return *voiceEQ; }
    MasterOutputUI& getMasterOutput() { return masterOutput; }
    TransportPanel& getTransportPanel() { return transportPanel; }
    MicSetupTab& getMicSetupTab() { return micSetupTab; }
    NoiseSuppressionTab& getNoiseSuppressionTab() { return noiseSuppressionTab; }
    ExpanderTab& getExpanderTab() { return expanderTab; }
    CompressorTab& getCompressorTab() { return compressorTab; }
    juce::TabbedComponent& getTabs() { return *tabs; }
    Tutorial& getTutorial() { return *tutorial; }

private:
    std::shared_ptr<MicParameterInterface>& slot;
    AudioProcess* const audioProcess;
    std::shared_ptr<MicVoiceEQParameterAdapter> adapter;
    std::shared_ptr<HeadsetParameterInterface> voiceEQDevice;
    std::unique_ptr<HeadsetEQUI> voiceEQ;
    MasterOutputUI masterOutput;
    TransportPanel transportPanel;
    MicSetupTab micSetupTab;
    NoiseSuppressionTab noiseSuppressionTab;
    ExpanderTab expanderTab;
    CompressorTab compressorTab;
    MicMeterRecord meters {};
    MicSpectrum inputSpectrum {}, noiseSpectrum {};
    float bassAmplitude = 0.0f, exciterAmplitude = 0.0f;
    std::unique_ptr<juce::TabbedComponent> tabs;
    std::shared_ptr<Tutorial> tutorial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicAudioComponent)
};
