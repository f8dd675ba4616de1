/*
 * Builds volume controls on request, keeps them in maps keyed by application or device name, and
 * hands out raw pointers to objects the maps own. Asking again for a name replaces its control and
 * the remove calls drop it, so a pointer handed out earlier must not be used after either. Meters
 * are shared pointers instead, looked up in one cache before the collector is asked.
 */
#include "SystemAudioControl.h"

#include "MacAppDeviceAssignments.h"
#include "MacAudioDeviceDiscovery.h"
#include "MacAudioDeviceVolumeControl.h"
#include "MacAudioSessionDiscovery.h"
#include "MacAudioSessionVolumeControl.h"
#include "MacDefaultDeviceSetter.h"
#include "MacPeakMeters.h"
#include "OlvexDeviceHub.h"

#include <os/log.h>

SystemAudioControl::SystemAudioControl()
    : audioSessionDiscovery (std::make_shared<MacAudioSessionDiscovery>()),
      audioDeviceDiscovery (std::make_shared<MacAudioDeviceDiscovery>()),
      peakMeterCollector (std::make_shared<MacPeakMeterCollector>()),
      defaultDeviceSetter (std::make_shared<MacDefaultDeviceSetter> (OlvexDeviceHub::current().getMixListeningRelay()))
{
}

SystemAudioControl::~SystemAudioControl() = default;

// The UI counterpart is only logged; the control is built from the channel alone. One name keys
// both the Mix assignment and the map, so a second call for an application replaces both.
IAudioSessionVolumeControl* SystemAudioControl::initializeSessionControl (IVolumeControl* uiCounterpart, const std::wstring& application,
                                                                          int channel)
{
    const juce::String name (application.c_str());
    auto control = std::make_shared<MacAudioSessionVolumeControl> (channel);
    os_log (OS_LOG_DEFAULT, "MacAudioSessionVolumeControl:: (%p) CTOR, %p, %s", (void*) control.get(), (void*) uiCounterpart,
            name.toRawUTF8());
    auto& mix = MacMixAppDeviceAssignmentsSingleton::getInstance();
    // Channel 0 gives knob 3 and channel 4 gives knob 7. The send below takes no arguments, so the
    // assignment has to be stored first.
    mix.insertOrReplaceAssignment (name.toStdString(), { "OLVEX Mix", channel + 3 });
    mix.sendAssignmentsToASP();
    sessionVolumeControls[name] = control;
    return control.get();
}

void SystemAudioControl::removeSessionControl (const std::wstring& application)
{
    sessionVolumeControls.erase (juce::String (application.c_str()));
}

IVolumeControl* SystemAudioControl::initializeAudioOutputDeviceControl (IVolumeControl* uiCounterpart, const juce::String& displayName)
{
    auto& slot = outputDeviceVolumeControls[displayName];
    // The new control is built before the assignment lets go of the earlier one, so for a moment
    // both exist for the same device.
    slot = std::make_shared<MacAudioDeviceVolumeControl> (displayName, true, uiCounterpart);
    return slot.get();
}

void SystemAudioControl::removeAudioOutputDeviceControl (const juce::String& displayName)
{
    outputDeviceVolumeControls.erase (displayName);
}

std::vector<juce::String> SystemAudioControl::getListOfRenderDevices()
{
    // The discovery member is public and can be reset from outside, hence the null check.
    return audioDeviceDiscovery != nullptr ? audioDeviceDiscovery->getListOfRenderDevices() : std::vector<juce::String> {};
}

juce::String SystemAudioControl::getDefaultRenderDeviceName()
{
    return audioDeviceDiscovery != nullptr ? audioDeviceDiscovery->getDefaultRenderDeviceName() : juce::String();
}

SystemAudioControlFactory& SystemAudioControlFactory::instance()
{
    static SystemAudioControlFactory factory;
    return factory;
}

IVolumeControl* SystemAudioControl::initializeAudioInputDeviceControl (IVolumeControl*, const juce::String& displayName)
{
    auto& slot = inputDeviceVolumeControls[displayName];
    // False here stands against the true of the output version; the UI counterpart is not passed
    // on.
    slot = std::make_shared<MacAudioDeviceVolumeControl> (displayName, false);
    return slot.get();
}

void SystemAudioControl::removeAudioInputDeviceControl (const juce::String& displayName)
{
    inputDeviceVolumeControls.erase (displayName);
}

// The three getters share this one list, and representsThisAudioSource alone decides a hit. The
// collector is reached through `make`, which runs only on a miss.
template <typename Make>
std::shared_ptr<IPeakMeter> SystemAudioControl::cachedMeter (const juce::String& sourceName, Make make)
{
    for (auto& meter : peakMeters)
        if (meter->representsThisAudioSource (sourceName))
            return meter;
    auto made = make();
    // A null meter is returned but not kept, so the next request asks the collector again.
    if (made != nullptr)
        peakMeters.push_back (made);
    return made;
}

std::shared_ptr<IPeakMeter> SystemAudioControl::getPeakMeterForOutputDevice (const juce::String& sourceName)
{
    return cachedMeter (sourceName, [&] { return peakMeterCollector->getPeakMeterInfoForRenderSource (sourceName); });
}

std::shared_ptr<IPeakMeter> SystemAudioControl::getPeakMeterForInputSource (const juce::String& sourceName)
{
    return cachedMeter (sourceName, [&] { return peakMeterCollector->getPeakMeterInfoForInputSource (sourceName); });
}

std::shared_ptr<IPeakMeter> SystemAudioControl::getPeakMeterForApplicationSource (const juce::String& sourceName)
{
    return cachedMeter (sourceName, [&] { return peakMeterCollector->getPeakMeterInfoForApplicationSource (sourceName); });
}

void SystemAudioControl::removeMeterForSource (const juce::String& sourceName)
{
    for (auto it = peakMeters.begin(); it != peakMeters.end(); ++it)
        if ((*it)->getAudioSourceName() == sourceName)
        {
            // Erasing invalidates the iterator, so the loop must end here.
            peakMeters.erase (it);
            return;
        }
}
