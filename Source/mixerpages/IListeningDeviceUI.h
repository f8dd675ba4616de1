#pragma once

#include <JuceHeader.h>

#include "systemaudio/IPeakMeter.h"

#include <memory>

/** How knob strips and pages reach the personal listening-device panel: its level, mute, meter,
    the two device slots A (top) and B (bottom) and which of them is selected. */
class IListeningDeviceUI
{
public:
    virtual ~IListeningDeviceUI() = default;

    /** Level 0..1 of the selected device; the bool says whether the fader is moved as well. */
    virtual void setCurrentPersonalListeningDeviceVolume (const float& level, bool updateFader) = 0;
    virtual void setCurrentPersonalListeningDeviceMute (bool muted) = 0;
    /** The personal mix's meter as the panel shows it. */
    virtual std::shared_ptr<IPeakMeter> getIPeakMeterForListeningDevice() = 0;

    virtual juce::String getTopListeningDeviceName() { return {}; }
    virtual juce::String getBottomListeningDeviceName() { return {}; }
    virtual bool isTopListeningDeviceSelected() { return true; }
    virtual void setMonitorDeviceVolume (bool top, const float& level) {}
    virtual float getMonitorDeviceVolume (bool top) { return 1.0f; }
    /** The gain after the fader for a fader position of that slot's device. */
    virtual float getMonitorDevicePostFaderPosition (bool top, float position) { return position; }
    virtual void selectMonitorDevice (bool top) {}
    virtual bool isMonitorDeviceAssigned (bool top) { return true; }
};
