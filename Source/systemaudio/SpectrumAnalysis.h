#pragma once

// The analysis both spectrum captures share: a channel's ring of its newest samples, handed to the
// analysis in snapshots, and the transform of a snapshot into a spectrum in dB.

#include <JuceHeader.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <complex>
#include <vector>

namespace olvex::spectrum
{

constexpr int kFFTOrder = 13;
constexpr int kFFTSize = 1 << kFFTOrder;
/** A fresh snapshot is offered every this many samples (and on the ring's wrap). */
constexpr int kSnapshotInterval = 1024;
constexpr float kFloorDb = -140.0f, kCeilingDb = 12.0f;
/** 20 log10 of a magnitude is limited below to this before the reference comes off. */
constexpr float kMagnitudeFloorDb = -100.0f;
constexpr float kReferenceDb = 78.2678f;

/** The Hann window of kFFTSize points normalised to a sum of kFFTSize, and the magnitudes of the
    real transform of kFFTSize points in dB. */
class Analyser
{
public:
    Analyser();

    /** Windows the first kFFTSize values of snapshot (2 x kFFTSize floats, the transform's working
        buffer), transforms them and writes kFFTSize values in dB into spectrum. */
    void toDecibels (float* snapshot, float* spectrum);

    /** The dB value of a magnitude given as its square: 20 log10 of the magnitude limited below to
        kMagnitudeFloorDb, less kReferenceDb, limited to kFloorDb .. kCeilingDb. */
    static float decibelsOfPower (float power) noexcept;

private:
    juce::dsp::WindowingFunction<float> window;
    juce::dsp::FFT halfFFT;
    std::vector<juce::dsp::Complex<float>> packed;
    std::vector<juce::dsp::Complex<float>> twiddles;
};

/** One channel: written sample by sample on an IO thread, analysed elsewhere. The snapshot belongs
    to the writer while its ready flag is clear and to the analysis while it is set. */
class Channel
{
public:
    Channel();

    /** IO thread: no lock, no allocation. */
    void write (float sample) noexcept
    {
        ring[(size_t) index++] = sample;
        bool offer = index % kSnapshotInterval == 0;
        if (index >= kFFTSize)
        {
            index = 0;
            offer = true;
        }
        if (offer && ! snapshotReady.load (std::memory_order_acquire))
            takeSnapshot();
    }

    /** Analysis side: turns a waiting snapshot into the spectrum; whether there was one. */
    bool analyse (Analyser& analyser);

    /** Analysis side. */
    bool hasSpectrum() const noexcept { return spectrumReady.load (std::memory_order_acquire); }
    const float* spectrum() const noexcept { return spectrumDb.data(); }
    /** The loudest of bins 1 .. kFFTSize / 2 - 1 of the spectrum, and never below kFloorDb. */
    float peak() const noexcept { return peakDb; }

private:
    friend struct SpectrumChannelTestAccess;

    void takeSnapshot() noexcept;

    std::vector<float> ring;
    int index = 0;
    std::vector<float> snapshot;
    std::vector<float> spectrumDb;
    float peakDb = kFloorDb;
    std::atomic<bool> snapshotReady { false };
    std::atomic<bool> spectrumReady { false };
};

/** Writes spectrum + offset, limited to kFloorDb .. kCeilingDb, into out (kFFTSize values). */
void copyShifted (const float* spectrum, float offset, float* out) noexcept;

} // namespace olvex::spectrum
