#pragma once

#include "common/DriverProfileChanges.h"
#include "common/IDuplexAudioUnit.h"
#include "common/IMicSerialNumberAndOSDeviceNameProvider.h"
#include "common/SpectrumCaptures.h"
#include "devices/MicParameterInterface.h"
#include "micpages/AudioCallback.h"
#include "micpages/IEQFftSource.h"

#include <map>
#include <memory>

/** The Mic's or Studio's spectrum source for the voice EQ page and the engine of its microphone
    test: one test recorder per serial, the active one routed through the device hub's duplex unit
    to the device's own audio device. Works through the container's device slot, read at each use.
    Message thread; the recorders run on the unit's IO thread. */
class AudioProcess : public IEQFftSource
{
public:
    static constexpr int fftSize = olvex::IMicSpectrumCapture::kFFTSize;
    static constexpr float fallbackSampleRate = 96000.0f;

    /** `osDeviceName` names the device's input as the system lists it ("OLVEX Mic"). */
    AudioProcess (std::shared_ptr<MicParameterInterface>& deviceSlot, std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> osNames,
                  IASIODeviceNameProvider* audioDeviceNames, const juce::String& osDeviceName, olvex::IDuplexAudioUnit& duplexUnit);
    ~AudioProcess() override;

    // IEQFftSource
    void getFFT (float* out) override;
    int getFFTSize() override { return fftSize; }
    int getMaxFFTSize() override { return fftSize; }
    float getSampleRate() override;
    bool isFFTSourceActive() override;
    void attachMicCapture() override;
    bool detachMicCapture() override;

    /** Makes the serial the active one. Unless `skipTestRoute` (a compliant Mic, which has no
        test), gives it a fresh recorder and routes that to the device's audio device. */
    void setActiveDeviceSN (const juce::String& serial, bool skipTestRoute);

    const juce::String& getActiveSerial() const noexcept { return activeSerial; }
    bool hasTestRoute() const noexcept { return testRoute; }
    /** The active serial's recorder, or null. */
    AudioCallback* getActiveCallback() const;
    /** The device in the slot now, or null. */
    MicParameterInterface* getDevice() const { return slot.get(); }

private:
    friend struct AudioProcessTestAccess;

    std::shared_ptr<MicParameterInterface>& slot;
    std::map<juce::String, std::shared_ptr<AudioCallback>> callbacks;
    juce::String activeSerial;
    bool testRoute = false;
    std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> osNameProvider;
    IASIODeviceNameProvider* const audioDeviceNames;
    const juce::String osDeviceName;
    olvex::IDuplexAudioUnit& unit;
    // The recorder the unit was last started with: it lives until a stop has taken the unit down,
    // also when its serial's entry was replaced meanwhile.
    std::shared_ptr<AudioCallback> routed;
    std::unique_ptr<olvex::IMicSpectrumCapture> capture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcess)
};
