/*
 * Remembers the headset and dongle serials last reported, so that each new list can be compared
 * with the one before it and the departures handled. The sorted result becomes the base of the
 * next comparison, and the dongle list also decides the form of a UID.
 */
#include "ThesyconASIOHeadsetLinkManagement.h"

#include "LinkManagementSupport.h"

#include <algorithm>

using namespace olvex::systemaudio;

namespace
{
std::vector<juce::String> departAll (const std::vector<juce::String>& previous, const std::vector<juce::String>& current, HardwareType type)
{
    std::vector<juce::String> arrived; // an arrival needs nothing here
    return departAndDiff (previous, current, type, arrived, [] (const std::string&) {});
}
} // namespace

void ThesyconASIOHeadsetLinkManagement::setNewConnectedHeadsetList (std::vector<juce::String> serials)
{
    headsets = departAll (headsets, serials, HardwareType::Headset);
}

void ThesyconASIOHeadsetLinkManagement::setNewConnectedDongleList (std::map<juce::String, juce::String> links)
{
    std::vector<juce::String> serials;
    // Only the keys count, so a dongle whose linked headset changes has not departed.
    for (auto& [dongle, headset] : links)
        serials.push_back (dongle);
    dongles = departAll (dongles, serials, HardwareType::Dongle);
}

juce::String ThesyconASIOHeadsetLinkManagement::getASIODeviceNameForSN (const juce::String& serial)
{
    const bool dongle = std::find (dongles.begin(), dongles.end(), serial) != dongles.end();
    return coreAudioUIDForSerial (dongle ? HardwareType::Dongle : HardwareType::Headset, serial);
}
