#include "SpectrumAnalysis.h"

#include <algorithm>
#include <cmath>

namespace olvex::spectrum
{

Analyser::Analyser()
    : window ((size_t) kFFTSize, juce::dsp::WindowingFunction<float>::hann, true),
      halfFFT (kFFTOrder - 1),
      packed ((size_t) kFFTSize / 2),
      twiddles ((size_t) kFFTSize / 2 + 1)
{
    for (size_t k = 0; k < twiddles.size(); ++k)
        twiddles[k] = juce::dsp::Complex<float> (std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) k / kFFTSize));
}

float Analyser::decibelsOfPower (float power) noexcept
{
    // 10 log10 of the squared magnitude is 20 log10 of the magnitude; a power too small for a float
    // lies below the floor either way.
    const float db = power > 0.0f ? std::max (10.0f * std::log10 (power), kMagnitudeFloorDb) - kReferenceDb
                                  : kMagnitudeFloorDb - kReferenceDb;
    return std::clamp (db, kFloorDb, kCeilingDb);
}

void Analyser::toDecibels (float* snapshot, float* spectrum)
{
    window.multiplyWithWindowingTable (snapshot, (size_t) kFFTSize);

    // A real transform of N points as a complex one of N / 2 (even samples real, odd imaginary,
    // which is how the snapshot already lies in memory), split into bins 0 .. N / 2; the input is
    // real, so bin N - k mirrors bin k. Less than half the work of the N-point complex transform.
    constexpr int half = kFFTSize / 2;
    halfFFT.perform (reinterpret_cast<const juce::dsp::Complex<float>*> (snapshot), packed.data(), false);
    for (int k = 0; k <= half; ++k)
    {
        const auto z = packed[(size_t) (k % half)], mirrored = std::conj (packed[(size_t) ((half - k) % half)]);
        const auto even = (z + mirrored) * 0.5f, odd = (z - mirrored) * juce::dsp::Complex<float> (0.0f, -0.5f);
        spectrum[k] = decibelsOfPower (std::norm (even + twiddles[(size_t) k] * odd));
    }
    for (int k = half + 1; k < kFFTSize; ++k)
        spectrum[k] = spectrum[kFFTSize - k];
}

Channel::Channel()
    : ring ((size_t) kFFTSize, 0.0f), snapshot ((size_t) (2 * kFFTSize), 0.0f), spectrumDb ((size_t) kFFTSize, kFloorDb)
{
}

void Channel::takeSnapshot() noexcept
{
    // Oldest sample first: the ring from the write position on, then its start.
    std::fill (snapshot.begin(), snapshot.end(), 0.0f);
    const auto split = ring.begin() + index;
    std::copy (ring.begin(), split, std::copy (split, ring.end(), snapshot.begin()));
    snapshotReady.store (true, std::memory_order_release);
}

bool Channel::analyse (Analyser& analyser)
{
    if (! snapshotReady.load (std::memory_order_acquire))
        return false;
    analyser.toDecibels (snapshot.data(), spectrumDb.data());
    peakDb = *std::max_element (spectrumDb.begin() + 1, spectrumDb.begin() + kFFTSize / 2);
    peakDb = std::max (peakDb, kFloorDb);
    spectrumReady.store (true, std::memory_order_release);
    snapshotReady.store (false, std::memory_order_release);
    return true;
}

void copyShifted (const float* spectrum, float offset, float* out) noexcept
{
    for (int k = 0; k < kFFTSize; ++k)
        out[k] = std::clamp (spectrum[k] + offset, kFloorDb, kCeilingDb);
}

} // namespace olvex::spectrum
