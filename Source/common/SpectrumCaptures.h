#pragma once

#include "common/SeamDefaults.h"

#include <JuceHeader.h>

#include <memory>

namespace olvex
{

/** The live spectrum of a device's microphone (HeadsetMicWasapiCapture), as the voice EQ pages'
    spectrum sources hold it. Message thread. The defaults are a capture that never finds a device. */
class IMicSpectrumCapture
{
public:
    /** Values in a spectrum; bin k lies at k * getSampleRate() / kFFTSize Hz. */
    static constexpr int kFFTSize = 8192;

    virtual ~IMicSpectrumCapture() = default;

    /** Starts capturing the input of the device kind named by fragment ("OLVEX Mic", "OLVEX Studio",
        "OLVEX Headset", "OLVEX Headset Wireless"); unchanged while attached to the same fragment. */
    virtual void attach (const juce::String& fragment) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (fragment); }
    /** Stops capturing; the last spectrum stays readable. */
    virtual void detach() { OLVEX_SEAM_DEFAULT(); }
    virtual bool isAttached() const { OLVEX_SEAM_DEFAULT(); return false; }
    /** The captured device's rate; owners use their own when it is not above 0. */
    virtual float getSampleRate() const { OLVEX_SEAM_DEFAULT(); return 0.0f; }
    /** The newest spectrum in dB (-140..12) into out (kFFTSize floats), analysing the newest samples
        first when there are new ones; writes nothing when out is null or no spectrum was ever made. */
    virtual void getFFT (float* out) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (out); }
};

/** The spectra of what the system plays to a device's headphones (HeadphoneLoopbackCapture), as
    the headphone EQ page holds it. Message thread. The defaults are a capture that never starts. */
class IHeadphoneLoopbackCapture
{
public:
    static constexpr int kFFTSize = 8192;

    virtual ~IHeadphoneLoopbackCapture() = default;

    /** Starts listening to the output of the device kind named by fragment (the fragments of
        IMicSpectrumCapture::attach); unchanged while running for the same fragment. */
    virtual void attach (const juce::String& fragment) { OLVEX_SEAM_DEFAULT(); juce::ignoreUnused (fragment); }
    /** Stops listening; the last spectra stay readable. */
    virtual void detach() { OLVEX_SEAM_DEFAULT(); }
    /** Channel 0 (left) or 1 (right) in dB (-140..12), shifted by the level offset, into out
        (kFFTSize floats). Writes nothing and answers false while that channel has no spectrum. */
    virtual bool getChannelSpectrum (int channel, float* out) const
    {
        OLVEX_SEAM_DEFAULT();
        juce::ignoreUnused (channel, out);
        return false;
    }
    /** The tap's rate; the page draws nothing while it is not above 0. */
    virtual float getSampleRate() const { OLVEX_SEAM_DEFAULT(); return 0.0f; }
};

/** Makes the captures, which the system audio below the pages' owners builds: the program
    installs the real factory before the application starts. */
class ISpectrumCaptureFactory
{
public:
    virtual ~ISpectrumCaptureFactory() = default;

    virtual std::unique_ptr<IMicSpectrumCapture> createMicSpectrumCapture()
    {
        OLVEX_SEAM_DEFAULT();
        return std::make_unique<IMicSpectrumCapture>();
    }
    virtual std::unique_ptr<IHeadphoneLoopbackCapture> createHeadphoneLoopbackCapture()
    {
        OLVEX_SEAM_DEFAULT();
        return std::make_unique<IHeadphoneLoopbackCapture>();
    }

    /** The installed factory; one making captures that do nothing when none is. */
    static ISpectrumCaptureFactory& get();

    /** Installs a factory that outlives every capture owner; null restores the silent one. */
    static void install (ISpectrumCaptureFactory* factory);
};

} // namespace olvex
