#pragma once

#include <JuceHeader.h>
#include "usb/UsbDeviceIdentity.h"

/** Family and serial of the current mixing device; written by the mixer and driver management,
    read by the device registry. Main thread only. */
extern HardwareType gCurrentMixerHardwareType;
extern juce::String gCurrentMixerDeviceSN;
