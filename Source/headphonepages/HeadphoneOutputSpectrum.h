#pragma once

#include "common/SpectrumCaptures.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>

class HeadsetHeadphoneEQPlot;

/** The headphone EQ editor's live output spectrum: which output its loopback capture listens to,
    when it starts and stops, and the tick that turns the two channels into the two plots'
    curves. The editor's show, hide and 33 ms timer call these. Message thread. */
namespace olvex::headphonepages::outputSpectrum
{
constexpr int tickMs = 33;

/** The product whose output the capture taps: by the device's host, and behind a dongle. */
juce::String prefixFor (HeadsetParameterInterface& device);

/** Show: starts (or keeps) the capture on the device's output. Returns whether the editor starts
    its tick: false without a capture or without a device. */
bool start (olvex::IHeadphoneLoopbackCapture* capture, HeadsetParameterInterface* device);

/** Hide: stops the capture; the curves keep their last shape. */
void stop (olvex::IHeadphoneLoopbackCapture* capture);

/** One tick: the left plot from channel 0, then the right from channel 1. */
void tick (HeadsetHeadphoneEQPlot& left, HeadsetHeadphoneEQPlot& right);
} // namespace olvex::headphonepages::outputSpectrum
