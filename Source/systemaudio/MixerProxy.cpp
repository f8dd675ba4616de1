/*
 * Stores a mix as crosspoint volumes, mutes and output volumes, and mirrors it to the matrix mixer
 * of the attached relay. A setter takes the lock, checks the range, stores the value and then, if
 * there is a relay, writes it to the audio unit; setMixer replays the stored values into a new
 * relay. A failed write is logged and the stored value stays. gainOf, setCrosspoint and
 * applyOutputVolume neither lock nor test the relay for null, so their callers must do both.
 */
#include "MixerProxy.h"

#include <os/log.h>

#include <algorithm>

// The clamp keeps later loops and range checks inside the fixed arrays: a request for 20 rows
// gives 12, and a negative count gives 0, a mixer that ignores every crosspoint.
MixerProxy::MixerProxy (int rowCount, int columnCount)
    : rows (std::clamp (rowCount, 0, kMaxRows)), columns (std::clamp (columnCount, 0, kMaxColumns))
{
    std::fill (std::begin (outputVolumes), std::begin (outputVolumes) + columns, 1.0f);
}

float MixerProxy::gainOf (float volume) const
{
    // Without the fourth-power transform the volume is used as the gain. With it, 0.5 becomes 0.25
    // and then 0.0625, while 0 and 1 stay as they are.
    if (relay->getTransform() != MacMixerRelay::CrossoverVolumeTransform::fourthPower)
        return volume;
    const float squared = volume * volume;
    return squared * squared;
}

// A stereo pair n covers matrix channels 2n and 2n + 1, and left is joined only to left, right to
// right. Input 1 and output 2 thus write elements (2, 4) and (3, 5). If the left write fails, the
// right one is not tried.
OSStatus MixerProxy::setCrosspoint (int input, int output, float gain)
{
    auto* unit = relay->getMixerUnit();
    if (auto status = AudioUnitSetParameter (unit, kMatrixMixerParam_Volume, kAudioUnitScope_Global,
                                             crosspointElement (2 * input, 2 * output), gain, 0);
        status != noErr)
        return status;
    return AudioUnitSetParameter (unit, kMatrixMixerParam_Volume, kAudioUnitScope_Global,
                                  crosspointElement (2 * input + 1, 2 * output + 1), gain, 0);
}

// Output volumes go to the unit as stored; the curve of gainOf applies to crosspoints only.
OSStatus MixerProxy::applyOutputVolume (int output)
{
    auto* unit = relay->getMixerUnit();
    if (auto status = AudioUnitSetParameter (unit, kMatrixMixerParam_Volume, kAudioUnitScope_Output, (AudioUnitElement) (2 * output),
                                             outputVolumes[output], 0);
        status != noErr)
        return status;
    return AudioUnitSetParameter (unit, kMatrixMixerParam_Volume, kAudioUnitScope_Output, (AudioUnitElement) (2 * output + 1),
                                  outputVolumes[output], 0);
}

void MixerProxy::setMixer (MacMixerRelay* newRelay)
{
    std::lock_guard<std::mutex> guard (lock);
    // The pointer is not owned. Since its use is under the lock, a return from setMixer (nullptr)
    // means no setter or meter read here still works on the old relay, which may then be
    // destroyed.
    relay = newRelay;
    if (relay == nullptr)
        return;
    for (int i = 0; i < rows; ++i)
        for (int o = 0; o < columns; ++o)
        {
            if (auto status = setCrosspoint (i, o, gainOf (crossoverVolumes[i][o])); status != noErr)
                os_log (OS_LOG_DEFAULT, "error syncing crossover volume: %x, %i, %i", (unsigned) status, i, o);
            // The mute is written after the volume, so a muted crosspoint ends at gain 0. An error
            // on one crosspoint is logged and the others are still synced.
            if (crossoverMutes[i][o])
                if (auto status = setCrosspoint (i, o, 0.0f); status != noErr)
                    os_log (OS_LOG_DEFAULT, "error syncing crossover mute: %x, %i, %i", (unsigned) status, i, o);
        }
    for (int o = 0; o < columns; ++o)
        if (auto status = applyOutputVolume (o); status != noErr)
            os_log (OS_LOG_DEFAULT, "error syncing output volume: %x, %i", (unsigned) status, o);
}

// The blank after "setting" in the three setter messages is a no-break space, as the log has always
// carried it.
void MixerProxy::setCrossoverVolume (int input, int output, float volume)
{
    std::lock_guard<std::mutex> guard (lock);
    if (! contains (input, output))
        return;
    crossoverVolumes[input][output] = volume;
    // Setting a volume is the only way to lift a mute.
    crossoverMutes[input][output] = false;
    if (relay != nullptr)
        if (auto status = setCrosspoint (input, output, gainOf (volume)); status != noErr)
            os_log (OS_LOG_DEFAULT, "error setting\u00A0crossover volume: %x", (unsigned) status);
}

void MixerProxy::setCrossoverMute (int input, int output)
{
    std::lock_guard<std::mutex> guard (lock);
    if (! contains (input, output))
        return;
    crossoverMutes[input][output] = true;
    if (relay != nullptr)
        if (auto status = setCrosspoint (input, output, 0.0f); status != noErr)
            os_log (OS_LOG_DEFAULT, "error setting\u00A0crossover mute: %x", (unsigned) status);
}

void MixerProxy::setOutputVolume (int output, float volume)
{
    std::lock_guard<std::mutex> guard (lock);
    if (output < 0 || output >= columns)
        return;
    outputVolumes[output] = volume;
    if (relay != nullptr)
        if (auto status = applyOutputVolume (output); status != noErr)
            os_log (OS_LOG_DEFAULT, "error setting\u00A0output volume: %x", (unsigned) status);
}

namespace
{
/** Both channels of a stereo pair, or neither. */
OSStatus readPair (AudioUnit unit, AudioUnitParameterID meter, AudioUnitScope scope, int pair, float& left, float& right)
{
    // Reads into locals first, so a failure on the second channel leaves the caller's values
    // untouched.
    AudioUnitParameterValue l = 0, r = 0;
    if (auto status = AudioUnitGetParameter (unit, meter, scope, (AudioUnitElement) (2 * pair), &l); status != noErr)
        return status;
    if (auto status = AudioUnitGetParameter (unit, meter, scope, (AudioUnitElement) (2 * pair + 1), &r); status != noErr)
        return status;
    left = l;
    right = r;
    return noErr;
}
} // namespace

void MixerProxy::readMeter (AudioUnitParameterID meter, AudioUnitScope scope, int pair, float& left, float& right, const char* message)
{
    std::lock_guard<std::mutex> guard (lock);
    // Zeroed before the read: as readPair writes nothing on failure, an error reports 0 on both
    // channels, not an old level.
    left = right = 0.0f;
    if (relay != nullptr)
        if (auto status = readPair (relay->getMixerUnit(), meter, scope, pair, left, right); status != noErr)
            os_log (OS_LOG_DEFAULT, message, (unsigned) status);
}

void MixerProxy::getInputMeterStereo (int input, float& left, float& right)
{
    readMeter (kMatrixMixerParam_PreAveragePowerLinear, kAudioUnitScope_Input, input, left, right, "error getting input meter: %x");
}

void MixerProxy::getOutputMeterStereo (int output, float& left, float& right)
{
    readMeter (kMatrixMixerParam_PostAveragePowerLinear, kAudioUnitScope_Output, output, left, right, "error getting output meter: %x");
}

int MixerProxy::mixScreenInputForKnob (olvexMixerKnobTypes knob)
{
    switch (knob)
    {
        case olvexMixerKnobTypes::Mic: return 0;
        case olvexMixerKnobTypes::Chat: return 1;
        case olvexMixerKnobTypes::Music: return 2;
        case olvexMixerKnobTypes::Game: return 3;
        case olvexMixerKnobTypes::Browser: return 4;
        case olvexMixerKnobTypes::System: return 5;
        // Knobs that share an input also share its one stored volume and mute per output.
        case olvexMixerKnobTypes::Aux1:
        case olvexMixerKnobTypes::Hardware: return 6;
        case olvexMixerKnobTypes::Aux2:
        case olvexMixerKnobTypes::Hardware2: return 7;
        case olvexMixerKnobTypes::LinkIn1: return 8;
        case olvexMixerKnobTypes::LinkIn2: return 9;
        case olvexMixerKnobTypes::LinkIn3: return 10;
        case olvexMixerKnobTypes::LinkIn4: return 11;
        default: return -1;
    }
}

int MixerProxy::mixInputForKnob (olvexMixerKnobTypes knob)
{
    // Relies on the numeric order of the knob enumerators from Chat to System: a knob of value 3
    // gives input 0 and one of value 7 gives input 4.
    const auto value = (int) knob;
    return value >= (int) olvexMixerKnobTypes::Chat && value <= (int) olvexMixerKnobTypes::System ? value - 3 : -1;
}

int MixerProxy::outputForRecordingDevice (mixerRecordingDevice output)
{
    // Values 1 to 6 become columns 0 to 5; 0 or 7 gives -1, which the setters ignore as out of
    // range.
    const auto value = (int) output;
    return value >= 1 && value <= kMaxColumns ? value - 1 : -1;
}
