// The EQ curve calculator against each filter type's analog prototype, and its known points.

#include "micpages/EQPlotCalculator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
using C = EQPlotCalculator::Coefficients;
using Curve = std::vector<float>;

Curve magnitudeOf (const EQPlotCalculator& calc, const C& c)
{
    Curve out (EQPlotCalculator::numPoints);
    calc.calculateMagnitude (&c, out.data());
    return out;
}

Curve curveOf (const EQPlotCalculator& calc, unsigned type, float f0, float gain, float q)
{
    C c;
    calc.calculateCoefficients (type, f0, gain, q, &c);
    return magnitudeOf (calc, c);
}

/** The analog prototype of the type, in dB, at the frequency warped as the bilinear transform
    does; worked out from the transfer functions, not from the section's coefficients. */
double prototypeDb (unsigned type, double f, double f0, double gain, double q)
{
    const auto pi = std::numbers::pi;
    const auto omega = std::tan (pi * f / 48000.0) / std::tan (pi * f0 / 48000.0);
    const std::complex<double> s (0.0, omega);
    const auto s2 = s * s;
    const auto v = std::pow (10.0, std::abs (gain) / 20.0);
    const auto a = std::pow (10.0, gain / 40.0);
    const auto sa = std::sqrt (a) / q;
    const auto resonant = s2 + s / q + 1.0;
    std::complex<double> h;
    switch (type)
    {
        case 1: h = 1.0 / resonant; break;
        case 2: h = s2 / resonant; break;
        case 3: h = (s2 + 1.0) / resonant; break;
        case 4: h = gain >= 0 ? (s2 + s * v / q + 1.0) / resonant : resonant / (s2 + s * v / q + 1.0); break;
        case 5: h = a * (s2 + sa * s + a) / (a * s2 + sa * s + 1.0); break;
        default: h = a * (a * s2 + sa * s + 1.0) / (s2 + sa * s + a); break;
    }
    return 20.0 * std::log10 (std::abs (h));
}
} // namespace

TEST (EQPlotCalculator, TheGridRunsFrom20HzTo20kHzEvenlyOnALogScale)
{
    const EQPlotCalculator calc;
    const auto& f = calc.frequencies;
    EXPECT_EQ (f.front(), 20.000002f);
    EXPECT_NEAR (f.back(), 20000.006f, 0.002f);
    for (size_t i = 1; i < f.size(); ++i)
        ASSERT_NEAR (std::log10 (f[i]) - std::log10 (f[i - 1]), 3.0 / 399.0, 1e-5) << "step " << i;
}

TEST (EQPlotCalculator, EveryTypeFollowsItsAnalogPrototypeAtTheWarpedFrequency)
{
    // Single-precision coefficients cost accuracy where the response is deep (stop bands and
    // notches: 0.05 dB below -40 dB) and for bands near 20 Hz, whose K = tan (pi f0 / fs) is
    // about 0.003, so 1 + K / Q + K^2 keeps only a few digits of K^2: there 0.15 dB down to
    // -20 dB (1.5 dB on a notch's steep skirt, whose zero moves by a few mHz), nothing deeper.
    const EQPlotCalculator calc;
    struct Band
    {
        unsigned type;
        float f0;
    };
    const float gains[] = { -9.0f, 0.0f, 7.5f };
    const float qs[] = { 0.5f, 0.7f, 4.0f };
    for (unsigned type = 1; type <= 6; ++type)
        for (float f0 : { 45.0f, 1000.0f, 12500.0f })
            for (float gain : gains)
                for (float q : qs)
                {
                    if (type <= 3 && gain != 0.0f)
                        continue; // these types do not use the gain
                    const auto curve = curveOf (calc, type, f0, gain, q);
                    double worst = 0.0;
                    int worstAt = -1;
                    for (int i = 0; i < EQPlotCalculator::numPoints; ++i)
                    {
                        const auto expected = prototypeDb (type, calc.frequencies[(size_t) i], f0, gain, q);
                        if (f0 < 100.0f && expected < -20.0)
                            continue;
                        auto bound = expected < -40.0 ? 0.05 : 0.01;
                        if (f0 < 100.0f)
                            bound = type == 3 ? 1.5 : 0.15;
                        const auto error = std::abs (curve[(size_t) i] - expected);
                        if (error / bound > worst)
                        {
                            worst = error / bound;
                            worstAt = i;
                        }
                    }
                    EXPECT_LE (worst, 1.0) << "type " << type << " f0 " << f0 << " gain " << gain << " Q " << q
                                           << ": worst at " << calc.frequencies[(size_t) worstAt] << " Hz";
                }
}

TEST (EQPlotCalculator, KnownPoints)
{
    const EQPlotCalculator calc;
    const auto f0 = calc.frequencies[200]; // about 632 Hz, a grid point

    for (float gain : { -12.0f, -6.0f, 3.0f, 12.0f })
        EXPECT_NEAR (curveOf (calc, 4, f0, gain, 1.0f)[200], gain, 0.01f) << "a peak reads its gain at its centre";

    const auto boost = curveOf (calc, 4, 1000.0f, 6.0f, 2.0f), cut = curveOf (calc, 4, 1000.0f, -6.0f, 2.0f);
    for (size_t i = 0; i < boost.size(); ++i)
        ASSERT_NEAR (boost[i], -cut[i], 1e-4f) << "mirror at " << i;

    for (float q : { 0.1f, 0.7f, 10.0f })
        for (float v : curveOf (calc, 4, 3000.0f, 0.0f, q))
            ASSERT_NEAR (v, 0.0f, 1e-5f) << "a peak of 0 dB is flat, Q " << q;

    const auto shelf = curveOf (calc, 5, 100.0f, 6.0f, 0.7f);
    EXPECT_NEAR (shelf.front(), 6.0f, 0.2f);
    EXPECT_NEAR (shelf.back(), 0.0f, 0.01f);
    const auto high = curveOf (calc, 6, 5000.0f, -4.0f, 0.7f);
    EXPECT_NEAR (high.front(), 0.0f, 0.01f);
    EXPECT_NEAR (high.back(), -4.0f, 0.3f);
}

TEST (EQPlotCalculator, FlatAndUnknownTypes)
{
    const EQPlotCalculator calc;
    C c { 0.5f, 0.25f, 0.125f, -0.5f, 0.2f };
    calc.calculateCoefficients (0, 1000.0f, 6.0f, 1.0f, &c);
    EXPECT_EQ (c.b0, 1.0f);
    EXPECT_EQ (c.b1, 0.0f);
    EXPECT_EQ (c.b2, 0.0f);
    EXPECT_EQ (c.a1, 0.0f);
    EXPECT_EQ (c.a2, 0.0f);
    for (float v : magnitudeOf (calc, c))
        ASSERT_EQ (v, 0.0f);

    const C before { 0.5f, 0.25f, 0.125f, -0.5f, 0.2f };
    for (unsigned type : { 7u, 8u, 0xffffffffu })
    {
        c = before;
        calc.calculateCoefficients (type, 1000.0f, 6.0f, 1.0f, &c);
        EXPECT_TRUE (c.b0 == before.b0 && c.b1 == before.b1 && c.b2 == before.b2 && c.a1 == before.a1
                     && c.a2 == before.a2)
            << "type " << type;
    }
}
