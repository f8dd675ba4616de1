// The microphone test through the audio HAL's simulation in manual mode: the device hub's kind of
// duplex unit on the Mic's own audio device (the maker's device table), the recorder on the unit's
// IO thread under the real-time check.

#include "MicDevicePagesTestSupport.h"
#include "platform/coreaudio/HalTestSupport.h"

#include "micpages/AudioProcess.h"
#include "systemaudio/AUHALRestartableWrapper.h"
#include "systemaudio/HubDuplexUnit.h"

using namespace olvex::test;

namespace
{
constexpr const char* micUID = "AppleUSBAudioEngine:OLVEX:OLVEX Mic:MIC0001B:1,2";

struct MicAudioDevice : IASIODeviceNameProvider
{
    juce::String getASIODeviceNameForSN (const juce::String& serial) override { return serial == "MIC0001" ? micUID : ""; }
};

struct OnTheHal : hal_test::HalTest
{
    void SetUp() override
    {
        HalTest::SetUp();
        std::string error;
        ASSERT_TRUE (casim::loadDeviceTable (std::string (OLVEX_SIM_AUDIO_TABLES) + "/olvex-usb-audio.plist", &error)) << error;
        casim::setRealTimeCheck (true);
        casim::clearRealTimeViolations();
    }
    void TearDown() override
    {
        casim::setRealTimeCheck (false);
        HalTest::TearDown();
    }
};
} // namespace

TEST_F (OnTheHal, ASineRecordedFromTheMicPlaysBackOnItsOutputsSampleExact)
{
    const auto tone = casim::Signal::sine (997.0, 0.4f);
    ASSERT_TRUE (casim::setInputSignal (micUID, 0, tone));
    AUHALRestartableWrapper wrapper;
    olvex::systemaudio::HubDuplexUnit unit (wrapper);
    MicAudioDevice audioDevices;
    std::shared_ptr<MicParameterInterface> slot;
    auto process = std::make_unique<AudioProcess> (slot, nullptr, &audioDevices, "OLVEX Mic", unit);

    process->setActiveDeviceSN ("MIC0001", false);
    ASSERT_TRUE (wrapper.hasUnit());
    auto& take = *process->getActiveCallback();
    const double rate = take.getSampleRate();
    EXPECT_EQ (rate, 48000.0) << "the device's rate: nothing converts";

    constexpr int block = 512, recorded = 50, played = 130;
    take.recordClicked();
    casim::advanceFrames (recorded * block, rate);
    take.recordClicked();
    ASSERT_EQ (take.getRecordedLength(), recorded * block);
    take.playClicked();
    ASSERT_TRUE (casim::startRecording (micUID, played * block));
    casim::advanceFrames ((played + 1) * block, rate);
    const auto out = casim::recording (micUID);
    ASSERT_EQ (out.channels.size(), 2u);
    ASSERT_EQ (out.channels[0].size(), (size_t) (played * block));
    EXPECT_EQ (out.channels[1], out.channels[0]) << "both outputs play the take";

    // The output is silent until the device plays what the unit wrote (the device's latency),
    // then the take: its sample k is the tone at T0 + k, and each block is a run of the take from
    // where the last ended or from its start, never past its end.
    const auto& left = out.channels[0];
    int t0 = -1, d = 0;
    for (; d <= 4 * block && t0 < 0; ++d)
        for (int t = 0; t <= block && t0 < 0; ++t)
        {
            bool same = true;
            for (int i = 0; i < 64 && same; ++i)
                same = left[(size_t) (d + i)] == tone.sampleAt (t + i, rate);
            if (same && left[(size_t) d + 1] != 0.0f)
                t0 = t;
        }
    --d;
    ASSERT_GE (t0, 0) << "the take's start is played";
    for (int i = 0; i < d; ++i)
        ASSERT_EQ (left[(size_t) i], 0.0f);
    int k = 0, loops = 0;
    for (int b = 0; d + (b + 1) * block <= played * block; ++b)
    {
        const auto at = (size_t) (d + b * block);
        if (left[at] != tone.sampleAt (t0 + k, rate))
        {
            ASSERT_EQ (left[at], tone.sampleAt (t0, rate)) << "block " << b << " neither goes on nor starts again";
            k = 0;
            ++loops;
        }
        for (int i = 0; i < block; ++i, ++k)
        {
            ASSERT_LT (k, take.getRecordedLength());
            ASSERT_EQ (left[at + (size_t) i], tone.sampleAt (t0 + k, rate)) << "block " << b << ", frame " << i;
        }
    }
    EXPECT_GE (loops, 2);
    EXPECT_EQ (casim::realTimeViolations(), 0u);
    EXPECT_TRUE (casim::realTimeCheckAvailable() || casim::realTimeCheckStandsAside());

    process.reset();
    EXPECT_FALSE (wrapper.hasUnit()) << "the route ends with its owner";
    EXPECT_EQ (casim::ioProcCount (casim::deviceForUID (micUID)), 0u);
}
