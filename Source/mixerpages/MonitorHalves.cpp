#include "MonitorHalves.h"

#include "MixScreenMixerInfoList.h"

bool MonitorHalves::refresh (IListeningDeviceUI& panel) const
{
    const bool assignedA = panel.isMonitorDeviceAssigned (true), assignedB = panel.isMonitorDeviceAssigned (false);
    const bool top = panel.isTopListeningDeviceSelected();
    a.setMonitorDeviceState (top, assignedA, fader.mixerHPMute);
    b.setMonitorDeviceState (! top, assignedB, fader.mixerHPMute);
    a.setEnabled (assignedA);
    b.setEnabled (assignedB);
    fader.mixerHPLevel = panel.getMonitorDeviceVolume (true);
    fader.mixerBroadcastLevel = panel.getMonitorDeviceVolume (false);
    a.setValue (fader.mixerHPLevel);
    b.setValue (fader.mixerBroadcastLevel);
    return assignedA || assignedB;
}

void MonitorHalves::showSelectedLevel (IListeningDeviceUI* panel, float level) const
{
    const bool onA = isASelected (panel);
    (onA ? a : b).setValue (level);
    (onA ? fader.mixerHPLevel : fader.mixerBroadcastLevel) = level;
}

void MonitorHalves::applyAccent (juce::Colour accent, MixScreenMixerInfoList& list) const
{
    for (auto* slider : { &a, &b })
        slider->setMeterColours (juce::Colour (0xff31b3aa), juce::Colour (0xffffca14), accent);
    list.setAccentColour (accent);
}
