#pragma once
// The one object through which a page reaches the system's audio services: session and device
// discovery, meters and the default-device setter, the volume controls it makes and keeps (one per
// application, output device and input device) and the meters it caches. Not a singleton: instances
// share only the process-wide objects behind them. Message thread only.
#include "IAudioDeviceDiscovery.h"
#include "ISystemAudioOutputControl.h"
#include "IAudioSessionDiscovery.h"
#include "IDefaultDeviceSetter.h"
#include "IPeakMeter.h"
#include "IVolumeControl.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class SystemAudioControl : public ISystemAudioOutputControl
{
public:
    SystemAudioControl();
    ~SystemAudioControl() override;

    /** A control on the application's Mix channel (0 Chat .. 4 System); the application is routed to
        knob channel + 3 on the Mix and the assignments go to the plug-in. Replaces an earlier one. */
    IAudioSessionVolumeControl* initializeSessionControl (IVolumeControl* uiCounterpart, const std::wstring& application, int channel);
    /** The application's Mix assignment stays. */
    void removeSessionControl (const std::wstring& application);
    IVolumeControl* initializeAudioOutputDeviceControl (IVolumeControl* uiCounterpart, const juce::String& displayName) override;
    void removeAudioOutputDeviceControl (const juce::String& displayName) override;
    /** Through audioDeviceDiscovery; empty without one. */
    std::vector<juce::String> getListOfRenderDevices() override;
    juce::String getDefaultRenderDeviceName() override;
    IVolumeControl* initializeAudioInputDeviceControl (IVolumeControl* uiCounterpart, const juce::String& displayName);
    void removeAudioInputDeviceControl (const juce::String& displayName);

    /** The cached meter that represents the name, else the collector's (cached when not null). */
    std::shared_ptr<IPeakMeter> getPeakMeterForOutputDevice (const juce::String& sourceName);
    /** The same through the collector's input-device and application meters, for the strips. */
    std::shared_ptr<IPeakMeter> getPeakMeterForInputSource (const juce::String& sourceName);
    std::shared_ptr<IPeakMeter> getPeakMeterForApplicationSource (const juce::String& sourceName);
    /** Drops the first cached meter of that source name. */
    void removeMeterForSource (const juce::String& sourceName);

    size_t cachedMeterCount() const { return peakMeters.size(); }

private:
    std::map<juce::String, std::shared_ptr<IAudioSessionVolumeControl>> sessionVolumeControls;

public:
    std::shared_ptr<IAudioSessionDiscovery> audioSessionDiscovery;
    std::shared_ptr<IAudioDeviceDiscovery> audioDeviceDiscovery;
    std::shared_ptr<IPeakMeterCollector> peakMeterCollector;

private:
    template <typename Make>
    std::shared_ptr<IPeakMeter> cachedMeter (const juce::String& sourceName, Make make);

    std::map<juce::String, std::shared_ptr<IAudioDeviceVolumeControl>> outputDeviceVolumeControls;
    std::map<juce::String, std::shared_ptr<IAudioDeviceVolumeControl>> inputDeviceVolumeControls;
    std::vector<std::shared_ptr<IPeakMeter>> peakMeters;

public:
    std::shared_ptr<IDefaultDeviceSetter> defaultDeviceSetter;
};

/** Makes a SystemAudioControl wherever a page below the system audio asks for a facade of its own;
    the program installs it at start. */
class SystemAudioControlFactory : public ISystemAudioOutputControl::Factory
{
public:
    std::unique_ptr<ISystemAudioOutputControl> make() override { return std::make_unique<SystemAudioControl>(); }
    static SystemAudioControlFactory& instance();
};
