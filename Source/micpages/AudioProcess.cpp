/*
 * Hands the voice page its microphone spectrum and sets up the microphone test. The spectrum calls
 * pass straight to the capture object, while setActiveDeviceSN builds a recorder for a serial and
 * starts the duplex unit with it. The unit receives a raw pointer to that recorder, so it must be
 * stopped before the recorder is released.
 */
#include "micpages/AudioProcess.h"

#include "micpages/MicProcessingParameters.h"

#include <os/log.h>

namespace
{
constexpr MicAudioParameters testPlayback { 5 };
}

AudioProcess::AudioProcess (std::shared_ptr<MicParameterInterface>& deviceSlot,
                            std::shared_ptr<IMicSerialNumberAndOSDeviceNameProvider> osNames, IASIODeviceNameProvider* names,
                            const juce::String& name, olvex::IDuplexAudioUnit& duplexUnit)
    : slot (deviceSlot),
      osNameProvider (std::move (osNames)),
      audioDeviceNames (names),
      osDeviceName (name),
      unit (duplexUnit),
      capture (olvex::ISpectrumCaptureFactory::get().createMicSpectrumCapture())
{
}

AudioProcess::~AudioProcess()
{
    // First of all, so that the IO thread has let go of the recorder before routed and the map
    // release it.
    unit.stop();
    capture.reset();
    routed.reset();
    callbacks.clear();
}

void AudioProcess::getFFT (float* out)
{
    capture->getFFT (out);
}

float AudioProcess::getSampleRate()
{
    const auto rate = capture->getSampleRate();
    // Covers a capture that reports no rate, so callers get a positive value.
    return rate > 0.0f ? rate : fallbackSampleRate;
}

bool AudioProcess::isFFTSourceActive()
{
    return capture->isAttached();
}

void AudioProcess::attachMicCapture()
{
    capture->attach (osDeviceName);
}

bool AudioProcess::detachMicCapture()
{
    // Read before detaching, so the caller learns whether a capture was running.
    const auto wasRunning = capture->isAttached();
    capture->detach();
    return wasRunning;
}

AudioCallback* AudioProcess::getActiveCallback() const
{
    // A lookup with find adds no entry for an unknown serial, which operator[] would.
    const auto it = callbacks.find (activeSerial);
    return it == callbacks.end() ? nullptr : it->second.get();
}

void AudioProcess::setActiveDeviceSN (const juce::String& serial, bool skipTestRoute)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (skipTestRoute)
    {
        activeSerial = serial;
        testRoute = false;
        return;
    }

    // The unit stops before the serial's old recorder is replaced, so that it no longer calls it.
    if (callbacks.count (serial) != 0)
        unit.stop();

    const auto uid = audioDeviceNames != nullptr ? audioDeviceNames->getASIODeviceNameForSN (serial) : juce::String();
    // Nothing converts between rates: the recorder counts at the rate the device runs at.
    const auto deviceRate = unit.getDeviceSampleRate (uid);
    auto fresh = std::make_shared<AudioCallback> (deviceRate > 0.0 ? deviceRate : AudioCallback::defaultSampleRate);
    callbacks[serial] = fresh;

    if (auto* device = slot.get())
        device->setParameterU (testPlayback, 0);

    // Stops the unit even when the serial is new, since it may still be running another serial's
    // recorder.
    unit.stop();
    if (unit.hasUnit())
    {
        // The unit is still up, so routed keeps the recorder it was started with.
        os_log (OS_LOG_DEFAULT, "unexpected AUHAL start");
    }
    else
    {
        // Owned here before the start, because the unit is given only the bare pointer.
        routed = fresh;
        unit.start (uid, AudioCallback::defaultSampleRate, &AudioCallback::macIOCallbackShim, fresh.get());
    }
    activeSerial = serial;
    testRoute = true;
}
