#include "micpages/NoiseSuppressionTab.h"

#include "micpages/MicProcessingParameters.h"

using namespace olvex::micpages;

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

void NoiseSuppressionTab::reloadFrom (MicParameterInterface& d)
{
    panel.setEnabled (d.getParameterU (rows::noiseSuppressionOn) != 0);

    // Method 1 is the adaptive style; 2, and the 0 of a running snapshot, the snapshot style.
    const auto method = d.getParameterU (rows::noiseSuppressionMethod);
    panel.setStyle (method != rows::methodAdaptive, juce::dontSendNotification);

    panel.amountSlider.setValue (d.getParameterF (rows::noiseSuppressionAmount), juce::dontSendNotification);
    panel.sensitivitySlider.setValue ((d.getParameterF (rows::noiseSuppressionSensitivity) + 120.0f) * 100.0f / 60.0f,
                                      juce::dontSendNotification);
}

void NoiseSuppressionTab::noiseSuppressionParameterChanged (NoiseSuppressionUI::ParameterIds id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* d = device();
    if (d == nullptr)
        return;

    using Id = NoiseSuppressionUI::ParameterIds;
    switch (id)
    {
        case Id::enable:
            d->setParameterU (rows::noiseSuppressionOn, panel.enableButton.on ? 1u : 0u);
            break;
        case Id::style:
            d->setParameterU (rows::noiseSuppressionMethod, panel.snapshotStyle ? rows::methodSnapshot : rows::methodAdaptive);
            break;
        case Id::amount:
            d->setParameterF (rows::noiseSuppressionAmount, (float) panel.amountSlider.getValue());
            break;
        case Id::sensitivity:
            d->setParameterF (rows::noiseSuppressionSensitivity, (float) panel.sensitivitySlider.getValue() * 60.0f / 100.0f - 120.0f);
            break;
    }
}

void NoiseSuppressionTab::takeSnapshot()
{
    auto* d = device();
    if (d == nullptr || ! panel.enableButton.on || snapshotRunning)
        return;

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

    const auto n = ++snapshotStep;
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

    panel.takeSnapshotButton.progress = snapshotRunning ? juce::jlimit (0.0f, 1.0f, (float) n / (float) juce::jmax (complete, 1)) : 0.0f;
    panel.takeSnapshotButton.repaint();
}
