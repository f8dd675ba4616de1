/*
 * Defines the process-wide mixer type and serial, initially None and empty.
 */
#include "usb/CurrentMixingDevice.h"

HardwareType gCurrentMixerHardwareType = HardwareType::None;
juce::String gCurrentMixerDeviceSN;
