// The headphone EQ's live output spectrum on a scripted analyser: which output the page asks
// for, how a tick turns the two channels' spectra into the plots' curves.

#include "PlotTestSupport.h"

#include "common/HearingTestState.h"
#include "headphonepages/HeadphoneOutputSpectrum.h"

using namespace olvex::test;
namespace spectrum = olvex::headphonepages::outputSpectrum;

namespace
{
constexpr int kBins = olvex::IHeadphoneLoopbackCapture::kFFTSize;

/** An analyser whose spectra the test writes; records what the page asks of it. */
struct ScriptedCapture : olvex::IHeadphoneLoopbackCapture
{
    ScriptedCapture()
    {
        for (auto& c : channels)
            c.assign ((size_t) kBins, -140.0f);
    }
    void attach (const juce::String& fragment) override { calls.add ("attach " + fragment); }
    void detach() override { calls.add ("detach"); }
    bool getChannelSpectrum (int channel, float* out) const override
    {
        if (! ready[(size_t) channel])
            return false;
        std::copy (channels[(size_t) channel].begin(), channels[(size_t) channel].end(), out);
        return true;
    }
    float getSampleRate() const override { return rate; }

    void fill (int channel, float db) { std::fill (channels[(size_t) channel].begin(), channels[(size_t) channel].end(), db); }
    void fillBoth (float db)
    {
        fill (0, db);
        fill (1, db);
    }

    std::array<std::vector<float>, 2> channels;
    std::array<bool, 2> ready { true, true };
    float rate = 48000.0f;
    juce::StringArray calls;
};

struct OutputSpectrum : ::testing::Test
{
    OutputSpectrum()
    {
        left.plot->loopbackCapture = &capture;
        right.plot->loopbackCapture = &capture;
    }
    ~OutputSpectrum() override { olvex::hearingTest::dialogActive = false; }

    void tick() { spectrum::tick (*left.plot, *right.plot); }
    const std::array<float, 400>& levels() { return left.plot->getSpectrumLevels(); }
    const std::array<float, 400>& frequencies() { return left.calc.frequencies; }

    /** The y of every point of the left curve. */
    std::vector<float> curveYs()
    {
        std::vector<float> ys;
        juce::Path::Iterator it (left.plot->getSpectrumPath());
        while (it.next())
            ys.push_back (it.y1);
        return ys;
    }

    ScriptedCapture capture;
    LeftPlotRig left, right;
};
} // namespace

TEST_F (OutputSpectrum, ThePrefixFollowsTheHost)
{
    struct Case
    {
        HeadphoneEQHost host;
        bool dongle;
        const char* prefix;
    };
    const Case cases[] = { { HeadphoneEQHost::Mic, false, "OLVEX Mic" }, { HeadphoneEQHost::Studio, false, "OLVEX Studio" }, { HeadphoneEQHost::Headset, true, "OLVEX Headset Wireless" }, { HeadphoneEQHost::Headset, false, "OLVEX Headset" }, { HeadphoneEQHost::Mic, true, "OLVEX Mic" } };
    for (const auto& c : cases)
    {
        RecordingHeadset device (c.host);
        device.dongle = c.dongle;
        capture.calls.clear();
        EXPECT_TRUE (spectrum::start (&capture, &device));
        EXPECT_EQ (capture.calls, juce::StringArray (juce::String ("attach ") + c.prefix));
    }

    // No device or no analyser: no capture and no tick.
    EXPECT_FALSE (spectrum::start (&capture, nullptr));
    RecordingHeadset device;
    EXPECT_FALSE (spectrum::start (nullptr, &device));
    capture.calls.clear();
    spectrum::stop (&capture);
    spectrum::stop (nullptr);
    EXPECT_EQ (capture.calls, juce::StringArray ("detach"));
}

TEST_F (OutputSpectrum, LowPointsInterpolateAndHighPointsTakeTheirSpansMaximum)
{
    // A ramp: interpolation between neighbouring bins gives the ramp's own value.
    for (int k = 0; k < kBins; ++k)
        capture.channels[0][(size_t) k] = -130.0f + 0.02f * (float) k;
    tick();
    const auto bw = 48000.0 / kBins;
    const auto& f = frequencies();
    int interpolated = 0;
    for (int i = 1; i < 399; ++i)
    {
        const auto span = ((double) f[(size_t) i + 1] - f[(size_t) i - 1]) / 2.0 / bw;
        if (span >= 2.0)
            break;
        EXPECT_NEAR (levels()[(size_t) i], -130.0 + 0.02 * f[(size_t) i] / bw, 1e-3) << "point " << i;
        ++interpolated;
    }
    EXPECT_GT (interpolated, 100) << "at 48 kHz the low points lie closer than two bins";

    // A single loud bin inside a high point's span is that point's level; its neighbours'
    // spans do not reach it.
    capture.fill (0, -120.0f);
    const auto i = 300;
    const auto lo = ((double) f[(size_t) i - 1] + f[(size_t) i]) / 2.0, hi = ((double) f[(size_t) i] + f[(size_t) i + 1]) / 2.0;
    ASSERT_GE ((hi - lo) / bw, 2.0);
    const auto k = (int) std::ceil (lo / bw) + 1;
    capture.channels[0][(size_t) k] = -30.0f;
    for (int t = 0; t < 200; ++t)
        tick();
    EXPECT_NEAR (levels()[(size_t) i], -30.0f, 1e-3);
    EXPECT_NEAR (levels()[(size_t) i - 2], -120.0f, 1e-3);
    EXPECT_NEAR (levels()[(size_t) i + 2], -120.0f, 1e-3);
}

TEST_F (OutputSpectrum, LevelsAreClampedAndMappedOntoTheGraph)
{
    struct Case
    {
        float spectrumDb, level, graphDb;
    };
    // -80..0 dB of spectrum fill the graph's -12..+12 dB; the analyser's range is -140..12.
    const Case cases[] = { { 20.0f, 12.0f, 12.0f }, { 0.0f, 0.0f, 12.0f }, { -40.0f, -40.0f, 0.0f }, { -80.0f, -80.0f, -12.0f }, { -90.0f, -90.0f, -12.0f }, { -150.0f, -140.0f, -12.0f } };
    for (const auto& c : cases)
    {
        capture.fill (0, c.spectrumDb);
        for (int t = 0; t < 300; ++t) // long enough for any fall to settle
            tick();
        EXPECT_NEAR (levels()[200], c.level, 1e-3) << c.spectrumDb;
        for (auto y : curveYs())
            ASSERT_NEAR (y, left.plot->yOf (c.graphDb), 1e-3) << c.spectrumDb;
    }

    // The EQ adds to the spectrum: a +6 dB band lifts the curve around its frequency.
    capture.fill (0, -40.0f);
    left.band (0, 4, 6.0f, 1000.0f, 1.0f);
    tick();
    const auto at1k = std::lower_bound (frequencies().begin(), frequencies().end(), 1000.0f) - frequencies().begin();
    EXPECT_NEAR (curveYs()[(size_t) at1k], left.plot->yOf (6.0f * 24.0f / 80.0f), 0.5);
}

TEST_F (OutputSpectrum, ABurstRisesAtOnceAndFallsATenthOfTheGapATick)
{
    capture.fill (0, -20.0f);
    tick();
    EXPECT_EQ (levels()[100], -20.0f);
    capture.fill (0, -120.0f);
    tick();
    EXPECT_NEAR (levels()[100], -30.0f, 1e-4);
    tick();
    EXPECT_NEAR (levels()[100], -39.0f, 1e-4);

    // Each ear takes its own channel.
    EXPECT_NEAR (right.plot->getSpectrumLevels()[100], -140.0f + 0.0f, 1e-4) << "channel 1 held -140";
}

TEST_F (OutputSpectrum, NothingIsDrawnWithoutARateOrASpectrum)
{
    capture.fillBoth (-20.0f);
    capture.rate = 0.0f;
    tick();
    EXPECT_TRUE (left.plot->getSpectrumPath().isEmpty());
    capture.rate = 48000.0f;
    capture.ready = { false, true };
    tick();
    EXPECT_TRUE (left.plot->getSpectrumPath().isEmpty());
    EXPECT_FALSE (right.plot->getSpectrumPath().isEmpty());

    // The curve keeps its last shape when the capture stops delivering.
    capture.ready = { true, true };
    tick();
    const auto shape = left.plot->getSpectrumPath();
    capture.ready = { false, false };
    capture.fillBoth (-100.0f);
    tick();
    EXPECT_EQ (left.plot->getSpectrumPath(), shape);

    // Without an analyser the plot draws no spectrum.
    left.plot->loopbackCapture = nullptr;
    capture.ready = { true, true };
    tick();
    EXPECT_EQ (left.plot->getSpectrumPath(), shape);
}

TEST_F (OutputSpectrum, TheHearingAssessmentWindowClearsBothCurves)
{
    capture.fillBoth (-20.0f);
    tick();
    ASSERT_FALSE (left.plot->getSpectrumPath().isEmpty());
    ASSERT_FALSE (right.plot->getSpectrumPath().isEmpty());
    olvex::hearingTest::dialogActive = true;
    tick();
    EXPECT_TRUE (left.plot->getSpectrumPath().isEmpty());
    EXPECT_TRUE (right.plot->getSpectrumPath().isEmpty());
    olvex::hearingTest::dialogActive = false;
    tick();
    EXPECT_FALSE (left.plot->getSpectrumPath().isEmpty());
}
