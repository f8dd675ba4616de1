/*
 * Turns one EQ band into a biquad and a biquad into a decibel curve. The constructor tabulates the
 * grid's frequencies and the matching points on the unit circle, so that drawing a curve needs no
 * trigonometry. A caller first has calculateCoefficients fill a section, then passes it to
 * calculateMagnitude; neither method changes the tables, and sections are independent of each
 * other.
 */
#include "micpages/EQPlotCalculator.h"

#include <cmath>

namespace
{
// The grid's exponents are single-precision logarithms accumulated in double, so its end points
// are 20.000002 and 20000.006 Hz rather than the exact decades.
constexpr double logFirst = 1.3010300397872925;
// 399 of these steps lead from the first grid point to the last and span three decades.
constexpr double logStep = 0.007518797291251352;
constexpr double radiansPerHz = 0.0001308996938995747; // 2 pi / 48000
constexpr float piF = 3.14159265358979323846f;

std::array<float, EQPlotCalculator::numPoints> gridFrequencies()
{
    std::array<float, EQPlotCalculator::numPoints> f {};
    auto exponent = logFirst;
    for (auto& v : f)
    {
        const auto omega = std::pow (10.0, exponent) * radiansPerHz;
        v = (float) (omega / radiansPerHz);
        exponent += logStep;
    }
    return f;
}

// Divides the five kept coefficients by a0, which is not stored because it is 1 from then on.
void normalise (EQPlotCalculator::Coefficients& c, float a0)
{
    c.b0 /= a0;
    c.b1 /= a0;
    c.b2 /= a0;
    c.a1 /= a0;
    c.a2 /= a0;
}
} // namespace

EQPlotCalculator::EQPlotCalculator() : frequencies (gridFrequencies())
{
    // Repeats the accumulation of gridFrequencies() step for step. The two loops must stay alike,
    // or frequencies[i] would no longer name the point at which out[i] is computed.
    auto exponent = logFirst;
    for (int i = 0; i < numPoints; ++i)
    {
        const auto omega = std::pow (10.0, exponent) * radiansPerHz;
        // The exponent is positive where a delay would have it negative. With real coefficients
        // that only conjugates the response, and its magnitude stays the same.
        expOmega[(size_t) i] = { std::cos (omega), std::sin (omega) };
        expTwoOmega[(size_t) i] = expOmega[(size_t) i] * expOmega[(size_t) i];
        exponent += logStep;
    }
}

void EQPlotCalculator::calculateCoefficients (unsigned type, float frequency, float gain, float q,
                                              Coefficients* out) const
{
    // With higher types turned away here, the default case below is reached by the two shelves
    // alone.
    if (type > highShelf || out == nullptr)
        return;

    auto& c = *out;
    const auto fs = (float) sampleRate;
    switch (type)
    {
        case flat:
            c = {};
            return;

        case lowPass:
        case highPass:
        case notch:
        case peak:
        {
            // The tangent prewarps the frequency for the bilinear transform, so the band lands on
            // the requested frequency. At 12000 Hz k is 1; with a Q of 1, n is 1/3, a1 is 0 and a2
            // is 1/3. The low pass then has b = 1/3, 2/3, 1/3, whose sum equals 1 + a1 + a2: unity
            // gain at DC.
            const auto k = std::tan (piF * frequency / fs);
            const auto k2 = k * k;
            const auto kq = k / q;
            auto n = 1.0f / (1.0f + kq + k2);
            c.a1 = 2.0f * (k2 - 1.0f) * n;
            c.a2 = (1.0f - kq + k2) * n;
            if (type == lowPass)
            {
                c.b0 = k2 * n;
                c.b1 = 2.0f * k2 * n;
                c.b2 = k2 * n;
            }
            else if (type == highPass)
            {
                c.b0 = n;
                c.b1 = -2.0f * n;
                c.b2 = n;
            }
            else if (type == notch)
            {
                c.b0 = (1.0f + k2) * n;
                c.b1 = 2.0f * (k2 - 1.0f) * n;
                c.b2 = (1.0f + k2) * n;
            }
            else
            {
                // The gain's size as a linear factor, about 2 for 6 dB either way; its sign only
                // picks the branch. At 0 dB the factor is 1, numerator and denominator agree and
                // the band is flat.
                const auto vkq = std::pow (10.0f, std::abs (gain) * 0.05f) * kq;
                if (gain >= 0.0f)
                {
                    c.b0 = (1.0f + vkq + k2) * n;
                    c.b1 = 2.0f * (k2 - 1.0f) * n;
                    c.b2 = (1.0f - vkq + k2) * n;
                }
                else
                {
                    // A cut swaps the roles of V K / Q and K / Q.
                    n = 1.0f / (1.0f + vkq + k2);
                    c.b0 = (1.0f + kq + k2) * n;
                    c.b1 = 2.0f * (k2 - 1.0f) * n;
                    c.b2 = (1.0f - kq + k2) * n;
                    // The denominator now holds the gain term, so a1 and a2 from above must be
                    // replaced. This makes a cut the exact inverse of a boost of the same size.
                    c.a1 = 2.0f * (k2 - 1.0f) * n;
                    c.a2 = (1.0f - vkq + k2) * n;
                }
            }
            return;
        }

        default: // the shelves
        {
            // The square root of the linear gain, hence 40 and not 20 as the divisor: 12 dB gives
            // about 2.
            const auto a = std::pow (10.0f, gain * 0.025f);
            const auto w0 = 2.0f * piF * frequency / fs;
            const auto cosW0 = std::cos (w0);
            // Alpha is sin(w0) / (2 Q), so the 2 in front of it cancels.
            const auto twoSqrtAAlpha = std::sqrt (a) * std::sin (w0) / q;
            float a0;
            if (type == lowShelf)
            {
                a0 = (a + 1.0f) + (a - 1.0f) * cosW0 + twoSqrtAAlpha;
                c.b0 = a * ((a + 1.0f) - (a - 1.0f) * cosW0 + twoSqrtAAlpha);
                c.b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW0);
                c.b2 = a * ((a + 1.0f) - (a - 1.0f) * cosW0 - twoSqrtAAlpha);
                c.a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW0);
                c.a2 = (a + 1.0f) + (a - 1.0f) * cosW0 - twoSqrtAAlpha;
            }
            else
            {
                // The low shelf mirrored in frequency: the sign of cosW0 flips throughout, and b1
                // and a1 change sign as well.
                a0 = (a + 1.0f) - (a - 1.0f) * cosW0 + twoSqrtAAlpha;
                c.b0 = a * ((a + 1.0f) + (a - 1.0f) * cosW0 + twoSqrtAAlpha);
                c.b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cosW0);
                c.b2 = a * ((a + 1.0f) + (a - 1.0f) * cosW0 - twoSqrtAAlpha);
                c.a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cosW0);
                c.a2 = (a + 1.0f) - (a - 1.0f) * cosW0 - twoSqrtAAlpha;
            }
            normalise (c, a0);
            return;
        }
    }
}

void EQPlotCalculator::calculateMagnitude (const Coefficients* coefficients, float* out) const
{
    // Widened to double because near DC the terms of each sum can almost cancel.
    const auto b0 = (double) coefficients->b0, b1 = (double) coefficients->b1, b2 = (double) coefficients->b2;
    const auto a1 = (double) coefficients->a1, a2 = (double) coefficients->a2;
    for (size_t i = 0; i < (size_t) numPoints; ++i)
    {
        const auto z = expOmega[i], z2 = expTwoOmega[i];
        const auto n = b0 + b1 * z + b2 * z2;
        const auto d = 1.0 + a1 * z + a2 * z2;
        // std::norm is the squared magnitude, so the factor is 10 rather than 20.
        out[i] = (float) (10.0 * std::log10 (std::norm (n)) - 10.0 * std::log10 (std::norm (d)));
    }
}
