#pragma once

#include <CoreAudio/CoreAudio.h>
#include <JuceHeader.h>

#include <atomic>

namespace olvex::hearing
{

/** A pointer the message thread hands to a real-time thread without a lock. The real-time side
    brackets each use with enter()/leave(); exchange() returns only once no use of the old pointer
    can still be running, waiting at most a bounded time (one IO cycle in practice). */
template <typename T>
class RealtimeSlot
{
public:
    /** Real-time side: the current pointer, in use until leave(). */
    T* enter() noexcept
    {
        users.fetch_add (1);
        return current.load();
    }
    void leave() noexcept { users.fetch_sub (1); }

    /** Message thread: puts next in place and returns what was there. */
    T* exchange (T* next) noexcept
    {
        auto* previous = current.exchange (next);
        const auto limit = juce::Time::getMillisecondCounter() + 2000;
        while (users.load() != 0 && juce::Time::getMillisecondCounter() < limit)
            juce::Thread::yield();
        jassert (users.load() == 0); // a real-time user that never left
        return previous;
    }

    T* get() const noexcept { return current.load(); }

private:
    std::atomic<T*> current { nullptr };
    std::atomic<int> users { 0 };
};

/** What an output device plays: called on the device's IO thread, never locking or allocating. */
class OutputCallback
{
public:
    virtual ~OutputCallback() = default;

    /** Message thread, before the callback starts being called. */
    virtual void outputAboutToStart (double sampleRate, int maximumFrames) = 0;
    /** IO thread: fill every channel for numFrames. */
    virtual void outputBlock (float* const* channels, int numChannels, int numFrames) = 0;
    /** Message thread, once the callback is no longer called. */
    virtual void outputStopped() = 0;
};

/** One output device of the audio HAL played from an IO proc of this process, named as the
    device lists name it ("Headphones (OLVEX Mic)"). Opening the device starts its IO proc, which
    plays silence until a callback is added; the callback is exchanged without a lock.
    One thread at a time: the message thread, or a worker opening it while the message thread
    leaves it alone (the setup wizard's); the IO proc runs on the device's thread. */
class OutputDeviceManager
{
public:
    OutputDeviceManager() = default;
    ~OutputDeviceManager();

    /** Opens the system's default output. Only output channels are used; an error text, empty on
        success. */
    juce::String initialise (int numInputChannelsNeeded, int numOutputChannelsNeeded);

    /** The output labels of the device lists, in the HAL's order. */
    juce::StringArray getOutputDeviceNames() const;

    /** Closes the open device and opens the one the lists name so, keeping the callback; an
        error text when it cannot (the previous device then plays on), empty on success. */
    juce::String setOutputDevice (const juce::String& displayName);

    bool isOpen() const noexcept { return device != kAudioObjectUnknown; }
    AudioObjectID getDeviceID() const noexcept { return device; }
    juce::String getCurrentDeviceName() const { return deviceName; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getOutputChannels() const noexcept { return channels; }

    /** One callback at a time: adding another replaces it. */
    void addAudioCallback (OutputCallback* callback);
    void removeAudioCallback (OutputCallback* callback);

    void closeAudioDevice();

    /** The most frames one call of the callback carries. */
    static constexpr int maximumFrames = 8192;

private:
    juce::String open (AudioObjectID id, const juce::String& name);
    void render (AudioBufferList* output) noexcept;
    static OSStatus ioProc (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
                            const AudioTimeStamp*, void* client);

    AudioObjectID device = kAudioObjectUnknown;
    AudioDeviceIOProcID procID = nullptr;
    juce::String deviceName;
    double sampleRate = 0.0;
    int channels = 0;
    juce::AudioBuffer<float> scratch; // deinterleaved, allocated when the device opens
    OutputCallback* attached = nullptr;
    RealtimeSlot<OutputCallback> slot;

    JUCE_DECLARE_NON_COPYABLE (OutputDeviceManager)
};

/** Plays an audio source on an output device: the source is exchanged without a lock. */
class SourcePlayer final : public OutputCallback
{
public:
    /** Message thread. A source taken away hears releaseResources(). */
    void setSource (juce::AudioSource* source);
    juce::AudioSource* getCurrentSource() const noexcept { return slot.get(); }

    void outputAboutToStart (double sampleRate, int maximumFrames) override;
    void outputBlock (float* const* channels, int numChannels, int numFrames) override;
    void outputStopped() override;

private:
    RealtimeSlot<juce::AudioSource> slot;
    double rate = 0.0;
    int blockSize = 0;
};

} // namespace olvex::hearing
