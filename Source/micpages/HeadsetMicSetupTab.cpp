/*
 * Keeps the mic monitor level and the system output volume in step while the headset's level link
 * is on. A monitor move goes through monitorMoved to the headset and the endpoint controls; a
 * system change arrives in setVolume, is posted to the message thread and ends in osVolumeChanged.
 * Both directions share osVolume, the last known system volume, and busy, which stops one from
 * triggering the other. Endpoints are attached and polled only while the tab is visible.
 */
#include "micpages/HeadsetMicSetupTab.h"

#include <cmath>

using Hp = HeadsetAudioParameters;

namespace
{
// Volume changes smaller than this are the tab's own echo or noise, not a user's move.
constexpr double volumeEpsilon = 0.005;
} // namespace

HeadsetMicSetupTab::HeadsetMicSetupTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : device (deviceSlot), panel (lookAndFeel, MicSetupProduct::headset),
      anchor (std::make_shared<Anchor> (Anchor { this }))
{
    panel.onMicGainChanged = [this] {
        if (auto* d = device.get())
            d->setParameterU (Hp::MicGain, (unsigned) panel.getMicGain());
    };
    panel.onMicMonitorChanged = [this] { monitorMoved(); };
    addAndMakeVisible (panel);
}

HeadsetMicSetupTab::~HeadsetMicSetupTab()
{
    // Cleared first, so a volume change already posted finds no tab. The controls were made with
    // this tab as counterpart, so they are removed while it is still whole.
    anchor->tab = nullptr;
    stopTimer();
    endpoints.detach();
}

void HeadsetMicSetupTab::resized()
{
    panel.setBounds (getLocalBounds());
}

double HeadsetMicSetupTab::monitorToVolume (double db)
{
    // -35 dB gives 0, -14.5 dB gives 0.5 and +6 dB gives 1; values outside are clamped.
    return db < -35.0 ? 0.0 : juce::jlimit (0.0, 1.0, (db + 35.0) / 41.0);
}

double HeadsetMicSetupTab::volumeToMonitor (double volume)
{
    // Volume 0 maps to -100 dB, not -35, so a monitor at -35 does not survive the round trip.
    return volume <= 0.0 ? -100.0 : 41.0 * volume - 35.0;
}

void HeadsetMicSetupTab::visibilityChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isVisible())
    {
        stopTimer();
        endpoints.detach();
        return;
    }

    auto* d = device.get();
    if (d == nullptr)
        return;
    panel.micGainSlider.setValue (d->getParameterU (Hp::MicGain), juce::dontSendNotification);
    panel.micMonitorSlider.setValue (d->getParameterF (Hp::MicMonitorLevel), juce::dontSendNotification);
    panel.repaint();
    // Attaching comes before readOsVolume, which needs the chosen control to read from.
    attachHeadsetDevice();
    normalisedMonitor = monitorToVolume (panel.micMonitorSlider.getValue());
    readOsVolume();
    startTimer (pollIntervalMs);
}

void HeadsetMicSetupTab::attachHeadsetDevice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (endpoints.isAttached() || ! endpoints.hasFacade() || device == nullptr)
        return;
    endpoints.attach (endpoints.list (*device), this);
}

void HeadsetMicSetupTab::readOsVolume()
{
    if (auto* chosen = endpoints.getChosenControl())
        osVolume = juce::jlimit (0.0, 1.0, (double) chosen->getVolume());
}

void HeadsetMicSetupTab::timerCallback()
{
    if (! endpoints.hasFacade() || device == nullptr)
        return;
    // The volume is read again only after a re-attach, because the newly chosen endpoint may stand
    // at another level. The monitor is not moved by this.
    if (endpoints.refresh (*device, this) && endpoints.isAttached())
        readOsVolume();
}

void HeadsetMicSetupTab::monitorMoved()
{
    auto* d = device.get();
    if (d == nullptr)
        return;
    const auto db = panel.micMonitorSlider.getValue();
    d->setParameterF (Hp::MicMonitorLevel, (float) db);
    const auto n = monitorToVolume (db);
    if (d->getParameterU (Hp::LevelLink) != 0 && endpoints.getChosenControl() != nullptr && ! busy)
    {
        const juce::ScopedValueSetter<bool> following (busy, true);
        const auto v = juce::jmax (n, 0.0);
        for (auto* control : endpoints.getControls())
            if (control != nullptr)
                control->setVolume ((float) v);
        // System reports are posted, so the echo of these writes arrives after busy is released.
        // Storing the value here lets osVolumeChanged recognise it: after writing 0.5, a report of
        // 0.502 is within the epsilon and ignored.
        osVolume = v;
    }
    normalisedMonitor = n;
}

void HeadsetMicSetupTab::setVolume (float volume)
{
    // The lambda holds the anchor, not the tab, so it may outlive the tab. The tab pointer is read
    // only on the message thread.
    juce::MessageManager::callAsync ([a = anchor, volume] {
        if (a->tab != nullptr)
            a->tab->osVolumeChanged (volume);
    });
}

void HeadsetMicSetupTab::osVolumeChanged (float volume)
{
    const auto a = juce::jlimit (0.0, 1.0, (double) volume);
    auto* d = device.get();
    if (d != nullptr && d->getParameterU (Hp::LevelLink) != 0 && ! busy && std::abs (a - osVolume) >= volumeEpsilon)
    {
        const juce::ScopedValueSetter<bool> following (busy, true);
        const auto db = volumeToMonitor (a);
        // Silent, or monitorMoved would send the volume back to the endpoints. A report of 0.75
        // puts the monitor at 41 * 0.75 - 35 = -4.25 dB.
        panel.micMonitorSlider.setValue (db, juce::dontSendNotification);
        d->setParameterF (Hp::MicMonitorLevel, (float) db);
        normalisedMonitor = a;
    }
    // Stored even when the link is off, so each report is compared with the latest known volume.
    osVolume = a;
}
