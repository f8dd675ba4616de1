/*
 * Defines the shared family and serial, initially none and empty.
 */
#include "registry/CurrentMixingDevice.h"

HardwareType gCurrentMixerHardwareType = HardwareType::None;
juce::String gCurrentMixerDeviceSN;
