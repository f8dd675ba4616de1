#pragma once

#include "headset/HeadsetParameterInterface.h"
#include "micpages/HeadsetCompressorTab.h"
#include "micpages/HeadsetEQUI.h"
#include "micpages/HeadsetExpanderTab.h"
#include "micpages/HeadsetMicSetupTab.h"
#include "micpages/HeadsetNoiseSuppressionTab.h"
#include "micpages/MasterOutputUI.h"

#include <JuceHeader.h>
#include <memory>

class IEQFftSource;
class IHeadsetSerialNumberAndOSDeviceNameProvider;
class Tutorial;

/** The wireless headset's microphone page: the voice EQ on top, the "Mic Output" column on the
    right and the four processing tabs below the EQ. Every child reads the headset device page's
    slot at each use, so the page follows whatever headset that page attaches (none: it loads and
    writes nothing).

    It has no timer: the headset device page calls timerCallback every 40 ms while it shows the
    page; each call copies the headset's meter record once and feeds every panel, and runs the
    noise snapshot's countdown. Message thread only. */
class HeadsetAudioComponent : public juce::Component
{
public:
    /** The spectrum source feeds the voice EQ's spectrum; the integer and the name provider are
        not used by the page. */
    HeadsetAudioComponent (std::shared_ptr<HeadsetParameterInterface>& device, IEQFftSource* spectrumSource, int unused,
                           CustomLookAndFeel* lookAndFeel, IHeadsetSerialNumberAndOSDeviceNameProvider* nameProvider);
    ~HeadsetAudioComponent() override;

    void resized() override;
    /** Shown: makes its parts visible and, with a headset, reloads the output gain, the voice EQ
        and the selected tab (the other tabs reload when selected). */
    void visibilityChanged() override;

    /** One page tick (25 a second). */
    void timerCallback();

    /** The serial the device page shows, for the snapshot to keep to the headset it started on. */
    void setShownSerial (const juce::String& serial) { noiseSuppressionTab.setShownSerial (serial); }

    HeadsetEQUI& getVoiceEQ() { return *voiceEQ; }
    MasterOutputUI& getOutputPanel() { return outputPanel; }
    HeadsetMicSetupTab& getMicSetupTab() { return micSetupTab; }
    HeadsetNoiseSuppressionTab& getNoiseSuppressionTab() { return noiseSuppressionTab; }
    HeadsetExpanderTab& getExpanderTab() { return expanderTab; }
    HeadsetCompressorTab& getCompressorTab() { return compressorTab; }
    juce::TabbedComponent& getTabs() { return *tabs; }
    std::shared_ptr<Tutorial> getTutorial() const { return tutorial; }

    static constexpr int ticksPerSecond = 25;

private:
    std::shared_ptr<HeadsetParameterInterface>& device;
    std::unique_ptr<HeadsetEQUI> voiceEQ;
    MasterOutputUI outputPanel;
    HeadsetMicSetupTab micSetupTab;
    HeadsetNoiseSuppressionTab noiseSuppressionTab;
    HeadsetExpanderTab expanderTab;
    HeadsetCompressorTab compressorTab;
    std::shared_ptr<Tutorial> tutorial;
    std::unique_ptr<juce::TabbedComponent> tabs;
    MeterRecord meters;
    float bassActivity = 0.0f, exciterActivity = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetAudioComponent)
};
