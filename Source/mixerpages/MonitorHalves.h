#pragma once
// The two faders of a listening-device knob strip as devices A (top) and B (bottom) of the personal
// listening-device panel, which keeps the devices' names, selection and volumes: each refresh
// copies them into the faders and the fader record. Shared by the knob strips of every mixer page.
// Message thread.
#include "IListeningDeviceUI.h"
#include "MixerSlider.h"
#include "mixer/MixerRecords.h"

#include <JuceHeader.h>

class MixScreenMixerInfoList;

struct MonitorHalves
{
    faderData& fader;
    MixerSlider& a;
    MixerSlider& b;

    /** Selection, assignment, levels and the record's mute (the device's) from the panel onto both
        halves; an unassigned half can neither be selected nor moved. True when a half is assigned. */
    bool refresh (IListeningDeviceUI& panel) const;
    /** A level from the panel onto the selected half and its level in the record (A without a
        panel); nothing goes back to the panel. */
    void showSelectedLevel (IListeningDeviceUI* panel, float level) const;
    /** The accent colour on both halves' meters and the rows of the strip's list. */
    void applyAccent (juce::Colour accent, MixScreenMixerInfoList& list) const;

    static bool isASelected (IListeningDeviceUI* panel) { return panel == nullptr || panel->isTopListeningDeviceSelected(); }
};
