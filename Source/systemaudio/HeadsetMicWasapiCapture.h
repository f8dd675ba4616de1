#pragma once

#include "CaptureDevices.h"
#include "SpectrumAnalysis.h"
#include "common/SpectrumCaptures.h"

#include <CoreAudio/CoreAudio.h>

#include <atomic>
#include <memory>
#include <vector>

/** The live spectrum of a Mic's, Studio's or headset's microphone for the voice EQ pages: the
    device's input through an IO procedure, mixed to mono, its newest 8192 samples analysed on
    request. attach, detach, getFFT and the accessors run on the message thread; the IO procedure
    only writes the ring and hands snapshots over. Messages go to the unified log. */
class HeadsetMicWasapiCapture final : public juce::Thread, public olvex::IMicSpectrumCapture
{
public:
    /** One running capture of one device. */
    struct MacHalCaptureState
    {
        AudioObjectID device = kAudioObjectUnknown;
        AudioDeviceIOProcID ioProcID = nullptr;
        AudioStreamBasicDescription format {};
        UInt32 bufferFrameSize = 512;
        std::vector<Float32> scratch;             // the mono mix of one IO cycle
        olvex::spectrum::Channel* sink = nullptr; // the ring writer
        std::atomic<bool> skip { true };
    };

    HeadsetMicWasapiCapture();
    ~HeadsetMicWasapiCapture() override;

    void attach (const juce::String& fragment) override;
    void detach() override;
    bool isAttached() const override { return attached.load(); }
    float getSampleRate() const override { return sampleRate.load(); }
    void getFFT (float* out) override;

    /** The work happens on the device's IO thread. */
    void run() override {}

    static OSStatus deviceIOProc (AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* input,
                                  const AudioTimeStamp* inputTime, AudioBufferList* output, const AudioTimeStamp* outputTime,
                                  void* state);
    static OSStatus deviceIsAliveListener (AudioObjectID object, UInt32 count, const AudioObjectPropertyAddress* addresses, void* state);
    /** Stops and destroys the IO procedure, then releases what it used; a null state does nothing. */
    static void stopMacCapture (MacHalCaptureState* state);

private:
    friend struct HeadsetMicWasapiCaptureTestAccess;

    bool startCapture (AudioObjectID device);

    olvex::spectrum::Analyser analyser;
    olvex::spectrum::Channel channel;
    float silenceOffset = 0.0f;
    std::atomic<bool> attached { false };
    std::atomic<float> sampleRate { 48000.0f };
    juce::String fragment;
    std::unique_ptr<MacHalCaptureState> state;
    olvex::capture::HalCalls hal;
};
