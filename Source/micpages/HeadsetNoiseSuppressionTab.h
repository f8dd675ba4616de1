#pragma once

#include "micpages/MicProcessingTab.h"
#include "micpages/NoiseSuppressionUI.h"

/** The "NOISE SUPPRESSION" tab of the headset microphone page: switch, style, amount and
    sensitivity, and the state of the noise snapshot, whose countdown the page's tick runs. */
class HeadsetNoiseSuppressionTab : public olvex::micpages::ProcessingTab<HeadsetParameterInterface>,
                                   private NoiseSuppressionUI::Listener
{
public:
    /** tickRate is the page's ticks per second: the countdown's steps, given in milliseconds
        from 1000 to 8000, fall on tick step / tickRate. The unused integer is kept for the
        page's call. */
    HeadsetNoiseSuppressionTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, int tickRate, int unused,
                                CustomLookAndFeel* lookAndFeel);
    ~HeadsetNoiseSuppressionTab() override;

    NoiseSuppressionUI& getPanel() { return panel; }

    /** The serial the page shows: a snapshot counts only while the serial it started on is shown,
        so no step reaches a headset that did not start it. */
    void setShownSerial (const juce::String& serial) { shownSerial = serial; }

    /** Starts the snapshot: only with a headset, suppression on and no snapshot running. */
    void takeSnapshot();

    /** One page tick of a running snapshot (nothing without a headset or a snapshot). */
    void snapshotTick();

    bool isSnapshotRunning() const { return snapshotRunning; }
    int getSnapshotTickCount() const { return tickCount; }

private:
    void reloadFrom (HeadsetParameterInterface& device) override;
    void noiseSuppressionParameterChanged (NoiseSuppressionUI::ParameterIds id) override;

    NoiseSuppressionUI panel;
    juce::String shownSerial, snapshotSerial;
    int tickCount = 0;
    bool snapshotRunning = false;
    const int tickRate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetNoiseSuppressionTab)
};
