#pragma once

#include "micpages/MicProcessingTab.h"
#include "micpages/NoiseSuppressionUI.h"

/** The noise-suppression tab of a Mic or Studio: switch, style, amount and sensitivity, and the
    state of the noise snapshot, whose steps the audio page's tick runs. */
class NoiseSuppressionTab : public olvex::micpages::MicProcessingTab, private NoiseSuppressionUI::Listener
{
public:
    NoiseSuppressionTab (std::shared_ptr<MicParameterInterface>& deviceSlot, int snapshotTiming, CustomLookAndFeel* lookAndFeel);
    ~NoiseSuppressionTab() override;

    NoiseSuppressionUI& getPanel() { return panel; }

    /** The serial the page shows: a snapshot counts only while the serial it started on is shown,
        so no step reaches a device that did not start it. */
    void setShownSerial (const juce::String& serial) { shownSerial = serial; }

    /** Starts the snapshot: only with a device, suppression on and no snapshot running. */
    void takeSnapshot();

    /** One page tick of a running snapshot (nothing without a device or a snapshot). */
    void snapshotTick();

    bool isSnapshotRunning() const { return snapshotRunning; }
    int getSnapshotStep() const { return snapshotStep; }

private:
    void reloadFrom (MicParameterInterface& device) override;
    void noiseSuppressionParameterChanged (NoiseSuppressionUI::ParameterIds id) override;

    NoiseSuppressionUI panel;
    juce::String shownSerial, snapshotSerial;
    int snapshotStep = 0;
    bool snapshotRunning = false;
    const int snapshotTiming;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseSuppressionTab)
};
