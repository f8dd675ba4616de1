// What the spectrum capture tests share: an evaluation of a sine's spectrum bin written apart from
// the code under test, the loudest bin of a spectrum, and access to the captures' insides.
#pragma once

#include "systemaudio/HeadphoneLoopbackCapture.h"
#include "systemaudio/HeadsetMicWasapiCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace olvex::spectrum
{
struct SpectrumChannelTestAccess
{
    /** Samples written since the ring last wrapped. */
    static int index (const Channel& c) { return c.index; }
    /** As if the analysis had taken the waiting snapshot: the next offer fills a new one. */
    static void release (Channel& c) { c.snapshotReady = false; }
};
} // namespace olvex::spectrum

struct HeadsetMicWasapiCaptureTestAccess
{
    static HeadsetMicWasapiCapture::MacHalCaptureState* state (HeadsetMicWasapiCapture& c) { return c.state.get(); }
    static olvex::spectrum::Channel& channel (HeadsetMicWasapiCapture& c) { return c.channel; }
};

struct HeadphoneLoopbackCaptureTestAccess
{
    static HeadphoneLoopbackCapture::MacHalLoopbackState* state (HeadphoneLoopbackCapture& c) { return c.state.get(); }
    static olvex::spectrum::Channel& channel (HeadphoneLoopbackCapture& c, size_t i) { return c.channels[i]; }
    static olvex::capture::HalCalls& hal (HeadphoneLoopbackCapture& c) { return c.hal; }
    static int passes (const HeadphoneLoopbackCapture& c) { return c.analysisPasses.load(); }
    /** The analysis thread's own values; read them only while it waits. */
    static float hold (const HeadphoneLoopbackCapture& c) { return c.levelHold; }
    static float offset (const HeadphoneLoopbackCapture& c) { return c.levelOffset; }
    /** One pass of the analysis on the calling thread (benchmarks, with the thread not running). */
    static void analysisPass (HeadphoneLoopbackCapture& c) { c.analysisPass(); }
};

namespace olvex::test
{

constexpr int kBins = 8192;

/** Bin k of the 8192-point spectrum, in dB before any level offset, of level x sin (2 pi f n / rate):
    the Hann window normalised to a sum of 8192, the DFT at k, 20 log10 of its magnitude limited
    below to -100, less 78.2678, limited to -140 .. 12. A bin far from 0 and 4096 does not depend
    on the sine's phase (the mirror image lies hundreds of bins away), so the phase is 0. */
inline double expectedSineBinDb (double frequency, double level, double rate, int k)
{
    const int n = kBins;
    std::vector<double> window ((size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (n - 1));
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = level * std::sin (2.0 * M_PI * frequency * i / rate) * window[(size_t) i] * n / sum;
        re += x * std::cos (2.0 * M_PI * k * i / n);
        im -= x * std::sin (2.0 * M_PI * k * i / n);
    }
    const double magnitude = std::hypot (re, im);
    const double db = (magnitude > 0.0 ? std::max (20.0 * std::log10 (magnitude), -100.0) : -100.0) - 78.2678;
    return std::clamp (db, -140.0, 12.0);
}

/** The loudest of bins 1 .. 4095. */
inline int loudestBin (const std::vector<float>& spectrum)
{
    return (int) (std::max_element (spectrum.begin() + 1, spectrum.begin() + kBins / 2) - spectrum.begin());
}

/** A device a capture's match either takes for the kind or not. */
struct MatchCase
{
    const char* fragment;
    std::string uid, modelUID;
    bool matches;
};

template <typename Match, size_t n>
void expectMatches (Match&& match, const MatchCase (&cases)[n])
{
    for (auto& c : cases)
        EXPECT_EQ (match (c.fragment, c.uid, c.modelUID), c.matches) << c.fragment << " / " << c.uid << " / " << c.modelUID;
}

inline int binOf (double frequency, double rate)
{
    return (int) std::lround (frequency * kBins / rate);
}

} // namespace olvex::test
