// The microphone spectrum capture on the simulated audio system in manual mode: which input it
// picks for a device kind, what it refuses, and the spectrum of what the device's input carries.
#include "SpectrumCaptureTestSupport.h"
#include "SystemAudioTestSupport.h"

#include "systemaudio/CaptureDevices.h"
#include "usb/UsbSettings.h"

#include <os/log_capture.h>

using namespace olvex::test;
using olvex::capture::isMicInputOf;
using Access = HeadsetMicWasapiCaptureTestAccess;

namespace
{
// Product ids count only together with this vendor id; one of the match cases uses the next id up
// to show it.
constexpr uint16_t kVendor = olvex::usb::makerVendorId;
// Ends in ":1,2", the Mic's input interface, so it qualifies by its UID alone.
const std::string kMicUID = "AppleUSBAudioEngine:OLVEX:OLVEX Mic:SN1B:1,2";

// With zero channels the input stream list stays empty, which makes an output-only device. The
// stereo output is there in either case, so having an output must not affect the choice.
casim::DeviceSpec inputDevice (const std::string& uid, const std::string& modelUID, UInt32 channels = 1)
{
    casim::DeviceSpec device;
    device.name = "Input";
    device.uid = uid;
    device.modelUID = modelUID;
    if (channels > 0)
        device.input.streams = { channels };
    device.output.streams = { 2 };
    return device;
}

// Fixes the vendor, so a case using it varies the product id alone.
std::string model (uint16_t productId)
{
    return casim::usbModelUID ("Device", kVendor, productId);
}

// The log is declared before the capture and so outlives it; messages written while the capture is
// torn down still have a place to go.
class MicSpectrumCapture : public SystemAudioTest
{
protected:
    /** The capture's spectrum of input that arrives from now on. A snapshot is taken once the
        last one was analysed, so the first one after the change still holds older samples: it is
        let go, and the next one holds only new ones. */
    std::vector<float> spectrumOfNewInput (double rate = 48000.0)
    {
        // The filler 99 is no level these tests expect, so bins that getFFT left unwritten would
        // stand out.
        std::vector<float> out ((size_t) kBins, 99.0f);
        casim::setRealTimeCheck (true);
        // The rate has to be the device's own, as the frames are advanced at that pace; a test at
        // 96000 or 44100 passes it in.
        casim::advanceFrames (2 * kBins, rate);
        capture.getFFT (out.data());
        casim::advanceFrames (2 * olvex::spectrum::kSnapshotInterval, rate);
        casim::setRealTimeCheck (false);
        // Where the check is not available its count says nothing, so it is not compared.
        if (casim::realTimeCheckAvailable())
        {
            EXPECT_EQ (casim::realTimeViolations(), 0u) << "the IO procedure locked or allocated";
        }
        // Overwrites the first result, which was fetched only to be dropped.
        capture.getFFT (out.data());
        return out;
    }

    olvex::oslog::Capture log;
    HeadsetMicWasapiCapture capture;
};
} // namespace

TEST (MicInputMatch, EachDeviceKindFindsItsOwnMicrophoneInterface)
{
    const std::string branded = "AppleUSBAudioEngine:OLVEX:";
    // Each row gives the device kind, the UID, the model UID and the expected answer. A device
    // qualifies by the branded UID or by vendor and product id, but in both ways the interface at
    // the end of the UID must fit: a headset takes ":2" or ":2,1" and refuses ":1". Product 0x8010
    // belongs to the wireless kind and is refused for the wired one, with the same ending.
    const MatchCase cases[] = {
        { "OLVEX Mic", branded + "OLVEX Mic:SN1:1,2", "", true },
        { "OLVEX Mic", branded + "OLVEX Mic:SN1:2,1", model (0x0001), false }, // the prefix, but not its input interface
        { "OLVEX Mic", "usb-mic:1,2", model (0x0001), true },
        { "OLVEX Mic", "usb-mic:1,2", model (0x4001), true },
        { "OLVEX Mic", "usb-mic:1,2", model (0x8001), true },
        { "OLVEX Mic", "usb-mic:1,2", model (0x0003), false },
        { "OLVEX Mic", "usb-mic:1,2", casim::usbModelUID ("Device", (uint16_t) (kVendor + 1), 0x0001), false },
        { "OLVEX Studio", branded + "OLVEX Studio:SN3:1,2", "", true },
        { "OLVEX Studio", "usb-studio:1,2", model (0x0003), true },
        { "OLVEX Studio", branded + "OLVEX Mic:SN1:1,2", model (0x0001), false },
        { "OLVEX Headset", branded + "OLVEX Headset:HS:2,1", "", true },
        { "OLVEX Headset", "usb-headset:2", model (0x080B), true },
        { "OLVEX Headset", "usb-headset:2,1", model (0x0010), true },
        { "OLVEX Headset", "usb-headset:1", model (0x0010), false },
        { "OLVEX Headset", "usb-headset:2,1", model (0x8010), false },
        { "OLVEX Headset Wireless", "usb-dongle:2,1", model (0x8010), true },
        { "OLVEX Headset Wireless", branded + "OLVEX Headset Wireless:D1:2", "", true },
        { "OLVEX Headset Wireless", "usb-headset:2,1", model (0x0010), false },
        { "OLVEX Mix", branded + "OLVEX Mix:M1:1,2", model (0x0001), false },
        { "", "usb-mic:1,2", model (0x0001), false },
    };
    expectMatches (isMicInputOf, cases);
}

TEST_F (MicSpectrumCapture, SkipsAggregatesAndDevicesWithoutInputAndLogsTheCandidates)
{
    // A headset without input, one whose own interface does not qualify, and an aggregate of it
    // whose UID would.
    ASSERT_NE (casim::addDevice (inputDevice ("AppleUSBAudioEngine:OLVEX:OLVEX Headset:OUT:2,1", "", 0)), 0u);
    // The product id is a headset's, but the ending ":1" is not its microphone interface.
    ASSERT_NE (casim::addDevice (inputDevice ("usb-headset:1", model (0x0010))), 0u);
    // The aggregate has an input through its member and a UID that would match, so only its being
    // an aggregate keeps it out.
    auto description = hal_test::aggregateDescription ("AppleUSBAudioEngine:OLVEX:OLVEX Headset:AGG:2,1", { "usb-headset:1" }, "usb-headset:1");
    AudioObjectID aggregate = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description, &aggregate), noErr);
    // The description was created by the test and is still the test's to release after the call.
    CFRelease (description);

    // With no match the log lists the inputs that were considered. Only usb-headset:1 appears: the
    // output-only device and the aggregate were dropped before that.
    capture.attach ("OLVEX Headset");
    EXPECT_FALSE (capture.isAttached());
    EXPECT_EQ (log.messages(), (std::vector<std::string> { "HeadsetMicWasapiCapture: no mic device for fragment=OLVEX Headset",
                                                           "  candidate input uid=usb-headset:1 modelUID=" + model (0x0010) }));

    // The first qualifying input in list order is the one.
    ASSERT_NE (casim::addDevice (inputDevice ("usb-headset-b:2", model (0x080B))), 0u);
    // This one qualifies as well, so the result depends on the order in which the devices were
    // added.
    ASSERT_NE (casim::addDevice (inputDevice ("usb-headset-c:2,1", model (0x080B))), 0u);
    log.clear();
    // The earlier failure must not be remembered as an attachment, or this call for the same kind
    // would do nothing. In the log, bpf=4 is one channel of 4-byte floats.
    capture.attach ("OLVEX Headset");
    EXPECT_TRUE (capture.isAttached());
    EXPECT_EQ (log.messages(), (std::vector<std::string> { "HeadsetMicWasapiCapture: matched mic device uid=usb-headset-b:2",
                                                           "HeadsetMicWasapiCapture device input: sr=48000 ch=1 bpf=4 maxFrames=512",
                                                           "HeadsetMicWasapiCapture: capture started sr=48000" }));
}

TEST_F (MicSpectrumCapture, RefusesAnInputThatIsNotFloat32AndTheSameAttachThenTriesAgain)
{
    auto mic = inputDevice (kMicUID, model (0x0001));
    // The device matches by UID and model, so the refusal can only come from its sample format.
    mic.input.format = casim::SampleFormat::SInt24;
    const auto id = casim::addDevice (mic);

    capture.attach ("OLVEX Mic");
    EXPECT_FALSE (capture.isAttached());
    EXPECT_TRUE (log.contains ("HeadsetMicWasapiCapture: device input must be float32"));
    // A refused attach must leave no IO procedure behind on the device.
    EXPECT_EQ (casim::ioProcCount (id), 0u);

    mic.input.format = casim::SampleFormat::Float32;
    // The same device is changed in place, so the id taken above still names it in the counts
    // below.
    ASSERT_TRUE (casim::updateDevice (mic));
    capture.attach ("OLVEX Mic");
    EXPECT_TRUE (capture.isAttached());
    EXPECT_EQ (casim::ioProcCount (id), 1u);

    // Attached to the same kind, a further attach changes nothing.
    log.clear();
    capture.attach ("OLVEX Mic");
    EXPECT_TRUE (log.messages().empty());
    EXPECT_EQ (casim::ioProcCount (id), 1u);

    capture.detach();
    // The second detach finds nothing attached and must be harmless.
    capture.detach();
    EXPECT_FALSE (capture.isAttached());
    EXPECT_EQ (casim::ioProcCount (id), 0u);
}

TEST_F (MicSpectrumCapture, ASinePeaksAtItsBinAtTheLevelOfTheWindowedTransform)
{
    struct Case
    {
        double rate, frequency;
        float level;
    };
    for (const Case c : { Case { 48000.0, 1000.0, 0.5f }, Case { 96000.0, 5000.0, 0.25f }, Case { 44100.0, 440.0, 0.8f } })
    {
        SCOPED_TRACE (c.rate);
        // Each round adds a device with the same UID at another rate, so the earlier one has to go
        // first. The capture was detached at the end of the previous round.
        casim::reset();
        auto mic = inputDevice (kMicUID, model (0x0001));
        mic.sampleRate = c.rate;
        ASSERT_NE (casim::addDevice (mic), 0u);
        ASSERT_TRUE (casim::setInputSignal (kMicUID, -1, casim::Signal::sine (c.frequency, c.level)));

        std::vector<float> untouched ((size_t) kBins, 7.0f);
        // Before anything was captured, getFFT has to leave the caller's buffer as it was; the
        // sevens are compared further down.
        capture.getFFT (untouched.data());
        // A null buffer has to be accepted without a write.
        capture.getFFT (nullptr);
        capture.attach ("OLVEX Mic");
        ASSERT_TRUE (capture.isAttached());
        EXPECT_EQ (capture.getSampleRate(), (float) c.rate);
        // Only the first round can show this: the capture object is shared by all three, and later
        // it has already seen samples.
        if (c.rate == 48000.0)
        {
            EXPECT_EQ (untouched, std::vector<float> ((size_t) kBins, 7.0f)) << "no spectrum before the first capture";
        }

        const auto spectrum = spectrumOfNewInput (c.rate);
        const int bin = binOf (c.frequency, c.rate);
        // The peak's place depends on the rate, so a capture that assumed 48000 would put the
        // tones of the other two rounds in the wrong bin.
        EXPECT_EQ (loudestBin (spectrum), bin);
        EXPECT_NEAR (spectrum[(size_t) bin], expectedSineBinDb (c.frequency, c.level, c.rate, bin), 0.01);
        // The neighbours hold the tone's leakage through the window; checking them pins the
        // window's shape and not just the scaling of the peak.
        for (int k : { bin - 1, bin + 1 })
            EXPECT_NEAR (spectrum[(size_t) k], expectedSineBinDb (c.frequency, c.level, c.rate, k), 0.01) << "beside the peak, bin " << k;
        // Lets go of the device before the next round resets the simulated system under it.
        capture.detach();
    }
}

TEST_F (MicSpectrumCapture, StereoIsTheChannelsMeanAndAQuietRoomIsPushedDown)
{
    auto mic = inputDevice (kMicUID, model (0x0001), 2);
    ASSERT_NE (casim::addDevice (mic), 0u);
    capture.attach ("OLVEX Mic");
    ASSERT_TRUE (capture.isAttached());

    // Two tones, one a channel: each at half its level.
    casim::setInputSignal (kMicUID, 0, casim::Signal::sine (1000.0, 0.5f));
    casim::setInputSignal (kMicUID, 1, casim::Signal::sine (3000.0, 0.5f));
    auto spectrum = spectrumOfNewInput();
    // Averaging halves a tone that is on one channel only: (0.5 + 0) / 2 = 0.25, about 6 dB below
    // the level it was fed at. Taking one channel alone would lose one of the tones.
    for (double f : { 1000.0, 3000.0 })
        EXPECT_NEAR (spectrum[(size_t) binOf (f, 48000.0)], expectedSineBinDb (f, 0.25, 48000.0, binOf (f, 48000.0)), 0.01) << f;

    // One tone against its own inverse: nothing left, a room below -80 dB, shown at the floor.
    casim::setInputSignal (kMicUID, 1, casim::Signal::sine (1000.0, -0.5f));
    // The mean of the two is (0.5 - 0.5) / 2 = 0 at each sample, so silence comes from the mixing
    // and not from a missing signal.
    spectrum = spectrumOfNewInput();
    EXPECT_EQ (spectrum, std::vector<float> ((size_t) kBins, -140.0f));

    // A faint tone (about -86 dB at its bin) is pushed down 100 dB too.
    casim::setInputSignal (kMicUID, -1, casim::Signal::sine (1000.0, 1.0e-4f));
    // About -86 - 100 = -186 dB at the tone's bin, far under the floor, so every bin reads exactly
    // -140 and the vectors can be compared for equality.
    spectrum = spectrumOfNewInput();
    EXPECT_EQ (spectrum, std::vector<float> ((size_t) kBins, -140.0f));
}

TEST_F (MicSpectrumCapture, ACycleLongerThanItsScratchWritesOnlyTheScratchAndAFormatWithoutFrameSizeNothing)
{
    auto mic = inputDevice (kMicUID, model (0x0001));
    mic.bufferFrameSize = 1024;
    const auto id = casim::addDevice (mic);
    // The device really runs cycles of 1024 frames, but the capture cannot learn that and falls
    // back to a scratch of 512.
    casim::setPropertyFailure (id, kAudioDevicePropertyBufferFrameSize, kAudioHardwareUnspecifiedError);
    capture.attach ("OLVEX Mic");
    ASSERT_TRUE (capture.isAttached());
    auto* state = Access::state (capture);
    EXPECT_EQ (state->scratch.size(), 512u) << "the frame size could not be read";

    auto& channel = Access::channel (capture);
    // The channel's write index tells how many samples a cycle delivered.
    const int before = olvex::spectrum::SpectrumChannelTestAccess::index (channel);
    casim::advanceFrames (1024);
    // Of the 1024 frames only the 512 that fit are taken and the rest are dropped; a difference of
    // 1024 would mean writing past the end of the scratch.
    EXPECT_EQ (olvex::spectrum::SpectrumChannelTestAccess::index (channel) - before, 512) << "one cycle of 1024 frames";

    // The same cycle with a format of no frame size.
    std::vector<float> samples (1024, 0.25f);
    // One buffer of one channel, 1024 x 4 = 4096 bytes: valid input, so that only the format can
    // stop it.
    AudioBufferList input { 1, { { 1, (UInt32) (samples.size() * sizeof (float)), samples.data() } } };
    // The frame count cannot be worked out from the byte size when a frame has zero bytes, so the
    // cycle has to be skipped.
    state->format.mBytesPerFrame = 0;
    const int now = olvex::spectrum::SpectrumChannelTestAccess::index (channel);
    // Calls the procedure directly with the state the capture registered; only the input and the
    // state are given.
    HeadsetMicWasapiCapture::deviceIOProc (id, nullptr, &input, nullptr, nullptr, nullptr, state);
    EXPECT_EQ (olvex::spectrum::SpectrumChannelTestAccess::index (channel), now);
}

TEST_F (MicSpectrumCapture, ADeviceThatDiedIsCapturedAfreshWhenItComesBack)
{
    auto mic = inputDevice (kMicUID, model (0x0001));
    ASSERT_NE (casim::addDevice (mic), 0u);
    capture.attach ("OLVEX Mic");
    ASSERT_TRUE (capture.isAttached());

    ASSERT_TRUE (casim::removeDevice (kMicUID));
    // The loss arrives as a notification, so the log can be checked only once those have been
    // delivered.
    ASSERT_TRUE (casim::waitForNotifications());
    EXPECT_TRUE (log.contains ("HeadsetMicWasapiCapture: device not alive, skipping IO proc"));

    // Plugged back in under a new id, with a tone on it.
    const auto id = casim::addDevice (mic);
    casim::setInputSignal (kMicUID, -1, casim::Signal::sine (1000.0, 0.5f));
    log.clear();
    // The capture was attached to this same kind, and normally a repeated attach changes nothing.
    // Here it must notice that its device died and search again, or it would stay tied to an id
    // that is gone.
    capture.attach ("OLVEX Mic");
    EXPECT_TRUE (log.contains ("HeadsetMicWasapiCapture: matched mic device uid=" + kMicUID));
    // The IO procedure has to be on the new id, exactly once.
    EXPECT_EQ (casim::ioProcCount (id), 1u);
    // The tone is set only on the returned device, so its peak proves that samples flow from
    // there.
    EXPECT_EQ (loudestBin (spectrumOfNewInput()), binOf (1000.0, 48000.0));
}
