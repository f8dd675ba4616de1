// The tones as they reach the simulated headphones (manual IO, sample-exact, under the real-time
// check), the choice of the headphone output and the hold on its volume.
#include "HearingTestSupport.h"

#include <os/log_capture.h>

#include <cmath>

// Compares what a simulated audio device records, sample by sample, with a presentation rendered
// for the same ear, frequency, level and rate. The lower tests hand tones straight to a playback
// source, while the others run a whole hearing assessment on simulated devices and look at its
// output choice and volume hold. Two clocks move separately: one fires the assessment's timers,
// the other advances audio frames, so a tone is first triggered and then played. The simulated
// devices are shared state, which is why loops reset them before each case. The access struct here
// lets a test hold the source's lock itself.
struct TonePlaybackSourceTestAccess
{
    static juce::SpinLock& lock (TonePlaybackSource& source) { return source.lock; }
};

using namespace hearing_test;
using olvex::hearing::OutputDeviceManager;
using olvex::hearing::SourcePlayer;

namespace
{
/** Plays a source on a device of the simulation, IO under the real-time check. */
struct Rig
{
    // The device becomes the default output before the manager is initialised, so that is the one
    // it opens. The real-time check comes last, which keeps the set-up's own work out of its
    // count. A constructor cannot use the ASSERT macros, hence EXPECT throughout.
    explicit Rig (const casim::DeviceSpec& description) : uid (description.uid)
    {
        const auto id = casim::addDevice (description);
        EXPECT_EQ (hal_test::set (kAudioObjectSystemObject, hal_test::address (kAudioHardwarePropertyDefaultOutputDevice), id), noErr);
        EXPECT_EQ (output.initialise (0, 2), "");
        player.setSource (&tone);
        output.addAudioCallback (&player);
        casim::startRecording (uid, 200'000);
        casim::setRealTimeCheck (true);
    }

    // Members are destroyed in reverse order, the tone and player before the output. Closing the
    // device first ends the IO that would otherwise still call them.
    ~Rig()
    {
        casim::setRealTimeCheck (false);
        output.closeAudioDevice();
    }

    // Fails if the real-time check is neither available nor deliberately standing aside, so a
    // check that silently did not run is noticed. Violations are counted only where it is
    // available.
    std::vector<std::vector<float>> recorded()
    {
        EXPECT_TRUE (casim::realTimeCheckAvailable() || casim::realTimeCheckStandsAside());
        if (casim::realTimeCheckAvailable())
        {
            EXPECT_EQ (casim::realTimeViolations(), 0u);
        }
        return casim::recording (uid).channels;
    }

    std::string uid;
    OutputDeviceManager output;
    SourcePlayer player;
    TonePlaybackSource tone;
};

class HearingTones : public HearingTest
{
};
class HearingOutput : public HearingTest
{
};
} // namespace

TEST_F (HearingTones, PresentationsAreThreePipsOfTheirLevelForOneEar)
{
    struct Case
    {
        double rate;
        int pip, gap, ramp, total;
    };
    // Each length is one frame under 160, 80 and 10 ms: 7679, 3839 and 479 at 48 kHz. The total is
    // three pips and two gaps, 3 * 7679 + 2 * 3839 = 30715, with no gap after the last pip.
    for (const auto c : { Case { 48000.0, 7679, 3839, 479, 30715 }, Case { 44100.0, 7055, 3527, 440, 28219 },
                          Case { 96000.0, 15359, 7679, 959, 61435 } })
    {
        const auto lengths = TonePlaybackSource::lengthsAt (c.rate);
        EXPECT_EQ (lengths.pip, c.pip);
        EXPECT_EQ (lengths.gap, c.gap);
        EXPECT_EQ (lengths.ramp, c.ramp);
        const auto buffer = TonePlaybackSource::renderPresentation (1, 1000, 0, c.rate);
        EXPECT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.getNumSamples(), c.total);
        EXPECT_EQ (buffer.getMagnitude (0, 0, c.total), 0.0f) << "only the presented ear";
        // Each pip starts at phase 0 and ramps in and out; the gaps are silent.
        const auto* right = buffer.getReadPointer (1);
        for (int k = 0; k < 3; ++k)
        {
            const int start = k * (c.pip + c.gap);
            EXPECT_EQ (right[start], 0.0f);
            // The comparison is exact, so the expression has to keep this order of float
            // operations. The second sample is one step of the sine at amplitude 0.2, scaled by
            // the first step of the ramp.
            EXPECT_EQ (right[start + 1], std::sin (1.0f / (float) c.rate * 6.2831855f * 1000.0f) * 0.2f * (1.0f / (float) c.ramp));
            EXPECT_EQ (right[start + c.pip - 1], 0.0f);
            if (k < 2)
            {
                EXPECT_EQ (buffer.getMagnitude (1, start + c.pip, c.gap), 0.0f);
            }
        }
    }

    struct Level
    {
        int frequency, level;
        float peak;
    };
    // The peaks imply offsets of 5 dB at 250 Hz, 2.5 dB at 500 Hz and 0 at 1000 Hz: 0.2 * 10^(15 /
    // 20) = 1.1247. That value is above full scale and must come through unclipped. The tolerance
    // is relative, so the very quiet level is checked as strictly as the loud one.
    for (const auto l : { Level { 250, 10, 1.1246827f }, Level { 500, 0, 0.26670e0f }, Level { 1000, -75, 0.0000355656f } })
        EXPECT_NEAR (TonePlaybackSource::renderPresentation (0, l.frequency, l.level, 48000.0).getMagnitude (0, 0, 30715), l.peak,
                     l.peak * 2e-3f)
            << l.frequency << " Hz at " << l.level << " dB: 0.2 x 10^((L + O) / 20), nothing limits it";
}

TEST_F (HearingTones, AnOutputPlaysThePresentedEarOnlyAndNothingPastTwoChannels)
{
    struct Case
    {
        int channels, ear;
    };
    // Ear 0 is the first channel and ear 1 the second. Four channels show that the third and
    // fourth stay silent, and one channel with ear 1 shows that the tone is dropped rather than
    // moved to the other ear.
    for (const auto c : { Case { 2, 0 }, Case { 2, 1 }, Case { 4, 1 }, Case { 1, 0 }, Case { 1, 1 } })
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels, ear " + std::to_string (c.ear));
        casim::reset();
        Rig rig (makersDevice ("OLVEX Studio", ProductId::studio, c.channels));
        const auto presentation = TonePlaybackSource::renderPresentation (c.ear, 750, -20, 48000.0);
        casim::advanceFrames (1024);
        // A copy is handed over, because the presentation is still needed for the comparison
        // below.
        rig.tone.handOff (juce::AudioBuffer<float> (presentation));
        casim::advanceFrames (40'000);
        const auto channels = rig.recorded();
        ASSERT_EQ ((int) channels.size(), c.channels);
        const bool heard = c.ear < c.channels;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            if (ch == c.ear && heard)
            {
                const auto onset = onsetIn (channels[(size_t) ch]);
                EXPECT_TRUE (plays (channels[(size_t) ch], onset, presentation.getReadPointer (c.ear), 30715));
                EXPECT_LT (onset, 1024u + 3 * 512u) << "played from the next cycle on";
            }
            else
                EXPECT_TRUE (silent (channels[(size_t) ch])) << ch;
        }
    }
}

TEST_F (HearingTones, ANewHandOffCutsTheOldToneAndSilenceComesAtOnce)
{
    Rig rig (makersDevice ("OLVEX Studio", ProductId::studio));
    const auto first = TonePlaybackSource::renderPresentation (0, 1000, 0, 48000.0);
    const auto second = TonePlaybackSource::renderPresentation (0, 3000, -10, 48000.0);
    rig.tone.handOff (juce::AudioBuffer<float> (first));
    // 4096 frames are eight whole cycles of 512, so the change falls on a cycle boundary. The
    // first pip lasts 7679 frames, so the old tone is cut in mid-pip.
    casim::advanceFrames (4096);
    rig.tone.handOff (juce::AudioBuffer<float> (second));
    // Four more cycles, which again end inside a pip; silence here cannot be mistaken for a gap in
    // the presentation.
    casim::advanceFrames (2048);
    rig.tone.silence();
    casim::advanceFrames (8192);

    // The first for exactly the frames the cycles took before the second came, the second from
    // its first frame for those before the silence, then nothing.
    std::vector<float> expected (4096, 0.0f);
    std::copy_n (first.getReadPointer (0), 4096, expected.begin());
    expected.insert (expected.end(), second.getReadPointer (0), second.getReadPointer (0) + 2048);
    const auto left = rig.recorded()[0];
    const auto onset = onsetIn (left);
    EXPECT_TRUE (plays (left, onset, expected.data(), expected.size()));
}

TEST_F (HearingTones, ABlockThatFindsTheLockTakenIsSilentAndLosesNothing)
{
    TonePlaybackSource tone;
    const auto presentation = TonePlaybackSource::renderPresentation (1, 2000, 0, 48000.0);
    tone.handOff (juce::AudioBuffer<float> (presentation));
    juce::AudioBuffer<float> block (2, 256);
    {
        const juce::SpinLock::ScopedLockType held (TonePlaybackSourceTestAccess::lock (tone));
        // The block is filled with ones so that silence has to be written; a source that merely
        // returned would leave them in place.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 1.0f, 256);
        // This runs on the thread that already holds the lock, and a SpinLock is not re-entrant.
        // The source must only try the lock, since waiting for it would hang here.
        tone.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f) << "silence while the message thread holds the lock";
    }
    // With the lock free again, the presentation starts at frame 0: the silent block must not have
    // moved the play position.
    tone.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (block.getSample (1, i), presentation.getSample (1, i)) << "from its first frame: " << i;
    EXPECT_EQ (block.getMagnitude (0, 0, 256), 0.0f);
}

TEST_F (HearingTones, ATestPlaysOnTheMicsHeadphonesSampleExact)
{
    struct Case
    {
        double rate;
        int length;
    };
    // The second rate shows that the tone is rendered for the device's own rate: the same
    // presentation is 28219 frames at 44.1 kHz instead of 30715.
    for (const auto c : { Case { 48000.0, 30715 }, Case { 44100.0, 28219 } })
    {
        SCOPED_TRACE (c.rate);
        casim::reset();
        // The map of display names is separate from the simulation and is emptied as well, before
        // the devices of this case are added.
        MacAudioDeviceDisplayNameUIDMapTestAccess::clear();
        casim::addDevice (speakers());
        const auto mic = makersDevice ("OLVEX Mic", ProductId::mic, 2, c.rate);
        casim::addDevice (mic);
        auto engine = makeEngine ("OLVEX Mic");
        // Both devices are recorded from before the start, so a tone that strays to the speakers
        // at any point of the test is caught.
        casim::startRecording (mic.uid, 100'000);
        casim::startRecording ("speakers-uid", 100'000);
        engine->startTest();
        EXPECT_EQ (Access::own (*engine).getCurrentDeviceName(), "Headphones (OLVEX Mic)");
        EXPECT_EQ (Access::tone (*engine).getSampleRate(), c.rate);
        casim::setRealTimeCheck (true);
        casim::advanceFrames (4096, c.rate);
        clock.advance (1000); // the screening tone, left ear
        // This is longer than the presentation at either rate, so the tone has finished when the
        // test is stopped.
        casim::advanceFrames (40'000, c.rate);
        engine->stopTest(); // the audio path goes within one block
        casim::advanceFrames (4096, c.rate);
        casim::setRealTimeCheck (false);
        if (casim::realTimeCheckAvailable())
        {
            EXPECT_EQ (casim::realTimeViolations(), 0u);
        }

        const auto channels = casim::recording (mic.uid).channels;
        const auto expected = TonePlaybackSource::renderPresentation (0, 1000, 0, c.rate);
        EXPECT_EQ (expected.getNumSamples(), c.length);
        EXPECT_TRUE (plays (channels[0], onsetIn (channels[0]), expected.getReadPointer (0), (size_t) c.length));
        EXPECT_TRUE (silent (channels[1]));
        EXPECT_TRUE (silent (casim::recording ("speakers-uid").channels[0])) << "the default output hears nothing";
        // The engine still exists at this point, so it is the stop and not the destructor that
        // must have removed the IO callback.
        EXPECT_EQ (casim::ioProcCount (casim::deviceForUID (mic.uid)), 0u);
    }
}

TEST_F (HearingTones, TeardownSilencesAToneWithinOneBlock)
{
    const auto mic = makersDevice ("OLVEX Mic", ProductId::mic);
    auto engine = makeEngine ("OLVEX Mic");
    casim::startRecording (mic.uid, 100'000);
    engine->startTest();
    clock.advance (1000);
    casim::advanceFrames (3000); // 5 cycles of 512 played, the 6th falls due at 3072
    engine->stopTest();
    casim::advanceFrames (20'000);
    const auto left = casim::recording (mic.uid).channels[0];
    const auto expected = TonePlaybackSource::renderPresentation (0, 1000, 0, 48000.0);
    // Exactly 2560 frames are expected. They end inside the first pip, so it is the teardown that
    // cuts the tone and not one of its own gaps.
    EXPECT_TRUE (plays (left, onsetIn (left), expected.getReadPointer (0), 5 * 512));
}

TEST_F (HearingTones, AWarmDeviceServesOneTestAndIsDeletedAtItsTeardown)
{
    const auto mic = makersDevice ("OLVEX Mic", ProductId::mic);
    auto warm = std::make_unique<OutputDeviceManager>();
    ASSERT_EQ (warm->initialise (0, 2), "");
    ASSERT_EQ (warm->setOutputDevice ("Headphones (OLVEX Mic)"), "");
    // Ownership moves to the engine class in the next line. The raw pointer is kept only to
    // compare identity, and the object behind it is gone after the first stopTest.
    auto* warmDevice = warm.get();
    HearingAssessment::storeWarmDevice (std::move (warm));

    auto engine = makeEngine ("OLVEX Mic");
    engine->startTest();
    EXPECT_EQ (Access::active (*engine), warmDevice);
    EXPECT_FALSE (Access::own (*engine).isOpen());
    EXPECT_TRUE (Access::pinned (*engine)) << "the hold finds the warm device's output";
    // One callback on the Mic means that the engine took over the open device and did not open it
    // a second time.
    EXPECT_EQ (casim::ioProcCount (micId), 1u);
    engine->stopTest();
    EXPECT_EQ (HearingAssessment::s_warmDevice, nullptr);
    EXPECT_EQ (casim::ioProcCount (micId), 0u);

    // The warm device was used up by the first test, so the second one has to open the engine's
    // own output.
    engine->startTest();
    EXPECT_EQ (Access::active (*engine), &Access::own (*engine));
    EXPECT_EQ (casim::ioProcCount (micId), 1u);
    engine->stopTest();

    // One still held when the framework shuts down goes with its objects, not after them.
    auto another = std::make_unique<OutputDeviceManager>();
    ASSERT_EQ (another->initialise (0, 2), "");
    // No test takes this one, so it stays in the static holder, open on the default output, until
    // the shutdown objects are deleted.
    HearingAssessment::storeWarmDevice (std::move (another));
    EXPECT_EQ (casim::ioProcCount (speakersId), 1u);
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (HearingAssessment::s_warmDevice, nullptr);
    EXPECT_EQ (casim::ioProcCount (speakersId), 0u);
}

TEST_F (HearingOutput, TheHeadphoneOutputIsChosenByName)
{
    struct Case
    {
        const char* prefix;
        juce::StringArray names;
        const char* chosen;
    };
    // The whole name must be "Headphones (prefix)", compared without regard to case and returned
    // in the list's own spelling. An empty prefix stands for the OLVEX Headset. A plain device
    // name, another product or an empty list gives no match, and of two similar names the one
    // without the trailing 2 is taken.
    const Case cases[] = {
        { "", { "Speakers", "Headphones (OLVEX Headset)", "Headphones (OLVEX Headset) 2" }, "Headphones (OLVEX Headset)" },
        { "", { "Headphones", "Headphones (Other)" }, "" },
        { "", { "OLVEX Headset", "headphones (olvex headset)" }, "headphones (olvex headset)" },
        { "OLVEX Mic", { "Microphone (OLVEX Mic)", "HEADPHONES (olvex mic)" }, "HEADPHONES (olvex mic)" },
        { "OLVEX Mic", { "OLVEX Mic", "Headphones (OLVEX Studio)" }, "" },
        { "OLVEX Studio", { "Headphones (OLVEX Studio)", "Headphones (OLVEX Studio) 2" }, "Headphones (OLVEX Studio)" },
        { "OLVEX Studio", {}, "" },
    };
    HearingAssessment engine;
    for (const auto& c : cases)
    {
        engine.targetPrefix = c.prefix;
        EXPECT_EQ (engine.findTargetHeadphoneOutputName (c.names), c.chosen) << c.prefix << ": " << c.names.joinIntoString ("|");
    }
}

TEST_F (HearingOutput, TheVolumeIsHeldAndPutBack)
{
    struct Case
    {
        const char* device;
        unsigned productId;
        float pin;
    };
    // The pinned level depends on the product: half volume for the Headset and full volume for the
    // Mic and Studio.
    for (const auto c : { Case { "OLVEX Headset", ProductId::headset, 0.5f }, Case { "OLVEX Mic", ProductId::mic, 1.0f },
                          Case { "OLVEX Studio", ProductId::studio, 1.0f } })
    {
        SCOPED_TRACE (c.device);
        casim::reset();
        MacAudioDeviceDisplayNameUIDMapTestAccess::clear();
        casim::addDevice (speakers());
        const auto id = casim::addDevice (makersDevice (c.device, c.productId));
        // Set before the test starts, so this is the level the engine must save and bring back at
        // the end.
        setVolume (id, 0.3f);
        auto engine = makeEngine (c.device);
        olvex::oslog::Capture log;
        engine->startTest();
        EXPECT_EQ (volumeOf (id), c.pin);
        const auto name = "Headphones (" + juce::String (c.device) + ")";
        EXPECT_TRUE (log.contains ("HearingAssessment: pinned " + name.toStdString () + " to " + (c.pin == 0.5f ? "0.50" : "1.00")
                                   + " (saved 0.30)"))
            << juce::StringArray (log.messages().empty() ? "" : log.messages().back().c_str()).joinIntoString ("");

        // The hold looks at the volume every 250 ms and tolerates small differences, so a device
        // that rounds its volume slightly is not rewritten on each look.
        setVolume (id, c.pin - 0.005f);
        clock.advance (250);
        EXPECT_EQ (volumeOf (id), c.pin - 0.005f) << "0.005 away is left alone";
        setVolume (id, c.pin - 0.02f);
        // One millisecond before the next look is due the changed volume must still stand; the
        // last millisecond triggers the correction.
        clock.advance (249);
        EXPECT_EQ (volumeOf (id), c.pin - 0.02f);
        clock.advance (1);
        EXPECT_EQ (volumeOf (id), c.pin) << "0.02 away is put back within 250 ms";

        engine->stopTest();
        EXPECT_EQ (volumeOf (id), 0.3f);
        EXPECT_FALSE (Access::pinned (*engine));
        EXPECT_FALSE (Access::timerRunning (*engine, 3));
    }
}

TEST_F (HearingOutput, AChannelsOnlyDeviceIsReadOnOneAndWrittenOnOneAndTwo)
{
    struct Case
    {
        int channels;
    };
    // The case with one channel has no second volume to write, and the hold must still count as
    // set.
    for (const auto c : { Case { 2 }, Case { 1 } })
    {
        SCOPED_TRACE (c.channels);
        casim::reset();
        MacAudioDeviceDisplayNameUIDMapTestAccess::clear();
        auto description = makersDevice ("OLVEX Mic", ProductId::mic, c.channels);
        description.output.volume = casim::VolumeControls::PerChannel;
        const auto id = casim::addDevice (description);
        // The two channels start at different levels to show which one is read: 0.4 from channel 1
        // is saved, and 0.6 from channel 2 is not.
        setVolume (id, 0.4f, 1);
        if (c.channels == 2)
            setVolume (id, 0.6f, 2);
        auto engine = makeEngine ("OLVEX Mic");
        engine->startTest();
        EXPECT_TRUE (Access::pinned (*engine)) << "channel 1's write counts";
        EXPECT_EQ (Access::savedVolume (*engine), 0.4f);
        EXPECT_EQ (volumeOf (id, 1), 1.0f);
        if (c.channels == 2)
        {
            EXPECT_EQ (volumeOf (id, 2), 1.0f);
        }
        // Moving channel 1 alone is enough for the hold to act, as that is the channel it reads.
        setVolume (id, 0.5f, 1);
        clock.advance (250);
        EXPECT_EQ (volumeOf (id, 1), 1.0f);
        engine->stopTest();
        EXPECT_EQ (volumeOf (id, 1), 0.4f) << "the user's volume comes back";
        if (c.channels == 2)
        {
            // Channel 2 began at 0.6 but returns to 0.4, because a single saved volume is written
            // to both channels.
            EXPECT_EQ (volumeOf (id, 2), 0.4f);
        }
    }
}

TEST_F (HearingOutput, WithoutAMatchOrAVolumeTheTestRunsUnheld)
{
    // A headset test with only the Mic present: the default output, no hold.
    olvex::oslog::Capture log;
    // The fixture already provides the speakers and the Mic, so no output name matches the
    // Headset.
    auto headset = makeEngine ("OLVEX Headset");
    headset->startTest();
    EXPECT_TRUE (headset->isRunning());
    EXPECT_FALSE (Access::pinned (*headset));
    EXPECT_EQ (Access::own (*headset).getCurrentDeviceName(), "Speakers");
    EXPECT_TRUE (log.contains ("HearingAssessment: no headphone output to pin for prefix="));
    headset->stopTest();

    // A device without volume controls: nothing held, nothing restored.
    casim::reset();
    MacAudioDeviceDisplayNameUIDMapTestAccess::clear();
    auto description = makersDevice ("OLVEX Mic", ProductId::mic);
    // The output name matches this time, so it is the missing volume control alone that prevents
    // the hold.
    description.output.volume = casim::VolumeControls::None;
    casim::addDevice (description);
    auto mic = makeEngine ("OLVEX Mic");
    mic->startTest();
    EXPECT_TRUE (mic->isRunning());
    EXPECT_FALSE (Access::pinned (*mic));
    mic->stopTest();
}

TEST_F (HearingOutput, AHeldDeviceThatGoesIsNotRestoredAndItsHoldIsCleared)
{
    setVolume (micId, 0.3f);
    auto engine = makeEngine ("OLVEX Mic");
    engine->startTest();
    ASSERT_TRUE (Access::pinned (*engine));
    casim::removeDevice (makersDevice ("OLVEX Mic", ProductId::mic).uid);
    // Four looks of the hold fall due while the device is missing, and they must pass without harm
    // before the test is stopped.
    clock.advance (1000);
    engine->stopTest();
    EXPECT_FALSE (Access::pinned (*engine));
    // -1 marks that no volume is saved or pinned. Clearing these with the name keeps a later test
    // from restoring a level that belonged to the lost device.
    EXPECT_EQ (Access::savedVolume (*engine), -1.0f);
    EXPECT_EQ (Access::pinVolume (*engine), -1.0f);
    EXPECT_EQ (Access::pinnedOutputName (*engine), "");
}

TEST_F (HearingOutput, AnOutputThatCannotBeOpenedLeavesThePreviousOnePlaying)
{
    const auto studio = casim::addDevice (makersDevice ("OLVEX Studio", ProductId::studio));
    OutputDeviceManager output;
    ASSERT_EQ (output.initialise (0, 2), "");
    EXPECT_EQ (output.getCurrentDeviceName(), "Speakers");
    EXPECT_TRUE (output.getOutputDeviceNames().contains ("Headphones (OLVEX Studio)"));
    SourcePlayer player;
    // The player has no source and is added only so that the device has a callback to run.
    output.addAudioCallback (&player);

    // The Studio stays listed but its stream configuration can no longer be read, so opening it
    // fails. The next call tries a name that is not listed at all. setOutputDevice reports both by
    // returning a text, which is empty on success.
    casim::setPropertyFailure (studio, kAudioDevicePropertyStreamConfiguration, kAudioHardwareUnspecifiedError);
    EXPECT_NE (output.setOutputDevice ("Headphones (OLVEX Studio)"), "");
    EXPECT_NE (output.setOutputDevice ("Headphones (Nothing)"), "");
    EXPECT_EQ (output.getCurrentDeviceName(), "Speakers");
    EXPECT_EQ (output.getDeviceID(), speakersId);
    // After both failures the speakers still have exactly one callback, neither lost nor
    // registered twice.
    EXPECT_EQ (casim::ioProcCount (speakersId), 1u);

    // A switch that succeeds moves the IO: the Mic is open and the speakers are left without a
    // callback.
    EXPECT_EQ (output.setOutputDevice ("Headphones (OLVEX Mic)"), "");
    EXPECT_EQ (output.getDeviceID(), micId);
    EXPECT_EQ (output.getSampleRate(), 48000.0);
    EXPECT_EQ (casim::ioProcCount (speakersId), 0u);
    output.closeAudioDevice();
    EXPECT_EQ (casim::ioProcCount (micId), 0u);
}
