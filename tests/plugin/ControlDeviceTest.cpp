// The control device driven only as the application drives it: found by UID, its custom properties
// written and read through the HAL. Modes and what they show, malformed values, the application
// leaving.
#include "plugin/PlugInTestSupport.h"

#include <os/log_capture.h>

#include <set>

using namespace plugin_test;
namespace proto = olvex::mixscreen;

namespace
{
// Seven outputs and five inputs. Several modes are expected to show exactly this set, so a device
// added to or removed from those modes has to be changed here too.
const std::vector<std::string> kMixScreenVisible = {
    "OlvexMixScreen_Chat_Out_UID",       "OlvexMixScreen_Music_Out_UID",   "OlvexMixScreen_Game_Out_UID",
    "OlvexMixScreen_Browser_Out_UID",    "OlvexMixScreen_System_Out_UID",  "OlvexMixScreen_Aux1_Out_UID",
    "OlvexMixScreen_Aux2_Out_UID",       "OlvexMixScreen_AudienceMix_In_UID", "OlvexMixScreen_ChatMic_In_UID",
    "OlvexMixScreen_VODTrack_In_UID",    "OlvexMixScreen_VODTrack2_In_UID", "OlvexMixScreen_VODTrack3_In_UID",
};

/** The UIDs of the plug-in's devices a client listing devices sees. */
std::set<std::string> listedPlugInDevices()
{
    // The plug-in's own device list is the source, and isListed decides which of its entries
    // count. A set makes the comparisons independent of the order of the list.
    std::set<std::string> listed;
    for (auto id : plugInArray<AudioObjectID> (kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList))
    {
        const auto uid = plugInString (id, kAudioDevicePropertyDeviceUID);
        if (isListed (uid))
            listed.insert (uid);
    }
    return listed;
}

// A different n gives a different frequency, 370 for n = 1, so signals can be told apart.
casim::Signal tone (int n)
{
    return casim::Signal::sine (300.0 + 70.0 * n, 0.1f);
}

class ControlDeviceProperties : public PlugInTest
{
protected:
    // The base fixture is set up first; then the process takes the companion application's bundle
    // ID, so the control device sees its writes as coming from that application.
    void SetUp() override
    {
        PlugInTest::SetUp();
        casim::setHostProcessBundleID (proto::kCompanionAppBundleID);
    }
    // Expects the write itself to succeed, also for a text that names no mode: such a text is
    // ignored without an error, and its effect has to be checked separately.
    void setMode (const std::string& mode) { EXPECT_EQ (setControl (proto::kMixerModeProperty, str (mode)), noErr) << mode; }
};
} // namespace

TEST_F (ControlDeviceProperties, ListsItsSevenPropertiesAndAnswersAsTheApplicationExpects)
{
    const auto control = controlDevice();
    ASSERT_NE (control, kAudioObjectUnknown);
    auto a = address (kAudioObjectPropertyCustomPropertyInfoList);
    UInt32 size = 0;
    ASSERT_EQ (AudioObjectGetPropertyDataSize (control, &a, 0, nullptr, &size), noErr);
    // The size asked for first decides how many entries the array gets, so the second call has
    // room for the whole list.
    std::vector<AudioServerPlugInCustomPropertyInfo> infos (size / sizeof (AudioServerPlugInCustomPropertyInfo));
    ASSERT_EQ (AudioObjectGetPropertyData (control, &a, 0, nullptr, &size, infos.data()), noErr);
    const std::pair<UInt32, UInt32> expected[] = {
        { 'ovmm', kAudioServerPlugInCustomPropertyDataTypeCFString },     { 'ovns', kAudioServerPlugInCustomPropertyDataTypeCFString },
        { 'ovnk', kAudioServerPlugInCustomPropertyDataTypeCFPropertyList }, { 'ovnr', kAudioServerPlugInCustomPropertyDataTypeCFPropertyList },
        { 'oali', kAudioServerPlugInCustomPropertyDataTypeCFPropertyList }, { 'ovwr', kAudioServerPlugInCustomPropertyDataTypeCFPropertyList },
        { 'ovst', kAudioServerPlugInCustomPropertyDataTypeCFPropertyList },
    };
    // An ASSERT, because the loop below indexes the expected table by the position in the returned
    // list. The order of the properties is checked along with their selectors and types.
    ASSERT_EQ (infos.size(), std::size (expected));
    for (size_t i = 0; i < infos.size(); ++i)
    {
        EXPECT_EQ (infos[i].mSelector, expected[i].first) << i;
        EXPECT_EQ (infos[i].mPropertyDataType, expected[i].second) << i;
    }

    // Settable as the plug-in says: all but the aggregate rate and the knob activity.
    for (auto [selector, settable] : { std::pair<UInt32, bool> { 'ovmm', true }, { 'ovns', false }, { 'ovnk', false }, { 'ovnr', true },
                                       { 'oali', true }, { 'ovwr', true }, { 'ovst', true } })
    {
        const auto property = address (selector);
        // Starts as the opposite of the expected answer, so a call that returns success without
        // writing an answer fails the comparison.
        Boolean answer = ! settable;
        EXPECT_EQ (AudioObjectIsPropertySettable (control, &property, &answer), noErr);
        EXPECT_EQ ((bool) answer, settable) << selector;
    }

    setMode ("mix");
    auto mode = getControl ('ovmm');
    EXPECT_EQ (cfText ((CFStringRef) mode.get()), "unused") << "the mode is never reported back";
    auto rate = getControl ('ovns');
    EXPECT_EQ (cfText ((CFStringRef) rate.get()), "96000.000000");
    EXPECT_NE (setControl ('ovns', str ("48000")), noErr) << "read-only";
    EXPECT_NE (setControl ('ovnk', dict ({})), noErr) << "read-only";
    for (UInt32 writeOnly : { 'ovnr', 'oali', 'ovwr', 'ovst' })
    {
        // Starts as an error, so noErr can only come from the read. Reading a write-only property
        // is expected to succeed and give no value, rather than to fail.
        OSStatus status = -1;
        EXPECT_EQ (getControl (writeOnly, &status), nullptr);
        EXPECT_EQ (status, noErr);
    }
    // The refused writes and empty reads above must leave the mode alone: the one device of "mix"
    // is still the only one listed.
    EXPECT_EQ (listedPlugInDevices(), std::set<std::string> { "OlvexMix_System_Out_UID" }) << "the plug-in kept running";
}

TEST_F (ControlDeviceProperties, EachModeShowsExactlyItsDevices)
{
    const std::set<std::string> mixScreen (kMixScreenVisible.begin(), kMixScreenVisible.end());
    struct Step
    {
        const char* mode;
        int number; // the plug-in's own, in its log
        std::set<std::string> visible;
    };
    // "studio" and "mic" show the same devices as "mixScreen", so for them only the logged number
    // and name prove that the mode was taken. "mixScreen" comes again after "studioUSB2" to show
    // that its devices return once they were hidden, and "off" must leave none.
    const Step steps[] = {
        { "mixScreen", 3, mixScreen },
        { "studio", 4, mixScreen },
        { "mix", 2, { "OlvexMix_System_Out_UID" } },
        { "mic", 1, mixScreen },
        { "studioUSB2", 5, { "OlvexStudioUSB2_System_Out_UID" } },
        { "mixScreen", 3, mixScreen },
        { "off", 0, {} },
    };
    for (auto& step : steps)
    {
        // A new capture for each step, opened before the write, so a message from an earlier step
        // cannot satisfy the check.
        olvex::oslog::Capture log;
        setMode (step.mode);
        EXPECT_EQ (listedPlugInDevices(), step.visible) << step.mode;
        EXPECT_TRUE (log.contains ("set mixer mode to " + std::to_string (step.number) + " (" + step.mode + ")")) << step.mode;
    }

    // Starts from a mode with a single visible device, so a text wrongly taken for another mode
    // would change the list. The texts cover case, spaces at either end, a valid name written
    // twice, and nothing at all; a match that ignored case, trimmed or compared only the beginning
    // would accept some of them.
    setMode ("mix");
    for (const char* ignored : { "Mix", "MIX", "mixscreen", " mix", "mix ", "studioUSB2studioUSB2", "" })
    {
        olvex::oslog::Capture log;
        setMode (ignored);
        EXPECT_EQ (listedPlugInDevices(), std::set<std::string> { "OlvexMix_System_Out_UID" }) << "'" << ignored << "'";
        // With no message logged, even a text wrongly accepted as "mix", which would leave the
        // list unchanged, can be noticed.
        EXPECT_TRUE (log.messages().empty()) << "'" << ignored << "'";
    }
    // A value of the wrong type is an error to the caller, unlike an unknown text, which is
    // accepted and ignored.
    EXPECT_NE (setControl ('ovmm', num (2)), noErr) << "a mode is a text";
}

TEST_F (ControlDeviceProperties, AModeChangeClearsWhatTheMixersHadWrittenAhead)
{
    // The mix-screen mixer writes a VOD track a buffer ahead of its listener, then stops. Without
    // a mode change the listener would still hear that buffer.
    IOProc mixScreen (casim::deviceForUID ("OlvexMixScreen_Mixer_UID"), 0, 0, { {}, {}, {}, {}, {}, {}, tone (1), tone (1) });
    auto recorder = client ("com.example.recorder");
    const uint32_t frames = 8 * kFrames;
    // The recording spans three equal stretches of 8 * kFrames: the mixer runs during the first,
    // and the other two pass after it stopped and the mode was written. The recorder has to start
    // before the mixer so that it hears both.
    ASSERT_TRUE (recorder->startIO ("OlvexMixScreen_VODTrack_In_UID", {}, 3 * frames));
    mixScreen.start();
    casim::advanceFrames (frames, kRate);
    mixScreen.stop();
    // The write must come after the stop and before time advances again; otherwise the listener
    // could already have read the samples left in the buffer.
    setMode ("mixScreen");
    casim::advanceFrames (2 * frames, kRate);

    const auto rec = recorder->recording ("OlvexMixScreen_VODTrack_In_UID");
    ASSERT_EQ (rec.channels[0].size(), 3u * frames);
    size_t heard = 0, heardAfterStop = 0;
    for (size_t i = 0; i < rec.channels[0].size(); ++i)
    {
        // The recording's own start time is added, so samples are placed on the device's timeline
        // and not by their index. The mixer stopped at frame 8 * kFrames, and any sample that is
        // not zero from there on counts as left over.
        const Float64 t = rec.startSampleTime + (Float64) i;
        if (rec.channels[0][i] != 0.0f)
        {
            ++heard;
            heardAfterStop += t >= frames;
        }
    }
    // Guards the next check, which a silent recording would pass as well: more than one kFrames of
    // the eight written must have been heard.
    EXPECT_GT (heard, (size_t) kFrames) << "the track played while the mixer wrote it";
    EXPECT_EQ (heardAfterStop, 0u) << "what was written ahead was cleared by the mode change";
}
