// The microphone test: the recorder's takes, its counter, the route through the duplex unit per
// serial, and the transport's buttons with the device's test-playback row.

#include "MicDevicePagesTestSupport.h"
#include "MicPagesTestSupport.h"

#include "micpages/AudioCallback.h"
#include "micpages/AudioProcess.h"
#include "micpages/TransportPanel.h"

#include <numeric>

using namespace olvex::test;

namespace
{
// At this rate a block of 480 frames lasts 10 ms and a full take of ten seconds is 480000 samples.
constexpr double rate = 48000.0;

/** Drives a recorder block by block with a ramp input (sample k of the input is k + 1), keeping
    what it played on both outputs. */
struct Blocks
{
    explicit Blocks (AudioCallback& c) : callback (c) {}

    // The ramp goes on over every block and every call, recorded or not, so a played sample tells
    // exactly when it came in. The floats stay exact, as whole numbers are up to 16777216 and the
    // longest run here ends near 528000.
    void run (int blocks, int n)
    {
        std::vector<float> in ((size_t) n), left ((size_t) n), right ((size_t) n);
        for (int b = 0; b < blocks; ++b)
        {
            std::iota (in.begin(), in.end(), next);
            next += (float) n;
            // The second input is null although two channels are announced: the recorder must take
            // its sound from the first and not read the other.
            const float* inputs[] = { in.data(), nullptr };
            float* outputs[] = { left.data(), right.data() };
            callback.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, n, {});
            EXPECT_EQ (left, right) << "both outputs play the take";
            // Blocks run while recording are kept too, which is why the tests clear this list
            // before the playback they look at.
            played.push_back (left);
        }
    }

    AudioCallback& callback;
    float next = 1.0f;
    std::vector<std::vector<float>> played;
};
} // namespace

TEST (TestRecording, AStoppedTakeLoopsFromItsStartAndNothingPastItsEndIsPlayed)
{
    AudioCallback callback (rate);
    Blocks blocks (callback);
    callback.recordClicked();
    blocks.run (250, 480); // 2.5 s
    callback.recordClicked();
    ASSERT_EQ (callback.getRecordedLength(), 120000);

    callback.playClicked();
    blocks.played.clear();
    // 600 * 480 = 288000 frames over a take of 120000 play it 2.4 times, so it starts again twice.
    blocks.run (600, 480);
    int loops = 0;
    // The sample that would continue the take. It begins at 1, so the very first block, which also
    // starts at 1, is not counted as a loop.
    float expectedStart = 1.0f;
    for (auto& block : blocks.played)
    {
        // Each block is a run of the take: from where the last one ended, or from its start.
        if (block.front() == 1.0f && expectedStart != 1.0f)
            ++loops;
        else
            ASSERT_EQ (block.front(), expectedStart);
        for (size_t i = 1; i < block.size(); ++i)
            ASSERT_EQ (block[i], block.front() + (float) i);
        // The ramp's value is also the position in the take, so a value above 120000 would be
        // sound from beyond its end.
        ASSERT_LE (block.back(), 120000.0f);
        expectedStart = block.back() + 1.0f;
    }
    EXPECT_EQ (loops, 2);
}

TEST (TestRecording, RecordStopRecordContinuesTheTakeAndPlaybackPlaysBoth)
{
    AudioCallback callback (rate);
    Blocks blocks (callback);
    callback.recordClicked();
    blocks.run (10, 480);
    callback.recordClicked();
    blocks.run (5, 480); // not recorded
    callback.recordClicked();
    blocks.run (10, 480);
    callback.playClicked(); // ends the take and plays it at once
    EXPECT_FALSE (callback.isRecording());
    EXPECT_TRUE (callback.isPlaying());
    // Two parts of 10 * 480 frames; the five blocks between them are left out.
    EXPECT_EQ (callback.getRecordedLength(), 9600);
    blocks.played.clear();
    blocks.run (19, 480);
    // Block 9 is the last of the first part: 9 * 480 + 1 = 4321. By the second part 15 blocks had
    // gone in, so it starts at 15 * 480 + 1 = 7201. Block 18 is its ninth and ends at 24 * 480 =
    // 11520.
    EXPECT_EQ (blocks.played[9].front(), 4321.0f);
    EXPECT_EQ (blocks.played[10].front(), 7201.0f) << "the second part follows the first";
    EXPECT_EQ (blocks.played[18].back(), 11520.0f);
}

TEST (TestRecording, AFullTakeEndsItselfAndRecordingAgainEndsOnTheNextBlock)
{
    AudioCallback callback (rate);
    EXPECT_EQ (callback.getCapacity(), 480000) << "ten seconds at the device's rate";
    Blocks blocks (callback);
    callback.recordClicked();
    // 528000 frames are offered for a capacity of 480000. The thousandth block would fill the take
    // to exactly 480000 and is not taken, so the length stays at 999 * 480 = 479520.
    blocks.run (1100, 480);
    EXPECT_FALSE (callback.isRecording());
    EXPECT_EQ (callback.getRecordedLength(), 479520) << "the last block that fitted";
    callback.recordClicked();
    EXPECT_TRUE (callback.isRecording());
    // Recording starts again on the click, but the next block finds no room: it ends the recording
    // and adds nothing.
    blocks.run (1, 480);
    EXPECT_FALSE (callback.isRecording());
    EXPECT_EQ (callback.getRecordedLength(), 479520);
}

TEST (TestRecording, AShortOrEmptyTakePlaysSilenceBeyondItsEnd)
{
    AudioCallback callback (rate);
    Blocks blocks (callback);
    callback.recordClicked();
    blocks.run (2, 480);
    callback.recordClicked();
    callback.playClicked();
    // Playing and stopping puts the position back to the start. Without that, recording would
    // continue the old take, as in the test above, instead of beginning a new one over it.
    callback.playClicked(); // back at the start, the first take still in the buffer
    callback.recordClicked();
    // Half a block, holding the ramp from 961 to 1200, written over the start of the older take of
    // 960 samples.
    blocks.run (1, 240);
    callback.recordClicked();
    ASSERT_EQ (callback.getRecordedLength(), 240);

    callback.playClicked();
    blocks.played.clear();
    // The take is shorter than a block. Each block plays its 240 samples from the start and fills
    // the rest with zeros, and the next block begins again at the start.
    blocks.run (2, 480);
    for (auto& block : blocks.played)
    {
        EXPECT_EQ (block[239], 1200.0f) << "the short take";
        EXPECT_EQ (block[240], 0.0f) << "not the older take behind it";
        EXPECT_EQ (block[479], 0.0f);
    }

    AudioCallback empty (rate);
    Blocks none (empty);
    empty.playClicked();
    none.run (2, 480);
    EXPECT_EQ (none.played[1], std::vector<float> (480, 0.0f));
}

TEST (TestRecording, TheCounterCountsDownWhileRecordingAndUpWhilePlaying)
{
    struct Case
    {
        int position;
        double rate;
        bool playing;
        const char* text;
    };
    // Values are cut to one decimal, not rounded: 9500 / 96000 = 0.099 s shows 0.0, and 9600 shows
    // 0.1. While recording, the time left is shown: 955200 / 96000 = 9.95 s leaves 0.05 s, shown
    // as 0.0. The last two cases give the same times at half the rate.
    for (auto c : { Case { 0, 96000, false, "10.0s / 10.0s" }, Case { 240000, 96000, false, "7.5s / 10.0s" },
                    Case { 955200, 96000, false, "0.0s / 10.0s" }, Case { 704640, 96000, true, "7.3s / 10.0s" },
                    Case { 9500, 96000, true, "0.0s / 10.0s" }, Case { 9600, 96000, true, "0.1s / 10.0s" }, Case { 352320, 48000, true, "7.3s / 10.0s" },
                    Case { 120000, 48000, false, "7.5s / 10.0s" } })
        EXPECT_EQ (TransportPanel::counterText (c.position, c.rate, c.playing), c.text) << c.position << " at " << c.rate;
}

namespace
{
struct Route : ::testing::Test
{
    // The process is built before this body runs, while the slot is still empty, so it has to look
    // at the slot again when it uses it.
    Route() { slot = device; }

    std::shared_ptr<PageDevice> device = std::make_shared<PageDevice>();
    std::shared_ptr<MicParameterInterface> slot;
    PageAudioDevices audioDevices;
    RecordingUnit unit;
    // Declared last because it is given the slot, the audio devices and the unit; it is destroyed
    // before them.
    AudioProcess process { slot, nullptr, &audioDevices, "OLVEX Mic", unit };
};
} // namespace

TEST_F (Route, EachShowingGivesTheSerialAFreshTakeOnItsOwnDevice)
{
    EXPECT_EQ (process.getSampleRate(), 96000.0f) << "before the spectrum capture ran";
    EXPECT_EQ (process.getActiveCallback(), nullptr);

    // The unit is asked for 96000 but its device runs at 48000. The take follows the device: ten
    // seconds are 480000 samples, where the requested rate would give 960000.
    unit.deviceRate = 48000.0;
    process.setActiveDeviceSN ("A", false);
    ASSERT_EQ (unit.starts.size(), 1u);
    EXPECT_EQ (unit.starts[0].uid, "uid-A");
    EXPECT_EQ (unit.starts[0].rate, 96000.0);
    EXPECT_EQ (unit.starts[0].userData, process.getActiveCallback());
    EXPECT_EQ (process.getActiveCallback()->getCapacity(), 480000);
    // Choosing a device writes the test-playback row once, to 0, so no playback state carries
    // over.
    EXPECT_EQ (device->writesTo (5), std::vector<std::uint32_t> { 0 });
    auto* firstTake = process.getActiveCallback();
    firstTake->recordClicked();

    process.setActiveDeviceSN ("B", false);
    EXPECT_EQ (unit.starts.back().uid, "uid-B");
    const auto stopsBefore = unit.stops;
    process.setActiveDeviceSN ("A", false);
    EXPECT_EQ (unit.stops, stopsBefore + 2) << "once before A's take is replaced, once before the route";
    EXPECT_NE (process.getActiveCallback(), firstTake);
    EXPECT_FALSE (process.getActiveCallback()->isRecording()) << "a fresh, empty take";
    EXPECT_EQ (process.getActiveCallback()->getRecordedLength(), 0);
    EXPECT_TRUE (process.hasTestRoute());

    const auto starts = unit.starts.size();
    // The serial becomes the active one, but the unit is neither started nor stopped, and the
    // process reports no test route for it.
    process.setActiveDeviceSN ("C", true); // a compliant Mic
    EXPECT_EQ (unit.starts.size(), starts);
    EXPECT_EQ (unit.stops, stopsBefore + 2) << "the route of the previous device stays";
    EXPECT_EQ (process.getActiveSerial(), "C");
    EXPECT_FALSE (process.hasTestRoute());
}

TEST_F (Route, AUnitThatCannotBeStoppedKeepsRunningItsRecorderWhichStaysAlive)
{
    process.setActiveDeviceSN ("A", false);
    auto* running = process.getActiveCallback();
    // From here the unit refuses to stop. It still holds the raw pointer to the first recorder as
    // its user data, so that recorder must not be freed when the new take for the same serial
    // replaces it.
    unit.stuck = true;
    process.setActiveDeviceSN ("A", false);
    EXPECT_EQ (unit.starts.size(), 1u) << "the unit is left alone";
    EXPECT_NE (process.getActiveCallback(), running) << "the new take is stored";
    EXPECT_EQ (AudioProcessTestAccess::routed (process), running) << "the unit's recorder lives on";
    EXPECT_EQ (unit.starts[0].userData, running);
    std::vector<float> in (64, 0.5f), out (64, 1.0f);
    const float* inputs[] = { in.data(), in.data() };
    // Stands for the unit's next call on its IO thread. The old recorder is idle, and it must
    // still overwrite the buffer, here filled with 1, with silence.
    AudioCallback::macIOCallbackShim (unit.starts[0].userData, inputs, out.data(), 64);
    EXPECT_EQ (out, std::vector<float> (64, 0.0f));
}

TEST_F (Route, TheTestPlaybackRowIsOneExactlyWhileATakePlays)
{
    SharedLookAndFeel shared;
    TransportPanel panel (process, &shared.lnf);
    panel.setSize (150, 30);
    panel.update();
    EXPECT_EQ (panel.getCounter().getText(), "10.0s / 10.0s");
    // The click is posted, not run at once, so the queue is flushed before the result is checked.
    panel.getRecordButton().triggerClick(); // no recorder: nothing
    flushPosted();
    EXPECT_TRUE (device->writes.empty());

    process.setActiveDeviceSN ("A", false);
    auto& take = *process.getActiveCallback();
    struct Step
    {
        juce::DrawableButton& button;
        std::uint32_t row5;
        bool recording, playing;
    };
    auto& record = panel.getRecordButton();
    auto& play = panel.getPlayButton();
    // Pressing play while recording ends the recording and plays; pressing record while playing
    // does the reverse. Row 5 is 1 after just the steps that leave the take playing.
    for (auto step : { Step { record, 0, true, false }, Step { play, 1, false, true }, Step { play, 0, false, false },
                       Step { play, 1, false, true }, Step { record, 0, true, false }, Step { record, 0, false, false } })
    {
        step.button.triggerClick();
        flushPosted();
        EXPECT_EQ (device->rows[5], step.row5);
        EXPECT_EQ (take.isRecording(), step.recording);
        EXPECT_EQ (take.isPlaying(), step.playing);
        EXPECT_EQ (record.getToggleState(), step.recording);
        EXPECT_EQ (play.getToggleState(), step.playing);
    }

    // The fixture still holds the device itself, so its rows can be read after the slot is
    // emptied. The take plays, but row 5 stays 0 because there is no device to write to.
    slot.reset(); // no device: the clicks still work on the take
    play.triggerClick();
    flushPosted();
    EXPECT_TRUE (take.isPlaying());
    EXPECT_EQ (device->rows[5], 0u);
    // The buttons are centred in the height, (30 - 24) / 2 = 3, with 5 pixels between them: 75 +
    // 24 + 5 = 104.
    EXPECT_EQ (record.getBounds(), juce::Rectangle<int> (75, 3, 24, 24));
    EXPECT_EQ (play.getBounds(), juce::Rectangle<int> (104, 3, 24, 24));
    snapshot (panel, 150, 30, "micpages_transport_playing");
}
