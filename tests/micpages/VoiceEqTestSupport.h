/*
 * Stands in for the headset, the microphone and the spectrum source, so that tests can run pages
 * without hardware. The two devices keep their values as raw 32-bit words in a map. What goes
 * through their setters is logged as well as stored, while a test that fills the map directly
 * leaves no trace in the log. The spectrum source hands out whatever the test put in its vector.
 * None of them notifies a listener, so after changing a value a test has to make the code under
 * test read it again.
 */
#pragma once

#include "devices/MicParameterInterface.h"
#include "headset/HeadsetParameterInterface.h"

#include <JuceHeader.h>
#include <bit>
#include <cstdint>
#include <map>
#include <vector>

namespace olvex::test
{
/** A headset-shaped device that holds values by id, as the headset's store does (a new id reads
    0; a float is kept as its bits), and records every write in order. */
struct RecordingHeadset : HeadsetParameterInterface
{
    // Equality covers the id, the bits and the kind. A float is therefore compared exactly, and u
    // (66, 0) differs from f (66, 0.0f) although both have all bits zero.
    struct Write
    {
        unsigned id;
        std::uint32_t bits;
        bool isFloat;
        bool operator== (const Write&) const = default;
    };

    static Write u (unsigned id, unsigned value) { return { id, value, false }; }
    static Write f (unsigned id, float value) { return { id, std::bit_cast<std::uint32_t> (value), true }; }

    explicit RecordingHeadset (HeadphoneEQHost h = HeadphoneEQHost::Headset) : host (h) {}

    MeterRecord getMeterData() override
    {
        ++meterReads;
        return meters;
    }
    HeadphoneEQHost getHeadphoneEQHost() const override { return host; }
    // Reading goes through operator[], which adds a missing id with the value 0. The map thus
    // grows by reading, and a value never held comes back as 0, 0u or 0.0f.
    float getParameterF (HeadsetAudioParameters id) override { return std::bit_cast<float> (values[(unsigned) id]); }
    unsigned getParameterU (HeadsetAudioParameters id) override { return values[(unsigned) id]; }
    int getParameterI (HeadsetAudioParameters id) override { return (int) values[(unsigned) id]; }
    void setParameterF (HeadsetAudioParameters id, float v) override
    {
        writes.push_back (f ((unsigned) id, v));
        values[(unsigned) id] = std::bit_cast<std::uint32_t> (v);
    }
    void setParameterU (HeadsetAudioParameters id, unsigned v) override
    {
        writes.push_back (u ((unsigned) id, v));
        values[(unsigned) id] = v;
    }
    // Goes through the unsigned setter, so a signed write appears in the log as an unsigned one:
    // -1 is logged as 0xFFFFFFFF, and getParameterI turns it back into -1.
    void setParameterI (HeadsetAudioParameters id, int v) override { setParameterU (id, (unsigned) v); }
    void getAllParametersFromDevice() override {}
    void setAllParametersOnDeviceFromProfile() override {}
    void performCommand (HeadsetCommands c) override { commands.push_back (c); }
    bool isDongleDevice() override { return dongle; }
    void setMicTreeData (std::shared_ptr<MicTreeData>) override {}
    juce::String getFirmwareString() override { return "1.0.0"; }
    void addListener (Listener*) override {}
    void removeListener() override {}
    void addSubwooferChangeListener (SubWooferChangeListener*) override {}
    void removeSubwooferChangeListener() override {}

    /** Stores without recording, as a value read from the device. */
    void hold (unsigned id, unsigned v) { values[id] = v; }
    void holdF (unsigned id, float v) { values[id] = std::bit_cast<std::uint32_t> (v); }
    /** Holds one band of a set: enable, type, gain, frequency, Q. */
    void holdBand (int set, int band, unsigned enable, unsigned type, float gain, float hz, float q)
    {
        const auto base = (unsigned) voiceEqId (set, band, HeadsetEqField::Enable);
        hold (base, enable);
        hold (base + 1, type);
        holdF (base + 2, gain);
        holdF (base + 3, hz);
        holdF (base + 4, q);
    }
    float valueF (unsigned id) { return std::bit_cast<float> (values[id]); }

    HeadphoneEQHost host;
    std::map<unsigned, std::uint32_t> values;
    std::vector<Write> writes;
    std::vector<HeadsetCommands> commands;
    MeterRecord meters;
    int meterReads = 0;
    bool dongle = false;
};

/** A Mic-shaped device holding its rows by index and recording the rows written. */
struct RecordingMic : MicParameterInterface
{
    float getParameterF (MicAudioParameters row) override { return std::bit_cast<float> (rows[(unsigned) row]); }
    unsigned getParameterU (MicAudioParameters row) override { return rows[(unsigned) row]; }
    // Logs the row but not the value; a test that needs the value reads it from rows, where the
    // last write stands.
    void setParameterF (MicAudioParameters row, float v) override
    {
        written.push_back ((unsigned) row);
        rows[(unsigned) row] = std::bit_cast<std::uint32_t> (v);
    }
    void setParameterU (MicAudioParameters row, unsigned v) override
    {
        written.push_back ((unsigned) row);
        rows[(unsigned) row] = v;
    }
    void performCommand (MicAudioCommands) override {}
    float getParameterF (LightingTabParameters row) override { return std::bit_cast<float> (rows[(unsigned) row]); }
    unsigned getParameterU (LightingTabParameters row) override { return rows[(unsigned) row]; }
    // Both kinds of row index the same map, so row n of the lighting tab and row n of the audio
    // parameters are one entry. Passing the call on to the audio setter also puts it in the same
    // log.
    void setParameterF (LightingTabParameters row, float v) override { setParameterF (MicAudioParameters ((unsigned) row), v); }
    void setParameterU (LightingTabParameters row, unsigned v) override { setParameterU (MicAudioParameters ((unsigned) row), v); }
    MicMeterRecord getMeterData() override { return {}; }
    MicSpectrum getInputSpectrum() override { return {}; }
    MicSpectrum getNoiseSpectrum() override { return {}; }
    void setMicTreeData (std::shared_ptr<MicTreeData>) override {}
    juce::String getFirmwareString() override { return firmware; }
    void addListener (Listener*) override {}
    void removeListener() override {}
    bool isMicCompliant() override { return false; }

    std::map<unsigned, std::uint32_t> rows;
    std::vector<unsigned> written;
    juce::String firmware { "2.1.3 BUILD 7" };
};
} // namespace olvex::test

#include "micpages/IEQFftSource.h"

namespace olvex::test
{
/** A spectrum source whose spectrum, sizes and state the test sets; counts attach and detach. */
struct TestSpectrumSource : IEQFftSource
{
    // The buffer starts at -140 dB in each bin, and its length is what getMaxFFTSize reports. The
    // FFT size is separate and may be smaller than the buffer.
    TestSpectrumSource (int size, int maxSize, float rate) : fftSize (size), sampleRate (rate), spectrum ((size_t) maxSize, -140.0f) {}

    // Copies the whole buffer whatever fftSize says, so the caller must provide room for
    // getMaxFFTSize floats.
    void getFFT (float* out) override
    {
        ++fetches;
        std::copy (spectrum.begin(), spectrum.end(), out);
    }
    int getFFTSize() override { return fftSize; }
    int getMaxFFTSize() override { return (int) spectrum.size(); }
    float getSampleRate() override { return sampleRate; }
    bool isFFTSourceActive() override { return active; }
    void attachMicCapture() override
    {
        ++attaches;
        active = true;
    }
    // Returns whether the source was active until now: after an attach the first detach gives true
    // and a second one false.
    bool detachMicCapture() override
    {
        ++detaches;
        return std::exchange (active, false);
    }

    /** Every bin at that level. */
    void fill (float db) { std::fill (spectrum.begin(), spectrum.end(), db); }

    int fftSize;
    float sampleRate;
    std::vector<float> spectrum;
    // Active from the start, so a test gets a spectrum without attaching first; it sets this to
    // false to act as a source that has stopped.
    bool active = true;
    int fetches = 0, attaches = 0, detaches = 0;
};
} // namespace olvex::test
