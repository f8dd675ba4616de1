#pragma once

#include "CFSupport.h"
#include "CaptureDevices.h"
#include "SpectrumAnalysis.h"
#include "common/SpectrumCaptures.h"

#include <CoreAudio/CATapDescription.h>
#include <CoreAudio/CoreAudio.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** What the system plays to a device's headphones, for the headphone EQ page: a process tap of
    the device's output read through a private aggregate, the left and right channels' newest 8192
    samples analysed every 10 ms on a thread of its own, with a level offset that follows the
    programme. attach, detach and the reads run on the message thread. Messages go to the unified
    log. */
class HeadphoneLoopbackCapture final : public juce::Thread, public olvex::IHeadphoneLoopbackCapture
{
public:
    static constexpr UInt32 kFrameCapacity = 512;

    /** One running loopback: the tap, its aggregate and the aggregate's IO procedure. */
    struct MacHalLoopbackState
    {
        AudioObjectID aggregate = kAudioObjectUnknown;
        AudioObjectID tap = kAudioObjectUnknown;
        AudioDeviceIOProcID ioProcID = nullptr;
        std::unique_ptr<CATapDescription> tapDescription;
        olvex::cf::Owned<CFStringRef> aggregateUID;
        AudioStreamBasicDescription format {};
        UInt32 frameCapacity = kFrameCapacity;
        std::vector<Float32> left, right;
        std::array<olvex::spectrum::Channel*, 2> sinks {}; // the ring writers, left and right
        std::atomic<bool> skip { true };
    };

    HeadphoneLoopbackCapture();
    ~HeadphoneLoopbackCapture() override;

    void attach (const juce::String& fragment) override;
    void detach() override;
    bool getChannelSpectrum (int channel, float* out) const override;
    float getSampleRate() const override { return tapSampleRate.load(); }

    /** The analysis: every 10 ms, the channels' new snapshots into spectra and the level offset. */
    void run() override;

    static OSStatus deviceIOProc (AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* input,
                                  const AudioTimeStamp* inputTime, AudioBufferList* output, const AudioTimeStamp* outputTime,
                                  void* state);
    /** Stops and destroys the IO procedure, the aggregate and the tap; a null state does nothing. */
    static void stopMacLoopback (MacHalLoopbackState* state);
    /** 0 does nothing. */
    static void destroyAggregateDeviceById (AudioObjectID aggregate);

private:
    friend struct HeadphoneLoopbackCaptureTestAccess;

    bool startLoopback (const std::string& deviceUID);
    void analysisPass();

    olvex::spectrum::Analyser analyser;
    std::array<olvex::spectrum::Channel, 2> channels;
    float levelHold = -15.0f, levelOffset = 0.0f; // the analysis thread's
    std::atomic<int> analysisPasses { 0 };

    // What the page reads, copied by the analysis thread after each pass that made a spectrum.
    mutable std::mutex publishedLock;
    std::array<std::vector<float>, 2> publishedSpectra;
    std::array<bool, 2> publishedReady {};
    float publishedOffset = 0.0f;

    std::atomic<float> tapSampleRate { 48000.0f };
    juce::String fragment;
    std::unique_ptr<MacHalLoopbackState> state;
    juce::WaitableEvent wake;
    olvex::capture::HalCalls hal;
};
