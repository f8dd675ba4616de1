#pragma once

#include <array>
#include <complex>

/** The filter mathematics of every EQ editor: one band (type, frequency, gain, Q) as a biquad
    at 48 kHz, and a biquad's magnitude on a fixed 400-point log grid from 20 Hz to 20 kHz. It
    predicts for drawing what the device's own filters do. Message thread. */
class EQPlotCalculator
{
public:
    static constexpr int numPoints = 400;
    static constexpr double sampleRate = 48000.0;

    /** One biquad section normalised to a0 = 1. */
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    /** Filter types, as the devices' band-type words store them. */
    enum FilterType : unsigned
    {
        flat = 0,
        lowPass = 1,
        highPass = 2,
        notch = 3,
        peak = 4,
        lowShelf = 5,
        highShelf = 6
    };

    EQPlotCalculator();

    /** Writes the section of that band; types above 6 leave `out` as it was. Frequency in Hz,
        gain in dB. A Q or frequency of 0 gives non-finite coefficients: drawers clamp. */
    void calculateCoefficients (unsigned type, float frequency, float gain, float q, Coefficients* out) const;

    /** The section's response in dB at each grid frequency, into out[0..399]. A zero of the
        section on a grid point reads -infinity there. */
    void calculateMagnitude (const Coefficients* coefficients, float* out) const;

    /** Grid frequency i in Hz: 20.000002 at 0, about 20000.006 at 399. */
    const std::array<float, numPoints> frequencies;

private:
    std::array<std::complex<double>, numPoints> expOmega, expTwoOmega;
};
