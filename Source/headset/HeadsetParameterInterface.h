#pragma once

#include <JuceHeader.h>

#include <array>
#include <cstdint>
#include <memory>

class MicTreeData;

/** Parameter ids of the headset. The device address of each id is in HeadsetParameterData's
    table; the ids named here are the ones whose meaning the pages rely on. Any id may be used
    (an unknown one reads 0 and is never sent). */
enum class HeadsetAudioParameters : std::uint32_t
{
    NoiseSuppressionOn = 2,
    NoiseSuppressionMethod = 3,      // 1 adaptive, 2 snapshot
    NoiseSuppressionAmount = 4,
    NoiseSuppressionSensitivity = 5, // dB
    NoiseSuppressorSnapshotValue = 6,
    NoiseSnapshotToggle = 7,
    ExpanderMode = 8,
    ExpanderOn = 9,
    ExpanderThreshold = 10,          // 10-13 simple mode, 14-17 advanced mode
    VoiceEqMode = 18,                // 0 simple, 1 advanced
    VoiceEqFirstBand = 19,           // see voiceEqId
    CompressorMode = 109,
    CompressorOn = 110,
    CompressorThreshold = 111,       // 111-115 simple mode, 116-120 advanced mode
    DeEsserOn = 121,
    DeEsserAmount = 122,
    BassEnhancerOn = 123,
    BassEnhancerStyle = 124,
    BassEnhancerAmount = 125,
    ExciterOn = 126,
    ExciterAmount = 127,
    ExciterFrequency = 128,
    HeadphoneEqLink = 129,           // 1 = left and right linked
    HeadphoneEqFirstBand = 130,      // see headphoneEqId
    BassExtensionAmount = 241,
    MicMonitorLevel = 242,           // dB; -100 mutes it for the hearing test
    HeadphoneLevel = 243,            // dB; served by the Mic and Studio adapters only
    OutputGain = 245,
    HeadphoneAmpPower = 247,
    LevelLink = 248,
    Balance = 249,
    OutputMode = 250,                // 0 stereo, else mono
    MicGain = 251
};

/** System parameters; kept as local records only (ids p + 1000), never sent. */
enum class HeadsetSystemParameters : std::uint32_t
{
    System0x700 = 255,
    System0x800 = 256,
    System0x900 = 257
};

/** One-shot commands of the parameter interface. */
enum class HeadsetCommands : std::uint32_t
{
    TakeNoiseSnapshot = 3, // both devices
    ReadDebugAudio = 4     // the headset on its cable only
};

/** Who hosts a headphone EQ page. */
enum class HeadphoneEQHost : std::int32_t
{
    Headset = 0,
    Mic = 1,
    Studio = 2
};

/** Field of an EQ band, in the order of its five consecutive ids. */
enum class HeadsetEqField : std::uint32_t
{
    Enable = 0,
    Type = 1,
    Gain = 2,
    Frequency = 3,
    Q = 4
};

/** Id of a field of voice-EQ band 0..8 of set 0 (simple) or 1 (advanced). */
constexpr HeadsetAudioParameters voiceEqId (int set, int band, HeadsetEqField field) noexcept
{
    return HeadsetAudioParameters (19u + 45u * (unsigned) set + 5u * (unsigned) band + (unsigned) field);
}

/** Id of a field of headphone-EQ band 0..9 of side 0 (left) or 1 (right). */
constexpr HeadsetAudioParameters headphoneEqId (int side, int band, HeadsetEqField field) noexcept
{
    return HeadsetAudioParameters (130u + 50u * (unsigned) side + 5u * (unsigned) band + (unsigned) field);
}

/** The meter and status record of the headset and dongle: 44 consecutive 32-bit slots, as the
    device's status block was last decoded. Levels marked linear are 10^(dB / 20). */
struct MeterRecord
{
    float micLevel = 0.0f;                        // slot 0, linear
    std::int32_t noiseSuppressionActive = 0;      // slot 1, the raw byte
    std::array<float, 4> dynamicsDb {};           // slots 2-5, dB: expander 2, 3; compressor 4, 5
    std::array<float, 4> levels {};               // slots 6-9, linear: compressor 6, voice EQ 7, 8; level 9
    std::array<float, 2> cableDb {};              // slots 10, 11, dB (headset on its cable only)
    float cableLevel = 0.0f;                      // slot 12, linear (headset on its cable only)
    std::array<float, 14> secondSpectrum {};      // slots 13-26, linear
    std::array<float, 14> firstSpectrum {};       // slots 27-40, linear
    float subwooferAmount = 0.0f;                 // slot 41
    std::int32_t batteryLevel = 0;                // slot 42, 0-127
    bool charging = false;                        // slot 43
    std::uint8_t reserved[3] {};

    /** Slot i read as a float, for pages that index the record (slots 1, 42 and 43 hold integers). */
    float slot (int index) const noexcept;
};
static_assert (sizeof (MeterRecord) == 176);

/** The meters of a headset-style device. */
class IHeadsetSpectrumAndMeterData
{
public:
    virtual ~IHeadsetSpectrumAndMeterData() = default;

    /** A copy of the meter record; no USB traffic. */
    virtual MeterRecord getMeterData() = 0;
};

/** How every headset page reads and writes a headset, on its cable or behind its dongle (and,
    through adapters, the headset-shaped parts of a Mic or Studio).

    Getters return the device's local copy; setters store, mark the value for the device's own
    thread and mirror it into the attached model, and return at once. Message thread. */
class HeadsetParameterInterface : public IHeadsetSpectrumAndMeterData
{
public:
    /** The one listener of device-side changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Values changed on the device were copied into the model. */
        virtual void updateFromVolatile() = 0;
        virtual void togglePLD() {}
        virtual void setPLDVolumeDelta (float) {}
    };

    /** The one listener of the subwoofer amount the headset reports (the dongle calls it). */
    class SubWooferChangeListener
    {
    public:
        virtual ~SubWooferChangeListener() = default;
        virtual void subWooferAmountChangedFromDevice (float const& amount) = 0;
    };

    ~HeadsetParameterInterface() override = default;

    virtual HeadphoneEQHost getHeadphoneEQHost() const { return HeadphoneEQHost::Headset; }

    virtual float getParameterF (HeadsetAudioParameters id) = 0;
    virtual unsigned getParameterU (HeadsetAudioParameters id) = 0;
    virtual int getParameterI (HeadsetAudioParameters id) = 0;
    virtual void setParameterF (HeadsetAudioParameters id, float value) = 0;
    virtual void setParameterU (HeadsetAudioParameters id, unsigned value) = 0;
    virtual void setParameterI (HeadsetAudioParameters id, int value) = 0;

    /** Hearing test: silences the microphone monitor, and restores it. */
    virtual void muteMicForHearingTest (bool) {}
    virtual void pinHeadphoneLevelForHearingTest (bool) {}
    virtual void setHearingTestHpLevelDb (float) {}

    // Hearing settings kept with the device's profile.
    virtual juce::String getPersistedHearingProfile() const { return {}; }
    virtual void setPersistedHearingProfile (juce::String const&) {}
    virtual float getPersistedHearingZone1() const { return 0.0f; }
    virtual float getPersistedHearingZone2() const { return 0.0f; }
    virtual void setPersistedHearingZones (float, float) {}
    virtual int getPersistedHpEqLink() const { return -1; }
    virtual void setPersistedHpEqLink (int) {}
    virtual juce::String getPersistedHearingPersonalizationSlots() const { return {}; }
    virtual void setPersistedHearingPersonalizationSlots (juce::String const&) {}

    /** The dongle's bulk read of every parameter; the headset on its cable does nothing. Returns
        at once: the dongle reads on its own thread and reports what changed as the device's own
        changes (model, then Listener::updateFromVolatile, on the message thread). */
    virtual void getAllParametersFromDevice() = 0;

    /** The dongle's bulk write of the attached model; the headset on its cable does nothing. */
    virtual void setAllParametersOnDeviceFromProfile() = 0;

    virtual bool isDongleDevice() { return false; }
    virtual juce::String getHeadsetSNForDongleDevice() { return {}; }
    virtual juce::String getDongleSNForDongleDevice() { return {}; }

    virtual void performCommand (HeadsetCommands command) = 0;

    /** Attaches the model the setters mirror into (null detaches it). */
    virtual void setMicTreeData (std::shared_ptr<MicTreeData> model) = 0;

    virtual juce::String getFirmwareString() = 0;

    /** Replaces the one listener; removeListener clears it. */
    virtual void addListener (Listener* listener) = 0;
    virtual void removeListener() = 0;
    virtual void addSubwooferChangeListener (SubWooferChangeListener* listener) = 0;
    virtual void removeSubwooferChangeListener() = 0;
};

/** The system parameters of a headset. */
class HeadsetSystemParameterInterface
{
public:
    virtual ~HeadsetSystemParameterInterface() = default;
    virtual unsigned getParameterU (HeadsetSystemParameters id) = 0;
    virtual void setParameterU (HeadsetSystemParameters id, unsigned value) = 0;
};
