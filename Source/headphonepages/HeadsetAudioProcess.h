#pragma once

#include "common/DriverProfileChanges.h"
#include "common/SpectrumCaptures.h"
#include "headset/HeadsetParameterInterface.h"
#include "micpages/AudioCallback.h"
#include "micpages/IEQFftSource.h"

#include <JuceHeader.h>
#include <map>
#include <memory>

/** The headset page's live microphone spectrum: captures the system's input device of the bound
    headset ("OLVEX Headset", or "OLVEX Headset Wireless" behind its dongle) for the voice EQ
    overlay. Keeps, per headset serial, a test-recording callback and an audio device manager,
    made fresh when another serial becomes active. Works through the container's device slot,
    read at each use. Message thread; the capture runs on the audio system's thread. */
class HeadsetAudioProcess : public IEQFftSource
{
public:
    static constexpr int fftSize = olvex::IMicSpectrumCapture::kFFTSize;
    static constexpr float defaultSampleRate = 96000.0f;

    explicit HeadsetAudioProcess (std::shared_ptr<HeadsetParameterInterface>& deviceSlot,
                                  IASIODeviceNameProvider* audioDeviceNames = nullptr);
    ~HeadsetAudioProcess() override;

    // IEQFftSource
    void getFFT (float* out) override;
    int getFFTSize() override { return fftSize; }
    int getMaxFFTSize() override { return fftSize; }
    float getSampleRate() override;
    bool isFFTSourceActive() override;
    /** Starts the capture on the bound headset's input; nothing without one. */
    void attachMicCapture() override;
    bool detachMicCapture() override;

    /** Makes the serial the active one; a serial other than the active one (or one without its
        objects) gets a fresh callback and device manager, the old ones closed. */
    void setActiveDeviceSN (const juce::String& serial);

    const juce::String& getActiveSerial() const noexcept { return activeSerial; }
    /** The serial's callback and manager, or null. */
    AudioCallback* getCallback (const juce::String& serial) const;
    juce::AudioDeviceManager* getDeviceManager (const juce::String& serial) const;
    IASIODeviceNameProvider* getAudioDeviceNames() const noexcept { return audioDeviceNames; }

private:
    std::shared_ptr<HeadsetParameterInterface>& device;
    IASIODeviceNameProvider* const audioDeviceNames;
    std::map<juce::String, std::shared_ptr<AudioCallback>> callbacks;
    std::map<juce::String, std::shared_ptr<juce::AudioDeviceManager>> deviceManagers;
    juce::String activeSerial;
    std::unique_ptr<olvex::IMicSpectrumCapture> capture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetAudioProcess)
};
