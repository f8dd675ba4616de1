#include "micpages/HeadsetMicSetupTab.h"

#include "micpages/OlvexHeadphoneEndpointPicker.h"

#include <cmath>

using Hp = HeadsetAudioParameters;

namespace
{
// Volume changes smaller than this are the tab's own echo or noise, not a user's move.
constexpr double volumeEpsilon = 0.005;
} // namespace

HeadsetMicSetupTab::HeadsetMicSetupTab (std::shared_ptr<HeadsetParameterInterface>& deviceSlot, CustomLookAndFeel* lookAndFeel)
    : device (deviceSlot), panel (lookAndFeel, MicSetupProduct::headset), audioControl (ISystemAudioOutputControl::make()),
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
    anchor->tab = nullptr;
    stopTimer();
    detach();
}

void HeadsetMicSetupTab::resized()
{
    panel.setBounds (getLocalBounds());
}

double HeadsetMicSetupTab::monitorToVolume (double db)
{
    return db < -35.0 ? 0.0 : juce::jlimit (0.0, 1.0, (db + 35.0) / 41.0);
}

double HeadsetMicSetupTab::volumeToMonitor (double volume)
{
    return volume <= 0.0 ? -100.0 : 41.0 * volume - 35.0;
}

void HeadsetMicSetupTab::visibilityChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isVisible())
    {
        stopTimer();
        detach();
        return;
    }

    auto* d = device.get();
    if (d == nullptr)
        return;
    panel.micGainSlider.setValue (d->getParameterU (Hp::MicGain), juce::dontSendNotification);
    panel.micMonitorSlider.setValue (d->getParameterF (Hp::MicMonitorLevel), juce::dontSendNotification);
    panel.repaint();
    attachHeadsetDevice();
    normalisedMonitor = monitorToVolume (panel.micMonitorSlider.getValue());
    readOsVolume();
    startTimer (pollIntervalMs);
}

HeadsetMicSetupTab::Endpoints HeadsetMicSetupTab::listEndpoints()
{
    Endpoints e;
    const juce::String token (device->isDongleDevice() ? "OLVEX Headset Wireless" : "OLVEX Headset");
    const auto all = audioControl->getListOfRenderDevices();
    for (const auto& name : all)
        if (name.contains (token))
            e.names.add (name);
    if (! e.names.isEmpty())
        e.chosen = OlvexHeadphoneEndpointPicker::pickHeadphoneEndpointName (all, audioControl->getDefaultRenderDeviceName(),
                                                                            token);
    return e;
}

void HeadsetMicSetupTab::attachHeadsetDevice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! attachedNames.isEmpty() || audioControl == nullptr || device == nullptr)
        return;
    attach (listEndpoints());
}

void HeadsetMicSetupTab::attach (const Endpoints& endpoints)
{
    attachedNames = endpoints.names;
    chosenName = endpoints.chosen;
    for (int i = 0; i < attachedNames.size(); ++i)
    {
        const auto& name = attachedNames[i];
        // Endpoints sharing a display name share one control: the facade replaces a control made
        // twice under one name, so the first one made stands for all of them.
        const auto earlier = attachedNames.indexOf (name);
        auto* control = earlier < i ? endpointControls[(size_t) earlier]
                                    : audioControl->initializeAudioOutputDeviceControl (this, name);
        endpointControls.push_back (control);
        if (name == chosenName)
            chosenControl = control;
    }
}

void HeadsetMicSetupTab::detach()
{
    if (audioControl != nullptr)
        for (const auto& name : attachedNames)
            audioControl->removeAudioOutputDeviceControl (name);
    attachedNames.clear();
    endpointControls.clear();
    chosenName.clear();
    chosenControl = nullptr;
}

void HeadsetMicSetupTab::readOsVolume()
{
    if (chosenControl != nullptr)
        osVolume = juce::jlimit (0.0, 1.0, (double) chosenControl->getVolume());
}

void HeadsetMicSetupTab::timerCallback()
{
    if (audioControl == nullptr || device == nullptr)
        return;
    const auto now = listEndpoints();
    if (now.names == attachedNames && now.chosen == chosenName)
        return;
    detach();
    if (! now.names.isEmpty())
    {
        attach (now);
        readOsVolume();
    }
}

void HeadsetMicSetupTab::monitorMoved()
{
    auto* d = device.get();
    if (d == nullptr)
        return;
    const auto db = panel.micMonitorSlider.getValue();
    d->setParameterF (Hp::MicMonitorLevel, (float) db);
    const auto n = monitorToVolume (db);
    if (d->getParameterU (Hp::LevelLink) != 0 && chosenControl != nullptr && ! busy)
    {
        const juce::ScopedValueSetter<bool> following (busy, true);
        const auto v = juce::jmax (n, 0.0);
        for (auto* control : endpointControls)
            if (control != nullptr)
                control->setVolume ((float) v);
        osVolume = v;
    }
    normalisedMonitor = n;
}

void HeadsetMicSetupTab::setVolume (float volume)
{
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
        panel.micMonitorSlider.setValue (db, juce::dontSendNotification);
        d->setParameterF (Hp::MicMonitorLevel, (float) db);
        normalisedMonitor = a;
    }
    osVolume = a;
}
