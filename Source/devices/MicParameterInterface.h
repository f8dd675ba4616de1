#pragma once

#include <JuceHeader.h>

#include <array>
#include <memory>

class MicTreeData;

/** Row index of an audio or system parameter of a Mic or Studio (0 to 246). The same index names
    the same parameter on both devices; the device address behind it belongs to each device's
    table. Only the indices this layer relies on are named. */
enum class MicAudioParameters : unsigned
{
    MonitorLevel = 2,     // float
    HeadphoneLevel = 3,   // float; the Studio's encoder changes it
    System_Suspend = 8,   // 1 suspended, 0 running
    MicUsbMode = 14,      // Mic only
    VoiceEqMode = 43,     // the voice EQ's mode word; the bands of both sets follow, 44-133
    DeEsserOn = 237,      // 237-238 de-esser, 239-241 bass enhancer, 242-244 exciter
    ExciterFrequency = 244,
    Last = 246
};

/** Row index of a lighting (LED ring) parameter (247 to 258). */
enum class LightingTabParameters : unsigned
{
    LedMode = 247,
    MuteMode = 248,
    MuteColour = 249,
    SuspendMode = 250,
    SuspendBrightness = 251,
    SuspendBrightnessPreview = 252, // 1 while the brightness is dragged
    PrimaryColour = 253,
    SecondaryColour = 254,
    RingBrightness = 255,
    SpeedAndDirection = 256, // -10..10 as a two's complement word
    MeterSensitivity = 257,  // float
    MeterSource = 258,       // 0 microphone, 1 headphones
    Last = 258
};

/** Calls fn with a table row's typed index: LightingTabParameters for the rows after the last
    audio row, MicAudioParameters for the others. Returns what fn returns. */
template <typename Fn>
decltype (auto) withTypedRowIndex (unsigned row, Fn&& fn)
{
    if (row > static_cast<unsigned> (MicAudioParameters::Last))
        return fn (static_cast<LightingTabParameters> (row));
    return fn (static_cast<MicAudioParameters> (row));
}

/** Commands run through performCommand. Other values have no effect. */
enum class MicAudioCommands : unsigned
{
    SaveNoiseSpectrum = 0
};

/** Ten meter values from the device's status reply. */
using MicMeterRecord = std::array<float, 10>;

/** Fourteen spectrum bands from the device's status reply. */
using MicSpectrum = std::array<float, 14>;

class MicAudioParameterInterface
{
public:
    virtual ~MicAudioParameterInterface() = default;
    virtual float getParameterF (MicAudioParameters index) = 0;
    virtual unsigned getParameterU (MicAudioParameters index) = 0;
    virtual void setParameterF (MicAudioParameters index, float value) = 0;
    virtual void setParameterU (MicAudioParameters index, unsigned value) = 0;
    virtual void performCommand (MicAudioCommands command) = 0;
};

class MicLightingParameterInterface
{
public:
    virtual ~MicLightingParameterInterface() = default;
    virtual float getParameterF (LightingTabParameters index) = 0;
    virtual unsigned getParameterU (LightingTabParameters index) = 0;
    virtual void setParameterF (LightingTabParameters index, float value) = 0;
    virtual void setParameterU (LightingTabParameters index, unsigned value) = 0;
};

class ISpectrumAndMeterData
{
public:
    virtual ~ISpectrumAndMeterData() = default;
    virtual MicMeterRecord getMeterData() = 0;
    virtual MicSpectrum getInputSpectrum() = 0;
    virtual MicSpectrum getNoiseSpectrum() = 0;
};

/** The one interface through which pages, adapters, the profile pusher and the registry reach a
    connected Mic or Studio. Getters return the device object's table; setters change the table
    and leave the USB write to the device's own loop, so every call is short and safe on the
    message thread. Callers hold it by shared pointer; an absent device is an empty pointer. */
class MicParameterInterface : public MicAudioParameterInterface,
                              public MicLightingParameterInterface,
                              public ISpectrumAndMeterData
{
public:
    /** Hears about values the device changed on its own; called on the message thread only. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void updateFromVolatile() = 0;
        virtual void togglePLD() {}
        virtual void setPLDVolumeDelta (float) {}
    };

    ~MicParameterInterface() override = default;

    using MicAudioParameterInterface::getParameterF;
    using MicAudioParameterInterface::getParameterU;
    using MicAudioParameterInterface::setParameterF;
    using MicAudioParameterInterface::setParameterU;
    using MicLightingParameterInterface::getParameterF;
    using MicLightingParameterInterface::getParameterU;
    using MicLightingParameterInterface::setParameterF;
    using MicLightingParameterInterface::setParameterU;

    /** Later setter calls mirror into this model; an empty pointer detaches it. */
    virtual void setMicTreeData (std::shared_ptr<MicTreeData> model) = 0;

    /** "major.minor.patch BUILD build" from the device's app-info version word. */
    virtual juce::String getFirmwareString() = 0;

    /** One listener slot: adding replaces, removing empties it. */
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener() = 0;

    virtual void addListenerForStudioPLD (Listener*) {}
    virtual void removeListenerForStudioPLD() {}
    virtual void setMuteStateFromAppUI (bool const&) {}

    /** True for a Mic that enumerated in its compatibility mode. */
    virtual bool isMicCompliant() = 0;

    /** Mic: writes `mode` to the USB-mode row once no row is pending. */
    virtual void restoreUsbModeAfterPendingWrites (unsigned) {}
};
