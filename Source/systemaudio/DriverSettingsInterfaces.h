#pragma once

// The per-device driver modes as the rest of the application asks for them: a family's mixer mode
// (the plug-in runs the mode that serves the family and the device is recorded as the one current
// mixer) or its no-mixer mode. Setters take the device's serial and answer whether the request was
// made; queries answer from the current-mixer record.

#include <JuceHeader.h>

class IMicSettingsInterface
{
public:
    virtual ~IMicSettingsInterface() = default;
    virtual bool setMicToMixerMode (const juce::String& serial) = 0;
    virtual bool setMicToNoMixerMode (const juce::String& serial) = 0;
    virtual bool isMicDriverSetToMixerMode (const juce::String& serial) = 0;
};

class IMixScreenDriverSettingsInterface
{
public:
    virtual ~IMixScreenDriverSettingsInterface() = default;
    virtual bool setMixScreenToMixerMode (const juce::String& serial) = 0;
    virtual bool setMixScreenToNoMixerMode (const juce::String& serial) = 0;
    virtual bool isMixScreenDriverSetToMixerMode() = 0;
};

class IMicStudioSettingsInterface
{
public:
    virtual ~IMicStudioSettingsInterface() = default;
    virtual bool setMicStudioToMixerModeOneStereoUsb (const juce::String& serial) = 0;
    virtual bool setMicStudioToNoMixerModeOneStereoUsb (const juce::String& serial) = 0;
    virtual bool setMicStudioToMixerModeFourStereoUsb (const juce::String& serial) = 0;
    virtual bool setMicStudioToNoMixerModeFourStereoUsb (const juce::String& serial) = 0;
    virtual bool isMicStudioSetToOneChannelStereoMode (const juce::String& serial) = 0;
    virtual bool isMicStudioDriverSetToMixerMode (const juce::String& serial) = 0;
};

class IHeadsetAndDongleSettingsInterface
{
public:
    virtual ~IHeadsetAndDongleSettingsInterface() = default;
    virtual bool setHeadsetToMixerMode (const juce::String& serial) = 0;
    virtual bool setHeadsetToNoMixerMode (const juce::String& serial) = 0;
    virtual bool isHeadsetDriverSetToMixerMode (const juce::String& serial) = 0;
    virtual bool setDongleToMixerMode (const juce::String& serial) = 0;
    virtual bool setDongleToNoMixerMode (const juce::String& serial) = 0;
    virtual bool isDongleDriverSetToMixerMode (const juce::String& serial) = 0;
};
