/*
 * Ties the noise-suppression panel to the device and runs the timed noise snapshot. Device values
 * reach the panel in reloadFrom, and a user's change comes back by id and is written through the
 * same row table. takeSnapshot prepares the device and resets the counter; snapshotTick then
 * advances it and acts at fixed marks.
 */
#include "micpages/NoiseSuppressionTab.h"

#include "micpages/MicProcessingParameters.h"
#include "micpages/NoiseSuppressionBinding.h"

using namespace olvex::micpages;

// The tick length in milliseconds is held at 1 or more because snapshotTick divides by it.
NoiseSuppressionTab::NoiseSuppressionTab (std::shared_ptr<MicParameterInterface>& deviceSlot, int timing,
                                          CustomLookAndFeel* lookAndFeel)
    : MicProcessingTab (deviceSlot), panel (lookAndFeel), snapshotTiming (juce::jmax (timing, 1))
{
    setContent (panel);
    panel.addListener (this);
    panel.onTakeSnapshot = [this] { takeSnapshot(); };
}

NoiseSuppressionTab::~NoiseSuppressionTab()
{
    panel.removeListener (this);
}

namespace
{
const NoiseSuppressionRows<MicAudioParameters> micRows { rows::noiseSuppressionOn, rows::noiseSuppressionMethod,
                                                         rows::noiseSuppressionAmount, rows::noiseSuppressionSensitivity };
}

void NoiseSuppressionTab::reloadFrom (MicParameterInterface& d)
{
    reloadNoiseSuppression (panel, d, micRows);
}

void NoiseSuppressionTab::noiseSuppressionParameterChanged (NoiseSuppressionUI::ParameterIds id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* d = device())
        writeNoiseSuppression (panel, *d, micRows, id);
}

void NoiseSuppressionTab::takeSnapshot()
{
    auto* d = device();
    if (d == nullptr || ! panel.enableButton.on || snapshotRunning)
        return;

    // Suppression goes off on the device for the countdown; setEnabled below makes the panel match
    // without sending a change back.
    d->setParameterU (rows::noiseSuppressionOn, 0);
    d->setParameterU (rows::noiseSuppressionMethod, 0);
    d->setParameterF (rows::noiseSuppressionAmount, 80.0f);
    d->setParameterF (rows::noiseSuppressorStep, 100.0f);
    panel.setEnabled (false);
    panel.setSnapshotButtonText ("Be Quiet ... 5");
    snapshotStep = 0;
    snapshotRunning = true;
    snapshotSerial = shownSerial;
}

void NoiseSuppressionTab::snapshotTick()
{
    auto* d = device();
    if (d == nullptr || ! snapshotRunning || shownSerial != snapshotSerial)
        return;

    // Only ticks that pass the checks above count, so a snapshot whose serial is not shown pauses
    // and later goes on from the same step.
    const auto n = ++snapshotStep;
    // Whole division turns milliseconds into a tick number: with 30 ms ticks the 1000 mark is tick
    // 33.
    const auto at = [this] (int ms) { return ms / snapshotTiming; };
    const auto complete = at (5000);

    if (n == at (1000))
    {
        d->setParameterF (rows::noiseSuppressorStep, 1000.0f);
        panel.setSnapshotButtonText ("Be Quiet ... 4");
    }
    else if (n == at (2000))
    {
        d->setParameterF (rows::noiseSuppressorStep, 2000.0f);
        panel.setSnapshotButtonText ("Be Quiet ... 3");
    }
    else if (n == at (3000))
    {
        d->setParameterF (rows::noiseSuppressorStep, 5000.0f);
        panel.setSnapshotButtonText ("Be Quiet ... 2");
    }
    else if (n == at (4000))
    {
        panel.setSnapshotButtonText ("Be Quiet ... 1");
    }
    else if (n == complete)
    {
        d->setParameterU (rows::noiseSuppressionMethod, rows::methodSnapshot);
        d->setParameterU (rows::noiseSuppressionOn, 1);
        d->setParameterF (rows::noiseSuppressorStep, 1000.0f);
        panel.setEnabled (true);
        panel.amountSlider.setValue (80.0, juce::dontSendNotification);
        panel.setSnapshotButtonText ("Snapshot Complete!");
    }
    else if (n == at (6000))
    {
        d->performCommand (MicAudioCommands::SaveNoiseSpectrum);
    }
    else if (n == at (8000))
    {
        snapshotRunning = false;
        panel.setSnapshotButtonText ("Take Snapshot");
    }

    // Full at the 5000 mark and held there until the end: with 100 ms ticks, tick 25 gives 0.5 and
    // tick 60 still 1. The jmax avoids a zero divisor when a tick is longer than 5000 ms.
    panel.takeSnapshotButton.progress = snapshotRunning ? juce::jlimit (0.0f, 1.0f, (float) n / (float) juce::jmax (complete, 1)) : 0.0f;
    panel.takeSnapshotButton.repaint();
}
