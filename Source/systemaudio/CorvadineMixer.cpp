/*
 * Translates knobs and mixes into input and output indices of the hub's Mix Screen mixer and
 * forwards volume, mute and meter calls to its proxy. A knob or mix without an index stops the
 * call before the proxy is reached. The mono meters are averages of the stereo ones, so they share
 * their scaling and their zero fallback. Apart from its hardware type, the object keeps no mixer
 * state of its own.
 */
#include "CorvadineMixer.h"

#include "MixerNames.h"
#include "MixerProxy.h"
#include "OlvexDeviceHub.h"

#include <cstdio>

using olvex::systemaudio::hardwareTypeName;
using olvex::systemaudio::mixName;

namespace
{
/** The proxy's stereo input and output, or false when the pair has no crosspoint. */
bool crosspointOf (olvexMixerKnobTypes knob, mixerRecordingDevice mix, int& input, int& output)
{
    input = MixerProxy::mixScreenInputForKnob (knob);
    output = MixerProxy::outputForRecordingDevice (mix);
    // Index 0 is valid; only a negative one marks a knob or mix without a counterpart. Both
    // references are written even when the result is false, so callers must check it before using
    // them.
    return input >= 0 && output >= 0;
}

std::pair<float, float> percent (float left, float right)
{
    // Levels of 0.25 and 0.5 become 25 and 50. Nothing is clamped, so a level above 1.0 comes out
    // above 100.
    return { left * 100.0f, right * 100.0f };
}

float mean (std::pair<float, float> stereo)
{
    // A plain average: 80 and 40 give 60, and a signal on one side only reads half of its level.
    return (stereo.first + stereo.second) / 2.0f;
}
} // namespace

CorvadineMixer::CorvadineMixer (const juce::String& name, HardwareType type, std::shared_ptr<ThesyconDllAndDeviceHandleManagement>)
    : hardwareType (type)
{
    std::printf ("CorvadineMixer CTOR (%p): %s, %i - %s\n", (void*) this, name.toRawUTF8(), (int) type, hardwareTypeName (type));
}

CorvadineMixer::~CorvadineMixer()
{
    std::printf ("CorvadineMixer DTOR (%p) : %i - %s\n", (void*) this, (int) hardwareType, hardwareTypeName (hardwareType));
}

MixerProxy& CorvadineMixer::mixScreenProxy()
{
    // The hub is asked on each call and no reference is stored, so the mixer follows whatever hub
    // and proxy are current.
    return OlvexDeviceHub::current().getMixScreenProxy();
}

void CorvadineMixer::setInputVolume (const olvexMixerKnobTypes& knob, const float& volume, mixerRecordingDevice mix, const volumeSources&)
{
    int input = 0, output = 0;
    if (crosspointOf (knob, mix, input, output))
        mixScreenProxy().setCrossoverVolume (input, output, volume);
}

void CorvadineMixer::setInputMute (const olvexMixerKnobTypes& knob, mixerRecordingDevice mix, const volumeSources&)
{
    int input = 0, output = 0;
    // The interface passes no on or off value, so only the crosspoint is handed over and the proxy
    // settles the resulting mute state.
    if (crosspointOf (knob, mix, input, output))
        mixScreenProxy().setCrossoverMute (input, output);
}

void CorvadineMixer::setOutputVolume (const float& volume, mixerRecordingDevice mix)
{
    // An output volume concerns the whole mix, so only the mix needs an index and no knob is
    // involved.
    if (const int output = MixerProxy::outputForRecordingDevice (mix); output >= 0)
        mixScreenProxy().setOutputVolume (output, volume);
}

void CorvadineMixer::setOutputMute (mixerRecordingDevice mix)
{
    std::printf ("CorvadineMixer::setOutputMute: %s\n", mixName (mix));
}

std::pair<float, float> CorvadineMixer::getStereoMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& knob)
{
    const int input = MixerProxy::mixScreenInputForKnob (knob);
    if (input < 0)
        return { 0.0f, 0.0f };
    float left = 0, right = 0;
    mixScreenProxy().getInputMeterStereo (input, left, right);
    return percent (left, right);
}

std::pair<float, float> CorvadineMixer::getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& mix)
{
    const int output = MixerProxy::outputForRecordingDevice (mix);
    if (output < 0)
        return { 0.0f, 0.0f };
    float left = 0, right = 0;
    mixScreenProxy().getOutputMeterStereo (output, left, right);
    return percent (left, right);
}

float CorvadineMixer::getMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& knob)
{
    return mean (getStereoMeterFromZeroToOneHundredForVirtualInputDevice (knob));
}

float CorvadineMixer::getMeterFromZeroToOneHundredForVirtualOutputDevice (const mixerRecordingDevice& mix)
{
    return mean (getStereoMeterFromZeroToOneHundredForVirtualOutputDevice (mix));
}

void CorvadineMixer::setAllNodeVolumesToZero()
{
    std::printf ("CorvadineMixer::setAllNodeVolumesToZero\n");
}
