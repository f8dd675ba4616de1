/*
 * Plays sound on a single Core Audio output device through an IO proc. Opening a device sizes the
 * scratch buffer, creates the proc and starts it. The IO thread then runs render(), which takes
 * the callback from its slot, lets it fill the scratch channels and interleaves them into the
 * device's buffers. Changing device closes the old one, opens the new one and attaches the same
 * callback again. The source player is such a callback: it pulls blocks from an audio source kept
 * in a slot of its own.
 */
#include "hearing/HeadphoneOutput.h"

#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacAudioDeviceManager.h"

#include <algorithm>

namespace olvex::hearing
{
namespace
{
// The framework's AudioBuffer views up to 31 channels without allocating.
constexpr int maximumCallbackChannels = 31;

// A failed query and a missing default both come back as kAudioObjectUnknown, so the caller tests
// one value.
AudioObjectID defaultOutputDevice()
{
    const AudioObjectPropertyAddress address { kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                               kAudioObjectPropertyElementMain };
    AudioObjectID id = kAudioObjectUnknown;
    UInt32 size = sizeof (id);
    if (AudioObjectGetPropertyData (kAudioObjectSystemObject, &address, 0, nullptr, &size, &id) != kAudioHardwareNoError)
        return kAudioObjectUnknown;
    return id;
}

// 0.0 stands for a rate that cannot be read; addAudioCallback() then announces 48000 instead.
double nominalRate (AudioObjectID id)
{
    const AudioObjectPropertyAddress address { kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal,
                                               kAudioObjectPropertyElementMain };
    Float64 rate = 0.0;
    UInt32 size = sizeof (rate);
    if (AudioObjectGetPropertyData (id, &address, 0, nullptr, &size, &rate) != kAudioHardwareNoError)
        return 0.0;
    return rate;
}

/** How the device lists label a device's output: its playback label, else its own name. */
juce::String outputLabel (AudioObjectID id)
{
    const auto uid = getAudioObjectStringProperty (id, kAudioDevicePropertyDeviceUID);
    if (auto label = MacAudioDeviceManager::getInstance().getDisplayNameUIDMap().lastDisplayNameFromDeviceUID (uid))
        return juce::String::fromUTF8 (label->c_str());
    return juce::String::fromUTF8 (getAudioObjectStringProperty (id, kAudioObjectPropertyName).c_str());
}
} // namespace

OutputDeviceManager::~OutputDeviceManager()
{
    // Closing also detaches the callback, which hears outputStopped(), so a callback still
    // attached has to outlive this manager.
    closeAudioDevice();
}

juce::String OutputDeviceManager::initialise (int, int numOutputChannelsNeeded)
{
    if (numOutputChannelsNeeded <= 0)
        return "No output channels asked for";
    // A device already open is kept and counts as success, even if the system's default has
    // changed since.
    if (isOpen())
        return {};
    const auto id = defaultOutputDevice();
    if (id == kAudioObjectUnknown)
        return "No default output device";
    // Name the device as the lists do, entering its labels first.
    getOutputDeviceNames();
    return open (id, outputLabel (id));
}

juce::StringArray OutputDeviceManager::getOutputDeviceNames() const
{
    std::vector<juce::String> inputs, outputs;
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, false);
    juce::StringArray names;
    for (const auto& name : outputs)
        names.add (name);
    return names;
}

juce::String OutputDeviceManager::setOutputDevice (const juce::String& displayName)
{
    const auto id = deviceFromName (displayName);
    if (id == kAudioObjectUnknown)
        return "No output device named " + displayName;
    // The ids are compared before anything is closed, so choosing the device already open causes
    // no break in the sound.
    if (id == device)
        return {};
    // closeAudioDevice() clears the callback, the id and the name, so all that is needed to go
    // back is copied first.
    auto* callback = attached;
    const auto previous = device;
    const auto previousName = deviceName;
    closeAudioDevice();
    auto error = open (id, displayName);
    // A device that cannot be opened leaves the previous one playing.
    if (error.isNotEmpty() && previous != kAudioObjectUnknown)
        open (previous, previousName);
    // The callback hears outputAboutToStart() again here, with the rate of whichever device
    // opened. When neither did, it stays detached.
    if (callback != nullptr && isOpen())
        addAudioCallback (callback);
    return error;
}

juce::String OutputDeviceManager::open (AudioObjectID id, const juce::String& name)
{
    OwnedAudioBufferList configuration;
    if (getAudioDeviceStreamConfiguration (id, kAudioObjectPropertyScopeOutput, configuration) != kAudioHardwareNoError)
        return "The output's channels cannot be read";
    const int outputChannels = (int) channelCountOf (*configuration);
    if (outputChannels <= 0)
        return name + " has no outputs";

    // Sized before the proc exists, because render() runs on the IO thread and must not allocate.
    scratch.setSize (outputChannels, maximumFrames);
    AudioDeviceIOProcID proc = nullptr;
    if (AudioDeviceCreateIOProcID (id, &OutputDeviceManager::ioProc, this, &proc) != kAudioHardwareNoError)
        return "The output " + name + " cannot be opened";
    // The fields are set before the start, so that closeAudioDevice() finds the proc to destroy
    // when the start fails.
    device = id;
    procID = proc;
    deviceName = name;
    channels = outputChannels;
    sampleRate = nominalRate (id);
    if (AudioDeviceStart (id, proc) != kAudioHardwareNoError)
    {
        closeAudioDevice();
        return "The output " + name + " cannot be started";
    }
    return {};
}

void OutputDeviceManager::closeAudioDevice()
{
    // The callback goes first, while the proc still runs and plays silence in its place.
    if (attached != nullptr)
        removeAudioCallback (attached);
    if (! isOpen())
        return;
    // Stop returns once no IO thread runs the proc any more.
    AudioDeviceStop (device, procID);
    AudioDeviceDestroyIOProcID (device, procID);
    device = kAudioObjectUnknown;
    procID = nullptr;
    deviceName.clear();
    sampleRate = 0.0;
    channels = 0;
}

void OutputDeviceManager::addAudioCallback (OutputCallback* callback)
{
    if (callback == attached)
        return;
    if (attached != nullptr)
        removeAudioCallback (attached);
    if (callback == nullptr)
        return;
    // Prepared before the slot shows it to the IO thread, which may call it straight after the
    // exchange.
    callback->outputAboutToStart (sampleRate > 0.0 ? sampleRate : 48000.0, maximumFrames);
    attached = callback;
    slot.exchange (callback);
}

void OutputDeviceManager::removeAudioCallback (OutputCallback* callback)
{
    if (callback == nullptr || callback != attached)
        return;
    // The exchange waits for the IO thread to leave the old pointer; only then may outputStopped()
    // let go of what the callback plays from.
    slot.exchange (nullptr);
    attached = nullptr;
    callback->outputStopped();
}

OSStatus OutputDeviceManager::ioProc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                                      AudioBufferList* output, const AudioTimeStamp*, void* client)
{
    if (output != nullptr)
        static_cast<OutputDeviceManager*> (client)->render (output);
    return kAudioHardwareNoError;
}

void OutputDeviceManager::render (AudioBufferList* output) noexcept
{
    // A device may offer one interleaved buffer or several, so channels are summed over the
    // buffers and the longest sets the frames. A stereo buffer of 4096 bytes holds 4096 / (4 * 2)
    // = 512 frames.
    int total = 0;
    int frames = 0;
    for (UInt32 b = 0; b < output->mNumberBuffers; ++b)
    {
        const auto& buffer = output->mBuffers[b];
        total += (int) buffer.mNumberChannels;
        if (buffer.mNumberChannels > 0 && buffer.mData != nullptr)
            frames = std::max (frames, (int) (buffer.mDataByteSize / (sizeof (float) * buffer.mNumberChannels)));
    }
    const int rendered = std::min ({ total, scratch.getNumChannels(), maximumCallbackChannels });

    // Entered once for the whole cycle, so every block of it comes from the same callback. enter()
    // counts a user even for a null pointer, hence leave() runs in either case.
    auto* callback = slot.enter();
    for (int done = 0; done < frames;)
    {
        // A cycle larger than the scratch buffer is played in pieces: 10000 frames go out as 8192
        // and then 1808.
        const int n = std::min (frames - done, maximumFrames);
        scratch.clear (0, n);
        if (callback != nullptr)
            callback->outputBlock (scratch.getArrayOfWritePointers(), rendered, n);

        int channel = 0;
        for (UInt32 b = 0; b < output->mNumberBuffers; ++b)
        {
            auto& buffer = output->mBuffers[b];
            const int width = (int) buffer.mNumberChannels;
            auto* data = static_cast<float*> (buffer.mData);
            if (data == nullptr || width == 0)
            {
                // A buffer without data still takes up its channel numbers, so the buffers after
                // it keep theirs.
                channel += width;
                continue;
            }
            const int available = (int) (buffer.mDataByteSize / (sizeof (float) * (UInt32) width));
            for (int c = 0; c < width; ++c, ++channel)
            {
                const float* source = channel < rendered ? scratch.getReadPointer (channel) : nullptr;
                // Channel 1 of frame 3 in a stereo buffer lands at 3 * 2 + 1 = 7. Channels beyond
                // the rendered ones get zeros, and a buffer shorter than the longest is not
                // overrun.
                for (int i = 0; i < n && done + i < available; ++i)
                    data[(done + i) * width + c] = source != nullptr ? source[i] : 0.0f;
            }
        }
        done += n;
    }
    slot.leave();
}

void SourcePlayer::setSource (juce::AudioSource* source)
{
    if (source == slot.get())
        return;
    // A rate of 0 means no output is running; outputAboutToStart() prepares the source later.
    if (source != nullptr && rate > 0.0)
        source->prepareToPlay (blockSize, rate);
    if (auto* previous = slot.exchange (source))
        previous->releaseResources();
}

void SourcePlayer::outputAboutToStart (double sampleRate, int maximumFrames)
{
    rate = sampleRate;
    blockSize = maximumFrames;
    if (auto* source = slot.get())
        source->prepareToPlay (blockSize, rate);
}

void SourcePlayer::outputBlock (float* const* channels, int numChannels, int numFrames)
{
    auto* source = slot.enter();
    if (source != nullptr && numChannels > 0)
    {
        juce::AudioBuffer<float> view (channels, numChannels, numFrames);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&view, 0, numFrames));
    }
    slot.leave();
}

void SourcePlayer::outputStopped()
{
    // The source stays in the slot, released, and is prepared again at the next start.
    rate = 0.0;
    if (auto* source = slot.get())
        source->releaseResources();
}

} // namespace olvex::hearing
