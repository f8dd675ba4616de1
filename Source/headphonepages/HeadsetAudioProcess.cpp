/*
 * Runs one microphone spectrum capture and keeps two maps keyed by serial, one of callbacks and
 * one of device managers. setActiveDeviceSN() fills both maps together, and the two getters only
 * look up, so they give null for a serial that was never active. The capture picks its input from
 * the headset in the slot at the moment of attachMicCapture().
 */
#include "headphonepages/HeadsetAudioProcess.h"

HeadsetAudioProcess::HeadsetAudioProcess (std::shared_ptr<HeadsetParameterInterface>& slot, IASIODeviceNameProvider* names)
    : device (slot), audioDeviceNames (names), capture (olvex::ISpectrumCaptureFactory::get().createMicSpectrumCapture())
{
}

HeadsetAudioProcess::~HeadsetAudioProcess()
{
    // Takes each callback off its manager before the maps go, so no manager is left holding a
    // pointer to a freed callback.
    for (auto& [serial, callback] : callbacks)
        if (const auto it = deviceManagers.find (serial); it != deviceManagers.end() && it->second != nullptr)
        {
            it->second->removeAudioCallback (callback.get());
            it->second->closeAudioDevice();
        }
    capture.reset();
}

void HeadsetAudioProcess::getFFT (float* out) { capture->getFFT (out); }

float HeadsetAudioProcess::getSampleRate()
{
    const auto rate = capture->getSampleRate();
    return rate > 0.0f ? rate : defaultSampleRate;
}

bool HeadsetAudioProcess::isFFTSourceActive() { return capture->isAttached(); }

void HeadsetAudioProcess::attachMicCapture()
{
    if (device == nullptr)
        return;
    capture->attach (device->isDongleDevice() ? "OLVEX Headset Wireless" : "OLVEX Headset");
}

bool HeadsetAudioProcess::detachMicCapture()
{
    const auto wasActive = capture->isAttached();
    capture->detach();
    return wasActive;
}

void HeadsetAudioProcess::setActiveDeviceSN (const juce::String& serial)
{
    const auto existing = callbacks.find (serial);
    if (serial == activeSerial && existing != callbacks.end())
        return;
    // Reached with old objects when a serial comes back, as in A, B, A. The manager holds the
    // callback by raw pointer, so it is removed before the map entry is replaced. B keeps its own
    // entries.
    if (existing != callbacks.end())
        if (auto& manager = deviceManagers[serial])
        {
            manager->removeAudioCallback (existing->second.get());
            manager->closeAudioDevice();
        }
    callbacks[serial] = std::make_shared<AudioCallback> (AudioCallback::defaultSampleRate);
    deviceManagers[serial] = std::make_shared<juce::AudioDeviceManager>();
    activeSerial = serial;
}

AudioCallback* HeadsetAudioProcess::getCallback (const juce::String& serial) const
{
    const auto it = callbacks.find (serial);
    return it != callbacks.end() ? it->second.get() : nullptr;
}

juce::AudioDeviceManager* HeadsetAudioProcess::getDeviceManager (const juce::String& serial) const
{
    const auto it = deviceManagers.find (serial);
    return it != deviceManagers.end() ? it->second.get() : nullptr;
}
