/*
 * Connects the noise suppression panel to the headset and runs the noise snapshot as a countdown
 * driven by page ticks. takeSnapshot puts the headset into its starting state and locks the panel;
 * snapshotTick then counts calls and performs a step whenever the count reaches that step's tick.
 * The run is tied to the serial shown at its start: while another is shown, the count stands still
 * and resumes when the first returns.
 */
#include "micpages/HeadsetNoiseSuppressionTab.h"

#include "micpages/NoiseSuppressionBinding.h"

using namespace olvex::micpages;
using Hp = HeadsetAudioParameters;

namespace
{
// Filled by position, so the order must match the members of NoiseSuppressionRows: switch, method,
// amount, sensitivity.
const NoiseSuppressionRows<Hp> headsetRows { Hp::NoiseSuppressionOn, Hp::NoiseSuppressionMethod, Hp::NoiseSuppressionAmount,
                                             Hp::NoiseSuppressionSensitivity };
// Written to the headset at the start and shown on the slider at completion, so both must use this
// one value.
constexpr float snapshotAmount = 80.0f;
} // namespace

// The rate is raised to at least 1 because snapshotTick divides by it.
HeadsetNoiseSuppressionTab::HeadsetNoiseSuppressionTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, int rate,
                                                        int, CustomLookAndFeel* lookAndFeel)
    : ProcessingTab (deviceSlot), panel (lookAndFeel), tickRate (juce::jmax (rate, 1))
{
    setContent (panel);
    panel.addListener (this);
    panel.onTakeSnapshot = [this] { takeSnapshot(); };
}

HeadsetNoiseSuppressionTab::~HeadsetNoiseSuppressionTab()
{
    panel.removeListener (this);
}

void HeadsetNoiseSuppressionTab::reloadFrom (HeadsetParameterInterface& d)
{
    reloadNoiseSuppression (panel, d, headsetRows);
}

void HeadsetNoiseSuppressionTab::noiseSuppressionParameterChanged (NoiseSuppressionUI::ParameterIds id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = device())
        writeNoiseSuppression (panel, *d, headsetRows, id);
}

void HeadsetNoiseSuppressionTab::takeSnapshot()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = device();
    // snapshotRunning stays set until the last step, so a second start is refused even after the
    // panel has been enabled again.
    if (d == nullptr || ! panel.enableButton.on || snapshotRunning)
        return;

    // The toggle has no fixed value: each start flips it between 0 and 1.
    d->setParameterU (Hp::NoiseSnapshotToggle, d->getParameterU (Hp::NoiseSnapshotToggle) != 0 ? 0u : 1u);
    d->setParameterU (Hp::NoiseSuppressionOn, 0);
    d->setParameterU (Hp::NoiseSuppressionMethod, 0);
    d->setParameterF (Hp::NoiseSuppressionAmount, snapshotAmount);
    d->setParameterF (Hp::NoiseSuppressorSnapshotValue, 100.0f);
    panel.setEnabled (false);
    panel.setSnapshotButtonText ("Be Quiet ... 5");
    tickCount = 0;
    snapshotRunning = true;
    snapshotSerial = shownSerial;
}

void HeadsetNoiseSuppressionTab::snapshotTick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = device();
    if (d == nullptr || ! snapshotRunning || shownSerial != snapshotSerial)
        return;

    // Counted before comparing, so the first tick is 1. Steps match by equality and each runs
    // once; a skipped count would skip its step.
    const auto n = ++tickCount;
    const auto at = [this] (int ms) { return ms / tickRate; };
    const auto complete = at (5000);

    if (n == at (1000))
    {
        d->setParameterF (Hp::NoiseSuppressorSnapshotValue, 1000.0f);
        panel.setSnapshotButtonText ("Be Quiet ... 4");
    }
    else if (n == at (2000))
    {
        d->setParameterF (Hp::NoiseSuppressorSnapshotValue, 2000.0f);
        panel.setSnapshotButtonText ("Be Quiet ... 3");
    }
    else if (n == at (3000))
    {
        d->setParameterF (Hp::NoiseSuppressorSnapshotValue, 5000.0f);
        panel.setSnapshotButtonText ("Be Quiet ... 2");
    }
    else if (n == at (4000))
    {
        panel.setSnapshotButtonText ("Be Quiet ... 1");
    }
    else if (n == complete)
    {
        // The method is written before the switch, so suppression comes back on with the snapshot
        // method already selected.
        d->setParameterU (Hp::NoiseSuppressionMethod, noiseMethodSnapshot);
        d->setParameterU (Hp::NoiseSuppressionOn, 1);
        d->setParameterF (Hp::NoiseSuppressorSnapshotValue, 3000.0f);
        panel.setEnabled (true);
        // The amount the start wrote, so the slider shows what the headset now has.
        panel.amountSlider.setValue (snapshotAmount, juce::dontSendNotification);
        panel.setSnapshotButtonText ("Snapshot Complete!");
    }
    else if (n == at (6000))
    {
        // Sent only after the completion step has switched suppression on again.
        d->performCommand (HeadsetCommands::TakeNoiseSnapshot);
    }
    else if (n == at (8000))
    {
        panel.setSnapshotButtonText ("Take Snapshot");
        snapshotRunning = false;
        panel.takeSnapshotButton.progress = 0.0f;
        panel.takeSnapshotButton.repaint();
        // Leaves early, since the progress line below would fill the bar again just after it was
        // reset.
        return;
    }

    // Progress is measured against the 5000 step, so the bar stays full from there to the end. The
    // jmax avoids dividing by zero when a large rate rounds that step to 0.
    panel.takeSnapshotButton.progress = juce::jlimit (0.0f, 1.0f, (float) n / (float) juce::jmax (complete, 1));
    panel.takeSnapshotButton.repaint();
}
