#pragma once

// What the link managements share: the diff of their lists with the departure of each device that
// left; for the Mic and Studio also the wrapper teardown of a departed device and the check that a
// serial has an audio device at all.

#include "ConnectedSerialListDiff.h"
#include "MacDriverSettings.h"
#include "OlvexDeviceUIDs.h"
#include "WrapperStateDictionaries.h"
#include "shell/DeviceNameListeners.h"

#include <dispatch/dispatch.h>
#include <os/log.h>

#include <optional>

namespace olvex::systemaudio
{

/** Whether the serial forms a Core Audio UID of the family; logs when not (such a device gets no
    wrapper, since nothing could feed it). */
inline bool hasAudioDeviceUID (HardwareType type, const juce::String& serial)
{
    if (serial.isNotEmpty() && ! olvexDeviceSerialNumberToCoreAudioUID (type, serial.toStdString()).empty())
        return true;
    os_log (OS_LOG_DEFAULT, "no audio device UID for %s serial \"%s\": no wrapper devices", type == HardwareType::Studio ? "Studio" : "Mic",
            serial.toRawUTF8());
    return false;
}

/** The user's name for the serial, or the family's default. */
inline std::string nameFor (const SerialNumberToNameMap& names, const juce::String& serial, const char* fallback)
{
    const auto found = names.find (serial);
    return found != names.end() ? found->second.toStdString() : std::string (fallback);
}

/** Diffs a new list against the stored one and lets every departed device go: the plug-in leaves
    its mode first (when it mixed with the device), then `alsoDepart` of the serial. Returns the
    new sorted list. */
template <typename AlsoDepart>
std::vector<juce::String> departAndDiff (const std::vector<juce::String>& stored, const std::vector<juce::String>& current, HardwareType type,
                                         std::vector<juce::String>& arrived, AlsoDepart&& alsoDepart)
{
    std::vector<juce::String> departed;
    auto sorted = ConnectedSerialListDiff::compute (stored, current, departed, arrived);
    for (auto& serial : departed)
    {
        MacDriverSettings::DeviceDeparted (serial, type);
        alsoDepart (serial.toStdString());
    }
    return sorted;
}

/** departAndDiff for a Mic or Studio: after the mode its wrapper goes, then whatever else the
    family had (alsoDisable, for a device that held a slot), then its slot. */
template <typename AlsoDisable>
std::vector<juce::String> departMicOrStudioAndDiff (const std::vector<juce::String>& stored, const std::vector<juce::String>& current,
                                                    HardwareType type, std::vector<juce::String>& arrived, AlsoDisable&& alsoDisable)
{
    return departAndDiff (stored, current, type, arrived, [&alsoDisable] (const std::string& sn) {
        if (std::string slug; MacDriverSettings::MicOrStudioMicSerialNumberToSlug (sn, slug))
        {
            const auto state = createMicAndStudioWrapperDriverStateDictionary (false, slug, std::nullopt);
            MacDriverSettings::wrapperHub().OlvexMicWrapperDisable (state.get(), olvex::cf::makeString (micWrapperRelayUID (sn)).get());
            alsoDisable (sn);
        }
        MacDriverSettings::MicOrStudioMicDeparted (sn);
    });
}

} // namespace olvex::systemaudio
