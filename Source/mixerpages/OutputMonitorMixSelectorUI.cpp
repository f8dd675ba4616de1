#include "mixerpages/OutputMonitorMixSelectorUI.h"

#include "systemaudio/CorvadineAMRelayRouter.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour panelFill (0xff1e1d1f);
const juce::Colour outline (0xff0e0e11);
const juce::Colour iconInk (0xff231f20);
constexpr int audienceMixItemId = 2;

/** A broadcast symbol: a dot with two pairs of arcs, in the icon's ink so that it can be
    recoloured. */
std::unique_ptr<juce::Drawable> broadcastIcon (juce::Colour colour)
{
    juce::Path p;
    p.addEllipse (42.0f, 42.0f, 16.0f, 16.0f);
    const auto arc = juce::MathConstants<float>::pi * 0.3f;
    juce::Path arcs;
    for (auto radius : { 20.0f, 34.0f })
        for (auto centre : { juce::MathConstants<float>::halfPi, -juce::MathConstants<float>::halfPi })
        {
            juce::Path one;
            one.addCentredArc (50.0f, 50.0f, radius, radius, 0.0f, centre - arc, centre + arc, true);
            arcs.addPath (one);
        }
    juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (arcs, arcs);
    p.addPath (arcs);
    auto d = std::make_unique<juce::DrawablePath>();
    d->setPath (p);
    d->setFill (iconInk);
    d->replaceColour (iconInk, colour);
    return d;
}
} // namespace

OutputMonitorMixSelectorUI::OutputMonitorMixSelectorUI (CustomLookAndFeel* lookAndFeel, std::shared_ptr<broadcastMixOutputData> data,
                                                        std::shared_ptr<IMixerControl> mixer, HardwareType type)
    : outputCombo ("monitorMixSelector", [this] { return getComboBoxContentList(); }),
      outputData (data != nullptr ? std::move (data) : std::make_shared<broadcastMixOutputData>()),
      mixerControl (std::move (mixer)),
      hardwareType (type)
{
    setLookAndFeel (lookAndFeel);

    fader.setPostFaderGainMapping (&levelFunction);
    fader.setHandleVisible (false);
    addAndMakeVisible (fader);
    outputData->broadcastMixVolume = 1.0f;
    fader.setVolume (1.0f);

    outputCombo.setColour (juce::ComboBox::backgroundColourId, outline);
    outputCombo.setColour (juce::ComboBox::textColourId, juce::Colour (iconColour));
    outputCombo.setColour (juce::ComboBox::outlineColourId, outline);
    outputCombo.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffe4e0eb));
    outputCombo.setColour (juce::ComboBox::focusedOutlineColourId, outline);
    outputCombo.addListener (this);
    outputCombo.setLookAndFeel (lookAndFeel);
    outputCombo.addItem (audienceMixName, audienceMixItemId);
    outputCombo.setSelectedId (audienceMixItemId, juce::dontSendNotification);
    outputCombo.setText (audienceMixName, juce::dontSendNotification);
    addAndMakeVisible (outputCombo);

    router = std::make_unique<CorvadineAMRelayRouter>();

    auto normal = broadcastIcon (juce::Colour (0xff7b797f));
    auto on = broadcastIcon (juce::Colour (iconColour));
    mixToggleButton.setImages (normal.get(), nullptr, nullptr, nullptr, on.get());
    mixToggleButton.setToggleState (active, juce::dontSendNotification);
    mixToggleButton.setColour (juce::DrawableButton::backgroundColourId, panelFill);
    mixToggleButton.setColour (juce::DrawableButton::backgroundOnColourId, panelFill);
    mixToggleButton.addListener (this);
    mixToggleButton.setClickingTogglesState (false);
    addAndMakeVisible (mixToggleButton);

    systemAudio = std::make_unique<SystemAudioControl>();

    updateFromData();
}

OutputMonitorMixSelectorUI::~OutputMonitorMixSelectorUI()
{
    // The page may have made this panel its own fader's meter: no poll may read it from here on.
    fader.removePeakForDevice (audienceMixName);
    outputCombo.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void OutputMonitorMixSelectorUI::removeMixerUIListeningDeviceInterface (IMixerUIListeningDeviceInterface* strip)
{
    std::erase (mixerUIListeningDeviceInterfaces, strip);
}

void OutputMonitorMixSelectorUI::setLayoutWidths (int maxFader, int combo)
{
    maxFaderWidth = maxFader;
    comboWidth = combo;
    resized();
}

void OutputMonitorMixSelectorUI::setRouter (std::unique_ptr<IAudioRouter> newRouter)
{
    jassert (newRouter != nullptr);
    router = std::move (newRouter);
    routedDeviceName.clear();
}

// --- the record, the route and the levels ---------------------------------------------------------

void OutputMonitorMixSelectorUI::saveRecord()
{
    if (outputData->listener != nullptr)
        outputData->listener->monitorMixDataChanged();
}

std::vector<juce::String> OutputMonitorMixSelectorUI::getComboBoxContentList()
{
    std::vector<juce::String> list { audienceMixName };
    const auto excluded = [this] (const juce::String& name) {
        if (name == topDeviceName || name == bottomDeviceName)
            return true;
        const auto makersOwn = [&] (std::initializer_list<const char*> families) {
            if (name.startsWith ("Headphones"))
                return false;
            for (auto* family : families)
                if (name.contains (family))
                    return true;
            return false;
        };
        switch (hardwareType)
        {
            case HardwareType::Mic: return makersOwn ({ "OLVEX Mic" });
            case HardwareType::MixScreen: return name.contains ("Mix Screen");
            case HardwareType::Studio: return makersOwn ({ "OLVEX Studio" });
            case HardwareType::Headset:
            case HardwareType::Dongle: return makersOwn ({ "OLVEX Headset", "OLVEX Headset Wireless" });
            case HardwareType::Mix:
            case HardwareType::None: break;
        }
        return true;
    };
    for (const auto& name : systemAudio->getListOfRenderDevices())
        if (! excluded (name))
            list.push_back (name);
    return list;
}

void OutputMonitorMixSelectorUI::updateFromData()
{
    const auto list = getComboBoxContentList();
    if (! list.empty() && std::find (list.begin(), list.end(), outputData->broadcastOutputDeviceName) == list.end())
        outputData->broadcastOutputDeviceName = list.front();

    outputCombo.setText (outputData->broadcastOutputDeviceName, juce::sendNotificationAsync);

    outputData->broadcastMixVolume = 1.0f;
    if (auto mixer = mixerControl.get())
        mixer->setOutputVolume (1.0f, mixerRecordingDevice::AudienceMix);

    lastDeviceName = outputData->broadcastOutputDeviceName;
    updateRoutingAndVolume();
    syncFadersToCurrentAudienceLevel();
}

void OutputMonitorMixSelectorUI::updateRoutingAndVolume()
{
    if (showsAudienceMix())
    {
        router->stopRoutingAudio();
        routedDeviceName.clear();
        if (auto mixer = mixerControl.get())
            mixer->setOutputVolume (outputData->broadcastMixVolume, mixerRecordingDevice::AudienceMix);
        systemAudio->removeAudioOutputDeviceControl (lastDeviceName);
        deviceVolumeControl = nullptr;
        fader.setVolume (outputData->broadcastMixVolume);
        return;
    }

    const auto device = outputCombo.getText();
    // The router keeps the device it plays on until it is stopped: another device needs a stop
    // first, or the audience mix would stay on the old one.
    if (routedDeviceName.isNotEmpty() && routedDeviceName != device)
        router->stopRoutingAudio();
    routedDeviceName = router->startRoutingOutputMixToListeningDevice (mixerRecordingDevice::AudienceMix, device);
    deviceVolumeControl = systemAudio->initializeAudioOutputDeviceControl (nullptr, device);
    if (deviceVolumeControl != nullptr)
        fader.setVolume (deviceVolumeControl->getVolume());
}

void OutputMonitorMixSelectorUI::syncFadersToCurrentAudienceLevel()
{
    float level = outputData->broadcastOutputDeviceVolume;
    if (showsAudienceMix())
        level = outputData->broadcastMixVolume;
    else if (deviceVolumeControl != nullptr)
        level = deviceVolumeControl->getVolume();
    for (auto* strip : mixerUIListeningDeviceInterfaces)
        if (strip != nullptr)
            strip->setCurrentAudienceMixVolume (level);
}

float OutputMonitorMixSelectorUI::LevelFunction::postFaderGain (float position)
{
    if (panel.deviceVolumeControl == nullptr)
        return position;
    return std::pow (std::clamp (position, 0.0f, 1.0f), 0.75f);
}

// --- the toggle -----------------------------------------------------------------------------------

void OutputMonitorMixSelectorUI::setActive (bool shouldBeActive)
{
    fader.repaint();
    if (shouldBeActive == active)
        return;
    active = shouldBeActive;
    if (active && activeMonitorMixToggle != nullptr)
        activeMonitorMixToggle->mixUIToggledOn (this);
    mixToggleButton.setToggleState (active, juce::dontSendNotification);
    repaint();
}

void OutputMonitorMixSelectorUI::buttonClicked (juce::Button* button)
{
    if (dynamic_cast<juce::DrawableButton*> (button) == nullptr)
        return;
    if (! active)
    {
        setActive (true);
        if (activeMonitorMixToggle != nullptr)
            activeMonitorMixToggle->mixUIToggledOn (this);
    }
    fader.repaint();
}

// --- the user's choices ---------------------------------------------------------------------------

void OutputMonitorMixSelectorUI::comboBoxChanged (juce::ComboBox*)
{
    outputData->broadcastOutputDeviceName = outputCombo.getText();
    saveRecord();
    updateRoutingAndVolume();
    resized();
}

void OutputMonitorMixSelectorUI::volumeLevelSliderChanged (float v)
{
    if (showsAudienceMix())
    {
        if (auto mixer = mixerControl.get())
            mixer->setOutputVolume (v, mixerRecordingDevice::AudienceMix);
        outputData->broadcastMixVolume = v;
    }
    else
    {
        if (deviceVolumeControl != nullptr)
            deviceVolumeControl->setVolume (v);
        outputData->broadcastOutputDeviceVolume = v;
    }
    saveRecord();
    syncFadersToCurrentAudienceLevel();
}

void OutputMonitorMixSelectorUI::setVolume (float v)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (showsAudienceMix())
    {
        if (auto mixer = mixerControl.get())
            mixer->setOutputVolume (v, mixerRecordingDevice::AudienceMix);
        outputData->broadcastMixVolume = v;
    }
    else if (deviceVolumeControl != nullptr)
    {
        outputData->broadcastOutputDeviceVolume = v;
    }
    fader.setVolume (v);
}

// --- the personal listening devices ---------------------------------------------------------------

void OutputMonitorMixSelectorUI::activeListeningDeviceChanged (const juce::String&) {}

void OutputMonitorMixSelectorUI::topListeningDeviceChanged (const juce::String& name)
{
    listeningDeviceSlotChanged (topDeviceName, name);
}

void OutputMonitorMixSelectorUI::bottomListeningDeviceChanged (const juce::String& name)
{
    listeningDeviceSlotChanged (bottomDeviceName, name);
}

void OutputMonitorMixSelectorUI::listeningDeviceSlotChanged (juce::String& slot, const juce::String& name)
{
    slot = name;
    // One device cannot be both a listening device and the audience mix's extra device; the
    // record keeps the name until the next refresh from it.
    if (outputCombo.getText() == name)
    {
        systemAudio->removeAudioOutputDeviceControl (name);
        deviceVolumeControl = nullptr;
        outputCombo.setText (audienceMixName, juce::dontSendNotification);
    }
    updateRoutingAndVolume();
    resized();
}

// --- the meter ------------------------------------------------------------------------------------

void OutputMonitorMixSelectorUI::getChannelsPeaks (float& left, float& right)
{
    left = right = 0.0f;
    if (auto mixer = mixerControl.get())
        std::tie (left, right) = mixer->getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (mixerRecordingDevice::AudienceMix);
}

float OutputMonitorMixSelectorUI::getPeakValue()
{
    auto mixer = mixerControl.get();
    return mixer != nullptr ? mixer->getMeterFromZeroToOneHundredForVirtualOutputDevice (mixerRecordingDevice::AudienceMix) : 0.0f;
}

// --- drawing --------------------------------------------------------------------------------------

void OutputMonitorMixSelectorUI::paint (juce::Graphics& g)
{
    const int m = (int) ((float) getHeight() / 18.0f + 0.5f);
    const juce::Rectangle<float> frame ((float) m, (float) m, (float) std::max (0, getWidth() - 2 * m), (float) std::max (0, getHeight() - 2 * m));
    g.setColour (panelFill);
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);
}

void OutputMonitorMixSelectorUI::resized()
{
    const auto unit = (float) getHeight() / 18.0f + 0.5f;
    const int m = (int) unit;
    const int W = std::max (0, getWidth() - 2 * m);
    const int H = std::max (0, getHeight() - 2 * m);

    int cw = comboWidth > 0 ? comboWidth + 2 * m : (int) ((float) W * 0.5f);
    cw = std::min (cw, W);
    const int ch = std::max (0, std::max (0, std::min ((int) ((float) H * 0.5f), H) - m) - (int) (unit * 0.5f));
    outputCombo.setBounds (2 * m, m + H / 2 - ch / 2, std::max (0, cw - 2 * m), ch);

    const int x = cw + 2 * m;
    const int rest = std::max (0, W - x);
    const int width = maxFaderWidth > 0 ? std::min (maxFaderWidth, rest) : rest;
    const int q = (int) ((float) H * 0.25f);
    fader.setBounds (x, m + q, width, std::max (0, H - 2 * q));
}
