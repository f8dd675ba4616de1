// The headphone loopback capture on the simulated audio system in manual mode, its analysis thread
// on the manual clock: which output it taps for a device kind, what it leaves behind when a step
// fails, and the spectra and level offset of what a client plays to the headphones.
#include "SpectrumCaptureTestSupport.h"
#include "SystemAudioTestSupport.h"

#include "../micpages/VoiceEqTestSupport.h"
#include "headphonepages/HeadphoneOutputSpectrum.h"
#include "headphonepages/HeadsetHeadphoneEQPlot.h"
#include "ui/UiTestHelpers.h"

#include "support/ManualClock.h"
#include "support/MessageLoop.h"
#include "systemaudio/CaptureDevices.h"
#include "usb/UsbSettings.h"

#include <AppEnvironment/EnvironmentTesting.h>
#include <os/log_capture.h>

using namespace olvex::test;
using olvex::capture::isHeadphoneOutputOf;
using Access = HeadphoneLoopbackCaptureTestAccess;

namespace
{
constexpr uint16_t kVendor = olvex::usb::makerVendorId;
// The endings of these UIDs matter. With the maker's prefix, the match table below accepts ":2,1"
// for a headset and ":1,2" for a Mic, and refuses a Mic that ends in ":2,1".
const std::string kHeadsetUID = "AppleUSBAudioEngine:OLVEX:OLVEX Headset:HS1:2,1";
const std::string kMicUID = "AppleUSBAudioEngine:OLVEX:OLVEX Mic:SN1B:1,2";

std::string model (uint16_t productId)
{
    return casim::usbModelUID ("Device", kVendor, productId);
}

/** An application playing a tone on each channel of a stereo output through an IO procedure of
    its own. */
class TonePlayer
{
public:
    // Registers this object's address as the client data of the IO procedure, so the player must
    // stay where it is until the destructor has removed the procedure. The tones are set in the
    // initialiser list, before the first cycle can read them.
    TonePlayer (AudioObjectID device, double leftHz, float leftLevel, double rightHz, float rightLevel)
        : id (device), tones { { { leftHz, leftLevel }, { rightHz, rightLevel } } }
    {
        EXPECT_EQ (AudioDeviceCreateIOProcID (id, &render, this, &proc), noErr);
        EXPECT_EQ (AudioDeviceStart (id, proc), noErr);
    }
    // Stops the device before destroying the procedure, and does both before the members go,
    // because render reads them through a raw pointer.
    ~TonePlayer()
    {
        AudioDeviceStop (id, proc);
        AudioDeviceDestroyIOProcID (id, proc);
    }
    void silence() { silent = true; }

private:
    // Fills one interleaved float buffer. The frame count comes from its byte size: 4096 bytes
    // with 2 channels are 4096 / (4 * 2) = 512 frames. The phase comes from the output sample time
    // and not from a counter, so the tone runs on without a jump from one cycle to the next. The
    // divisor 48000 is fixed, so the pitch is right only on a device at that rate.
    static OSStatus render (AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
                            const AudioTimeStamp* outputTime, void* self)
    {
        auto& p = *static_cast<TonePlayer*> (self);
        auto& buffer = output->mBuffers[0];
        auto* samples = static_cast<float*> (buffer.mData);
        const UInt32 frames = buffer.mDataByteSize / (sizeof (float) * buffer.mNumberChannels);
        // The channel limit guards both sides: a mono buffer gets the first tone only, and
        // channels past the second are left untouched because there are just two tones.
        for (UInt32 i = 0; i < frames; ++i)
            for (UInt32 c = 0; c < 2 && c < buffer.mNumberChannels; ++c)
                samples[i * buffer.mNumberChannels + c] =
                    p.silent ? 0.0f : p.tones[c].level * (float) std::sin (2.0 * M_PI * p.tones[c].hz * (outputTime->mSampleTime + i) / 48000.0);
        return noErr;
    }

    struct Tone
    {
        double hz;
        float level;
    };
    AudioObjectID id;
    AudioDeviceIOProcID proc = nullptr;
    std::array<Tone, 2> tones;
    // Atomic because the test sets it while an IO procedure on another thread may be reading it.
    std::atomic<bool> silent { false };
};

class HeadphoneLoopback : public SystemAudioTest
{
protected:
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        auto headset = casim::stereoDevice ("OLVEX Headset", kHeadsetUID);
        headset.modelUID = model (0x0010);
        headphones = casim::addDevice (headset);
        ASSERT_NE (headphones, 0u);
    }

    void TearDown() override
    {
        // The capture lets go of its tap and aggregate before the base class tears down the system
        // they live in.
        capture.detach();
        SystemAudioTest::TearDown();
    }

    /** Lets the analysis thread run one pass: it waits on the clock, the clock moves 10 ms. */
    void analysisPass()
    {
        // The order matters. The count is taken first so that the new pass can be told from
        // earlier ones, and the clock moves only once the thread waits on it, or the 10 ms could
        // go by before the wait begins. A failed ASSERT leaves this helper only, so the calling
        // test carries on.
        const int before = Access::passes (capture);
        ASSERT_TRUE (clock.awaitWaitingThreads (1)) << "the analysis thread did not come to wait on the clock";
        clock.advance (10);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return Access::passes (capture) > before; })) << "the analysis pass after 10 ms";
    }

    /** Plays frames into the tap under the real-time check. */
    void play (uint64_t frames)
    {
        casim::setRealTimeCheck (true);
        casim::advanceFrames (frames);
        casim::setRealTimeCheck (false);
        if (casim::realTimeCheckAvailable())
        {
            EXPECT_EQ (casim::realTimeViolations(), 0u) << "an IO procedure locked or allocated";
        }
    }

    /** Analyses what is played from now on (the first snapshot after a pass may hold older samples). */
    void analyseNewSound()
    {
        play (2 * kBins);
        analysisPass();
        play (2 * olvex::spectrum::kSnapshotInterval);
        analysisPass();
    }

    std::vector<float> spectrum (int channel)
    {
        // Prefilled with 99, a level no test here expects, so a bin the capture did not write
        // stands out in the comparison.
        std::vector<float> out ((size_t) kBins, 99.0f);
        EXPECT_TRUE (capture.getChannelSpectrum (channel, out.data())) << "channel " << channel;
        return out;
    }

    /** Taps and loopback aggregates the capture may have left. */
    static size_t tapCount()
    {
        // Asks only for the size of the system's tap list; dividing by the size of one object ID
        // gives the number of taps.
        auto a = hal_test::address (kAudioHardwarePropertyTapList);
        UInt32 size = 0;
        EXPECT_EQ (AudioObjectGetPropertyDataSize (kAudioObjectSystemObject, &a, 0, nullptr, &size), noErr);
        return size / sizeof (AudioObjectID);
    }
    static size_t loopbackAggregates()
    {
        size_t count = 0;
        // Aggregates are found by name, so this text must equal the name the capture gives them.
        // If the two drifted apart, the checks for 0 would pass regardless, but those for 1 after
        // a successful attach would fail.
        for (auto id : hal_test::deviceList())
            if (hal_test::getString (id, kAudioObjectPropertyName) == "OLVEX Headphone Loopback")
                ++count;
        return count;
    }

    // Members are destroyed in reverse order, so the capture, declared last, goes before the clock
    // its analysis thread waits on. Keep it last.
    ManualClock clock;
    olvex::oslog::Capture log;
    AudioObjectID headphones = 0;
    HeadphoneLoopbackCapture capture;
};
} // namespace

TEST (HeadphoneOutputMatch, HeadsetsByTheirOutputInterfaceMicsAndStudiosOnlyByPrefix)
{
    const std::string branded = "AppleUSBAudioEngine:OLVEX:";
    // Each row holds the device name, the device UID, the model UID and the expected answer. Once
    // the maker's prefix is there the UID's ending decides: ":2" is refused for a headset even
    // with a matching model. Without the prefix a headset or wireless headset can still match by
    // model, each by its own product IDs, while a Mic or Studio cannot. The Mix Screen is refused
    // in spite of its prefix and an ending that a Mic would pass with.
    const MatchCase cases[] = {
        { "OLVEX Headset", branded + "OLVEX Headset:HS:2,1", "", true },
        { "OLVEX Headset", branded + "OLVEX Headset:HS:1", "", true },
        { "OLVEX Headset", branded + "OLVEX Headset:HS:2", model (0x0010), false },
        { "OLVEX Headset", "usb-headset:1", model (0x0010), true },
        { "OLVEX Headset", "usb-headset:1", model (0x080B), true },
        { "OLVEX Headset", "usb-headset:2,1", model (0x0010), false }, // without the prefix only ":1" will do
        { "OLVEX Headset", "usb-headset:1", model (0x8010), false },
        { "OLVEX Headset Wireless", "usb-dongle:2,1", model (0x8010), true },
        { "OLVEX Headset Wireless", "usb-dongle:1", model (0x8010), true },
        { "OLVEX Headset Wireless", "usb-dongle:1", model (0x0010), false },
        { "OLVEX Headset Wireless", branded + "OLVEX Headset Wireless:D:2,1", "", true },
        { "OLVEX Mic", branded + "OLVEX Mic:SN:1,2", "", true },
        { "OLVEX Mic", branded + "OLVEX Mic:SN:2,1", "", false },
        { "OLVEX Mic", "usb-mic:1,2", model (0x0001), false },
        { "OLVEX Studio", branded + "OLVEX Studio:SN:1,2", "", true },
        { "OLVEX Studio", "usb-studio:1,2", model (0x0003), false },
        { "OLVEX Mix Screen", branded + "OLVEX Mix Screen:MS:1,2", model (0x0007), false },
    };
    expectMatches (isHeadphoneOutputOf, cases);
}

TEST_F (HeadphoneLoopback, AClientsToneShowsInBothChannelsWithThePeakMovedTowardsMinus15)
{
    // A different tone on each side shows up swapped or mixed channels. The right one has half the
    // amplitude, about 6 dB less, so the left peak sets the offset.
    TonePlayer player (headphones, 1000.0, 0.5f, 3000.0, 0.25f);
    capture.attach ("OLVEX Headset");
    ASSERT_TRUE (capture.isThreadRunning());
    // The whole list is compared, so an extra, missing or reordered message fails too. The 8 bytes
    // per frame are two 4-byte floats.
    EXPECT_EQ (log.messages(), (std::vector<std::string> { "HeadphoneLoopbackCapture: matched output device uid=" + kHeadsetUID,
                                                           "HeadphoneLoopbackCapture tap format: sr=48000 ch=2 bpf=8",
                                                           "HeadphoneLoopbackCapture: tap loopback started sr=48000" }));
    EXPECT_EQ (capture.getSampleRate(), 48000.0f);
    // The filler value 7 proves that a refused read leaves the caller's buffer as it was.
    std::vector<float> none ((size_t) kBins, 7.0f);
    EXPECT_FALSE (capture.getChannelSpectrum (0, none.data()));
    EXPECT_EQ (none, std::vector<float> ((size_t) kBins, 7.0f)) << "nothing before the first spectrum";

    analyseNewSound();
    const auto left = spectrum (0), right = spectrum (1);
    const int leftBin = binOf (1000.0, 48000.0), rightBin = binOf (3000.0, 48000.0);
    EXPECT_EQ (loudestBin (left), leftBin);
    EXPECT_EQ (loudestBin (right), rightBin);
    // The louder peak (about -12 dB) is held and shifted onto -15 dB; the other moves with it.
    const double leftDb = expectedSineBinDb (1000.0, 0.5, 48000.0, leftBin);
    // With a left peak of -12 dB the offset would be -15 - (-12) = -3 dB. The same -3 dB is added
    // to the right channel, so the difference in level between the sides is kept.
    const double offset = -15.0 - leftDb;
    EXPECT_NEAR (Access::offset (capture), offset, 0.01);
    EXPECT_NEAR (left[(size_t) leftBin], -15.0, 0.01);
    EXPECT_NEAR (right[(size_t) rightBin], expectedSineBinDb (3000.0, 0.25, 48000.0, rightBin) + offset, 0.01);
    // Only channels 0 and 1 exist, so 2 is refused even when spectra are ready.
    EXPECT_FALSE (capture.getChannelSpectrum (2, none.data()));
}

TEST_F (HeadphoneLoopback, SilenceTakesTheHoldFromMinus5ToMinus40In3Point5Seconds)
{
    // An amplitude of 4.0 is 18 dB above the 0.5 of the test before, which puts the peak near +6
    // dB. The hold stops at its upper limit of -5 dB, and the offset is -15 - (-5) = -10 dB.
    TonePlayer player (headphones, 1000.0, 4.0f, 1000.0, 4.0f); // above -5 dB
    capture.attach ("OLVEX Headset");
    ASSERT_TRUE (capture.isThreadRunning());
    analyseNewSound();
    EXPECT_EQ (Access::hold (capture), -5.0f);
    EXPECT_EQ (Access::offset (capture), -10.0f);

    player.silence();
    analyseNewSound(); // the first pass of silence
    // The fall of 35 dB in 3.5 s is 0.1 dB for each 10 ms pass. With the pass above counted as the
    // first, the loop ends after 349, where the hold should be near -5 - 34.9 = -39.9 dB, still
    // above the -39.95 tested.
    for (int pass = 2; pass <= 349; ++pass)
        analysisPass();
    EXPECT_GT (Access::hold (capture), -40.0f + 0.05f) << "after 349 passes of 10 ms";
    analysisPass();
    EXPECT_NEAR (Access::hold (capture), -40.0f, 0.01f) << "after 3.5 s";
    // Pass 350 may miss -40 by a rounding error of the many small steps. One more pass must land
    // exactly on the lower limit, which is why the checks after it are exact. The offset is then
    // -15 - (-40) = 25 dB.
    analysisPass();
    EXPECT_EQ (Access::hold (capture), -40.0f);
    EXPECT_EQ (Access::offset (capture), 25.0f);
    const auto left = spectrum (0);
    // The maximum over the bins equals the floor, -140 + 25 = -115 dB, so no bin has anything left
    // of the tone.
    EXPECT_EQ (*std::max_element (left.begin(), left.end()), -140.0f + 25.0f) << "the floor of silence, raised by the offset";
}

TEST_F (HeadphoneLoopback, BelowTheTapsSystemVersionNothingStarts)
{
    // 14.1 lies just under the 14.2 that the log line names. The override ends with this scope, so
    // it does not reach other tests.
    olvex::appenv::ScopedOperatingSystemVersion version ({ 14, 1, 0 });
    capture.attach ("OLVEX Headset");
    EXPECT_FALSE (capture.isThreadRunning());
    EXPECT_TRUE (log.contains ("HeadphoneLoopbackCapture: Core Audio tap API requires macOS 14.2+"));
    EXPECT_EQ (tapCount(), 0u);
    EXPECT_EQ (loopbackAggregates(), 0u);
}

TEST_F (HeadphoneLoopback, AFailureAtAnyStepLeavesNothingBehindAndTheSameAttachTriesAgain)
{
    using Calls = olvex::capture::HalCalls;
    // One way to break the attach: the message it must log, also used as the trace label, and a
    // function that swaps one system call for a failing one.
    struct Step
    {
        const char* logLine;
        void (*breakIt) (Calls&);
    };
    // Being constexpr, it can be used in the lambdas below without a capture. A capture would stop
    // them converting to plain function pointers.
    constexpr OSStatus failed = kAudioHardwareUnspecifiedError;
    // The steps come in the order an attach needs them, so each row leaves more to undo than the
    // one before. When the start fails, a tap, an aggregate and an IO procedure already exist.
    const Step steps[] = {
        { "HeadphoneLoopbackCapture: AudioHardwareCreateProcessTap failed: 2003329396",
          [] (Calls& c) { c.createProcessTap = [] (CATapDescription*, AudioObjectID*) { return failed; }; } },
        { "HeadphoneLoopbackCapture: AudioHardwareCreateAggregateDevice failed: 2003329396",
          [] (Calls& c) { c.createAggregateDevice = [] (CFDictionaryRef, AudioObjectID*) { return failed; }; } },
        { "HeadphoneLoopbackCapture: AudioDeviceCreateIOProcID failed: 2003329396",
          [] (Calls& c) { c.createIOProcID = [] (AudioObjectID, AudioDeviceIOProc, void*, AudioDeviceIOProcID*) { return failed; }; } },
        { "HeadphoneLoopbackCapture: AudioDeviceStart failed: 2003329396",
          [] (Calls& c) { c.start = [] (AudioObjectID, AudioDeviceIOProcID) { return failed; }; } },
    };
    // The log lines spell the code out as a number; this ties that text to the constant.
    static_assert (failed == 2003329396);
    for (auto& step : steps)
    {
        SCOPED_TRACE (step.logLine);
        log.clear();
        // A reference to the capture's own table of calls, not a copy, so a change here is what
        // the next attach uses.
        auto& calls = Access::hal (capture);
        step.breakIt (calls);
        capture.attach ("OLVEX Headset");
        EXPECT_TRUE (log.contains (step.logLine));
        EXPECT_FALSE (capture.isThreadRunning());
        EXPECT_EQ (Access::state (capture), nullptr);
        EXPECT_EQ (tapCount(), 0u);
        EXPECT_EQ (loopbackAggregates(), 0u);
        EXPECT_EQ (casim::ioProcCount (headphones), 0u);

        // A fresh table brings the default calls back. The attach for the same kind must then do
        // its work, which shows that the failed one was not remembered as running.
        calls = Calls {};
        capture.attach ("OLVEX Headset");
        EXPECT_TRUE (capture.isThreadRunning()) << "the same attach again";
        EXPECT_EQ (tapCount(), 1u);
        EXPECT_EQ (loopbackAggregates(), 1u);
        // Needed for the next row as well: on a running capture the same attach does nothing, and
        // the broken call would not be reached.
        capture.detach();
        EXPECT_EQ (tapCount(), 0u);
        EXPECT_EQ (loopbackAggregates(), 0u);
    }
}

TEST_F (HeadphoneLoopback, AnotherDeviceKindMovesTheTapAndDetachingTwiceIsHarmless)
{
    auto mic = casim::stereoDevice ("OLVEX Mic", kMicUID);
    // The headset from SetUp stays connected, so the capture has to move because another kind was
    // asked for and not because its device went away.
    ASSERT_NE (casim::addDevice (mic), 0u);
    capture.attach ("OLVEX Headset");
    ASSERT_TRUE (capture.isThreadRunning());
    log.clear();
    capture.attach ("OLVEX Headset");
    EXPECT_TRUE (log.messages().empty()) << "running for the same kind: nothing to do";

    capture.attach ("OLVEX Mic");
    EXPECT_TRUE (capture.isThreadRunning());
    EXPECT_TRUE (log.contains ("HeadphoneLoopbackCapture: matched output device uid=" + kMicUID));
    // Exactly one tap and one aggregate mean that those of the headset were removed and not just
    // joined by the Mic's.
    EXPECT_EQ (tapCount(), 1u);
    EXPECT_EQ (loopbackAggregates(), 1u);

    log.clear();
    // No Studio has been added. Finding no output still has to end the capture that ran for the
    // Mic.
    capture.attach ("OLVEX Studio");
    EXPECT_FALSE (capture.isThreadRunning());
    EXPECT_EQ (log.messages(), std::vector<std::string> { "HeadphoneLoopbackCapture: no headphone output for prefix=OLVEX Studio" });
    EXPECT_EQ (tapCount(), 0u);
    // The failed attach has already stopped everything, so both calls meet an idle capture.
    capture.detach();
    capture.detach();
    EXPECT_EQ (loopbackAggregates(), 0u);
}

TEST_F (HeadphoneLoopback, ACycleBeyondTheFrameCapacityWritesOnlyTheCapacityAndAFormatWithoutFrameSizeNothing)
{
    capture.attach ("OLVEX Headset");
    ASSERT_TRUE (capture.isThreadRunning());
    auto* state = Access::state (capture);
    auto& left = Access::channel (capture, 0);
    auto& right = Access::channel (capture, 1);
    using olvex::spectrum::SpectrumChannelTestAccess;
    const int before = SpectrumChannelTestAccess::index (left);

    // 2048 stereo frames, or 4096 floats and 16 384 bytes, go in as a single cycle. Each channel
    // may advance by only 512 samples, the frame capacity.
    std::vector<float> samples (2 * 2048, 0.25f);
    AudioBufferList input { 1, { { 2, (UInt32) (samples.size() * sizeof (float)), samples.data() } } };
    // Called directly, with the capture's state as client data, because this lets the test choose
    // a cycle size and a format that the simulated device would not deliver.
    HeadphoneLoopbackCapture::deviceIOProc (0, nullptr, &input, nullptr, nullptr, nullptr, state);
    EXPECT_EQ (SpectrumChannelTestAccess::index (left) - before, 512);
    EXPECT_EQ (SpectrumChannelTestAccess::index (right) - before, 512);

    // With 0 bytes per frame, no number of frames can be derived from the buffer's size. The index
    // must stay at the 512 reached before.
    state->format.mBytesPerFrame = 0;
    HeadphoneLoopbackCapture::deviceIOProc (0, nullptr, &input, nullptr, nullptr, nullptr, state);
    EXPECT_EQ (SpectrumChannelTestAccess::index (left) - before, 512);
}

TEST_F (HeadphoneLoopback, TheEditorsCurvesPeakAtAClientsToneAndItsShowsKeepOrChangeTheCapture)
{
    SharedLookAndFeel shared;
    auto headset = std::make_shared<RecordingHeadset>();
    // start takes the address of a shared pointer to the interface, so this slot has to outlive
    // the calls. The concrete pointer is kept beside it to change the host later.
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    EQPlotCalculator calc;
    juce::Array<HeadsetHeadphonesEQDragControlLeft*> noLeft;
    juce::Array<HeadsetHeadphonesEQDragControlRight*> noRight;
    HeadsetHeadphoneEQPlotLeft left (&calc, &noLeft, nullptr, &shared.lnf);
    HeadsetHeadphoneEQPlotRight right (&calc, &noRight, nullptr, &shared.lnf);
    left.setSize (800, 300);
    right.setSize (800, 300);
    left.loopbackCapture = right.loopbackCapture = &capture;

    TonePlayer player (headphones, 1000.0, 0.5f, 3000.0, 0.25f);
    namespace spectrum = olvex::headphonepages::outputSpectrum;
    ASSERT_TRUE (spectrum::start (&capture, slot.get()));
    ASSERT_TRUE (capture.isThreadRunning());
    // The state's address serves as the capture's identity: if it is the same after the second
    // start, the tap was not torn down and built again.
    const auto* running = Access::state (capture);
    analyseNewSound();
    spectrum::tick (left, right);

    // The highest point of each curve lies at its channel's tone.
    const auto peakHz = [&] (const HeadsetHeadphoneEQPlot& plot) {
        // Screen y grows downwards, so the smallest y is the loudest point. The index of a path
        // element is used as the index into calc.frequencies, which relies on the path having one
        // element for each frequency, in the same order.
        juce::Path::Iterator it (plot.getSpectrumPath());
        float bestY = std::numeric_limits<float>::max();
        size_t best = 0, i = 0;
        while (it.next())
        {
            if (it.y1 < bestY)
                bestY = it.y1, best = i;
            ++i;
        }
        return calc.frequencies[best];
    };
    // The distance is measured in octaves, so the tolerance is equally strict for both tones: 0.03
    // octave allows about 979 to 1021 Hz around 1000 Hz, and 2938 to 3063 Hz around 3000 Hz.
    EXPECT_NEAR (std::log2 (peakHz (left) / 1000.0f), 0.0f, 0.03f) << peakHz (left) << " Hz";
    EXPECT_NEAR (std::log2 (peakHz (right) / 3000.0f), 0.0f, 0.03f) << peakHz (right) << " Hz";

    // A second show on the same headset keeps the running capture.
    ASSERT_TRUE (spectrum::start (&capture, slot.get()));
    EXPECT_EQ (Access::state (capture), running);
    EXPECT_TRUE (capture.isThreadRunning());

    // A Mic host re-attaches for "OLVEX Mic"; with no Mic playing here nothing runs.
    headset->host = HeadphoneEQHost::Mic;
    // start returns true although no output is found, so its result does not tell whether the
    // capture runs; the thread has to be checked for that.
    ASSERT_TRUE (spectrum::start (&capture, slot.get()));
    EXPECT_FALSE (capture.isThreadRunning());
    EXPECT_EQ (log.messages().back(), "HeadphoneLoopbackCapture: no headphone output for prefix=OLVEX Mic");
    spectrum::stop (&capture);
}
