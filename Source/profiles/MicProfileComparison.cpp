/*
 * Sets up one Mic's read-back bundle with a parameter model of its own; the USB access stays a
 * borrowed pointer.
 */
#include "profiles/MicProfileComparison.h"

#include "common/HardwareType.h"
#include "parameters/MicTreeData.h"

MicProfileComparison::MicProfileComparison (juce::String serial, IMicrophoneUSBAccess* micAccess)
    : serialNumber (std::move (serial)), access (micAccess), model (std::make_shared<MicTreeData> (HardwareType::Mic))
{
}

MicProfileComparison::~MicProfileComparison() = default;
