// Microphone-wrapper pairs and studio-link sets made, renamed, shown and hidden through 'ovwr' and
// 'ovst', carrying audio end to end; malformed values change nothing.
#include "plugin/PlugInTestSupport.h"

#include <os/log_capture.h>

using namespace plugin_test;
namespace proto = olvex::mixscreen;

namespace
{
casim::Signal tone (int n)
{
    // Both numbers change with n, so audio that ends up on the wrong channel does not compare
    // equal. tone (3), for instance, is sine (385, 0.035).
    return casim::Signal::sine (220.0 + 55.0 * n, 0.02f + 0.005f * (float) n);
}

/** Every frame from `from` on is the tone; the first mismatch otherwise. */
::testing::AssertionResult carries (const std::vector<Float32>& channel, Float64 firstTime, const casim::Signal& signal, Float64 from)
{
    // Reported apart from a mismatch, since it means that no input was captured at all.
    if (channel.empty())
        return ::testing::AssertionFailure() << "nothing recorded";
    size_t compared = 0;
    for (size_t i = 0; i < channel.size(); ++i)
    {
        // Frames are taken as consecutive from the first recorded one, so a dropped or repeated
        // block shows as a mismatch.
        const Float64 t = firstTime + (Float64) i;
        // Leaves out the first cycles, before audio played elsewhere has come through.
        if (t < from)
            continue;
        ++compared;
        // Compared without a tolerance: the path has to hand samples on unchanged, with no gain,
        // resampling or shift in time.
        if (channel[i] != signal.sampleAt (t, kRate))
            return ::testing::AssertionFailure() << "at sample time " << t << ": " << channel[i] << " instead of " << signal.sampleAt (t, kRate);
    }
    // A recording that ends before `from` fails, or the check would pass without having compared a
    // frame.
    return compared > 0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "nothing after " << from;
}

bool silent (const std::vector<Float32>& channel)
{
    // An empty recording does not count as silent, so a device that did not run cannot pass for
    // one that played zeros.
    return ! channel.empty() && std::all_of (channel.begin(), channel.end(), [] (Float32 s) { return s == 0.0f; });
}

// A null argument leaves its key out of the dictionary, which is how the malformed cases make
// values with missing entries.
CF wrapper (CF enabled, CF in, CF out)
{
    std::vector<std::pair<std::string, CF>> entries;
    if (enabled)
        entries.emplace_back ("enabled", std::move (enabled));
    if (in)
        entries.emplace_back ("in", std::move (in));
    if (out)
        entries.emplace_back ("out", std::move (out));
    return dict (std::move (entries));
}

// The well-formed value. The slot alone makes the UIDs, so calling again with the same slot and
// another name addresses the same pair: "PODCAST" gives "_OLVEX_micWrapper:PODCAST_IN" and
// "_OLVEX_micWrapper:PODCAST_OUT".
CF wrapper (bool enabled, const std::string& name, const std::string& slot)
{
    return wrapper (boolean (enabled), nameAndUID (name + " (Stereo)", "_OLVEX_micWrapper:" + slot + "_IN"),
                    nameAndUID (name + " output (Stereo)", "_OLVEX_micWrapper:" + slot + "_OUT"));
}

// This set exists as soon as the plug-in is loaded, with its links hidden, so the tests below
// start from it rather than creating it.
const char* const kUSB1MultiLink = "OlvexStudioLink_MultiLink_Device_USB1_LINKSET_UID";
// The UIDs count from 0, while the link names made in linkSet() count from 1.
std::string usb1Link (int i)
{
    return "OlvexStudioLink_Link_Device_USB1_LINKSET_" + std::to_string (i) + "_UID";
}

// The count and the number of list entries are separate arguments so that a test can make them
// disagree or leave the count out. The links use the UIDs of the existing set, so a new multi-link
// UID is the one device such a value could add.
CF linkSet (CF count, const std::string& multiLinkUID, int links, const std::string& linkName = "Link (OLVEX Studio) ")
{
    std::vector<CF> items;
    for (int i = 0; i < links; ++i)
        items.push_back (nameAndUID (linkName + std::to_string (i + 1), usb1Link (i)));
    std::vector<std::pair<std::string, CF>> entries;
    if (count)
        entries.emplace_back ("numEnabledLinks", std::move (count));
    entries.emplace_back ("multilink", nameAndUID ("Studio MultiLink", multiLinkUID));
    entries.emplace_back ("links", array (std::move (items)));
    return dict (std::move (entries));
}

// Asks the plug-in itself, so hidden devices are counted too, unlike in isListed(). Together they
// tell hiding a device from removing it.
size_t plugInDeviceCount()
{
    return plugInArray<AudioObjectID> (kAudioObjectPlugInObject, kAudioPlugInPropertyDeviceList).size();
}

class WrapperDevices : public PlugInTest
{
protected:
    void SetUp() override
    {
        PlugInTest::SetUp();
        // The tests write the control properties from this process, so it takes on the bundle id
        // of the application. Base SetUp comes first, as it loads the plug-in.
        casim::setHostProcessBundleID (proto::kCompanionAppBundleID);
    }
};
} // namespace

TEST_F (WrapperDevices, AWrapperPairLoopsItsOutputBackAndIsMadeOnceThenRenamed)
{
    const std::string in = "_OLVEX_micWrapper:PODCAST_IN", out = "_OLVEX_micWrapper:PODCAST_OUT";
    // Counts are compared with this one, because the plug-in already has devices of its own after
    // loading.
    const auto before = plugInDeviceCount();
    {
        // The capture lives in a block of its own, so the log checks of the later rename do not
        // see these messages.
        olvex::oslog::Capture log;
        ASSERT_EQ (setControl (proto::kMicWrapperStateProperty, wrapper (true, "Podcast Mic", "PODCAST")), noErr);
        EXPECT_TRUE (log.contains ("creating wrapper devices for Podcast Mic (Stereo)"));
        EXPECT_TRUE (log.contains ("FINISHED SetOlvexMicAndStudioWrapperState"));
    }
    // The input and the output are both made, though just the input is shown to clients that list
    // devices.
    EXPECT_EQ (plugInDeviceCount(), before + 2);
    EXPECT_TRUE (isListed (in));
    EXPECT_FALSE (isListed (out));
    // Hiding alone would still leave the output eligible as the default device, so that is checked
    // separately.
    EXPECT_EQ (getUInt32 (casim::deviceForUID (out), kAudioDevicePropertyDeviceCanBeDefaultDevice), 0u);
    EXPECT_EQ (getString (casim::deviceForUID (in), kAudioObjectPropertyName), "Podcast Mic (Stereo)");

    // What the application plays into the output is what the input offers.
    auto relay = client ("com.example.relay"), listener = client ("com.example.listener");
    // The output can be opened by its UID although it is not listed.
    ASSERT_TRUE (relay->startIO (out, { tone (1), tone (2) }));
    ASSERT_TRUE (listener->startIO (in, {}, 8 * kFrames));
    // Ten cycles, so there is time to fill the 8 cycles that the listener asked to record.
    casim::advanceFrames (10 * kFrames, kRate);
    const auto heard = listener->recording (in);
    ASSERT_EQ (heard.channels.size(), 2u);
    // The first two cycles are left out; from sample time 1024 on, the samples must be equal and
    // at the same sample time on both devices.
    EXPECT_TRUE (carries (heard.channels[0], heard.startSampleTime, tone (1), 2 * kFrames));
    EXPECT_TRUE (carries (heard.channels[1], heard.startSampleTime, tone (2), 2 * kFrames));

    {
        olvex::oslog::Capture log;
        // The slot and so the UIDs are those of the existing pair, which makes this a rename;
        // enabled is false as well, so the same write also hides the input.
        ASSERT_EQ (setControl (proto::kMicWrapperStateProperty, wrapper (false, "Guest Mic", "PODCAST")), noErr);
        EXPECT_TRUE (log.contains ("renaming wrapper devices for Guest Mic (Stereo)"));
    }
    EXPECT_EQ (plugInDeviceCount(), before + 2) << "made once";
    EXPECT_FALSE (isListed (in));
    // Looked up by UID, which works for hidden devices too; the new name has to have reached both
    // of them.
    EXPECT_EQ (getString (casim::deviceForUID (in), kAudioObjectPropertyName), "Guest Mic (Stereo)");
    EXPECT_EQ (getString (casim::deviceForUID (out), kAudioObjectPropertyName), "Guest Mic output (Stereo)");

    // A pair first seen disabled is made with both devices hidden.
    ASSERT_EQ (setControl (proto::kMicWrapperStateProperty, wrapper (false, "Spare", "SPARE")), noErr);
    EXPECT_EQ (plugInDeviceCount(), before + 4);
    // Tells a device that is there but hidden from one that was not made at all.
    EXPECT_NE (casim::deviceForUID ("_OLVEX_micWrapper:SPARE_IN"), 0u);
    EXPECT_FALSE (isListed ("_OLVEX_micWrapper:SPARE_IN"));
    EXPECT_FALSE (isListed ("_OLVEX_micWrapper:SPARE_OUT"));
}

TEST_F (WrapperDevices, MalformedValuesChangeNothing)
{
    // As long as the bound itself, so it is the shortest text that has to be refused.
    const std::string tooLong (proto::kDeviceTextBound, 'u'); // no room for the terminator
    struct Case
    {
        const char* what;
        UInt32 selector;
        CF value;
        const char* logged; // or null: nothing expected
    };
    // Mostly one thing is wrong per case, so a refusal points to its own check. The link cases
    // that name a multi-link use one that does not exist yet; accepting such a value would raise
    // the device count. The 300 lies outside SInt8's range of -128 to 127, and 1.5 must not be
    // rounded to a count.
    Case cases[] = {
        { "no enabled", 'ovwr', wrapper (CF(), nameAndUID ("A", "A_IN"), nameAndUID ("A out", "A_OUT")), nullptr },
        { "enabled a number", 'ovwr', wrapper (num (1), nameAndUID ("A", "A_IN"), nameAndUID ("A out", "A_OUT")), nullptr },
        { "in without uid", 'ovwr', wrapper (boolean (true), dict ({ { "name", str ("A") } }), nameAndUID ("A out", "A_OUT")),
          "incomplete wrapper enable state" },
        { "out missing", 'ovwr', wrapper (boolean (true), nameAndUID ("A", "A_IN"), CF()), "incomplete wrapper enable state" },
        { "empty uid", 'ovwr', wrapper (boolean (true), nameAndUID ("A", ""), nameAndUID ("A out", "A_OUT")), "incomplete wrapper enable state" },
        { "uid past its bound", 'ovwr', wrapper (boolean (true), nameAndUID ("A", tooLong), nameAndUID ("A out", "A_OUT")),
          "incomplete wrapper enable state" },
        { "name a number", 'ovwr', wrapper (boolean (true), dict ({ { "name", num (1) }, { "uid", str ("A_IN") } }), nameAndUID ("A out", "A_OUT")),
          "incomplete wrapper enable state" },
        { "wrapper not a dictionary", 'ovwr', array ({}), nullptr },
        { "three links", 'ovst', linkSet (num (4), "NEW_MULTILINK_UID", 3), "bad link count: 3" },
        { "no count", 'ovst', linkSet (CF(), "NEW_MULTILINK_UID", 4), "misconfigured link wrapper state" },
        { "count past SInt8", 'ovst', linkSet (num (300), "NEW_MULTILINK_UID", 4), "misconfigured link wrapper state" },
        { "count not whole", 'ovst', linkSet (real (1.5), "NEW_MULTILINK_UID", 4), "misconfigured link wrapper state" },
        { "count a text", 'ovst', linkSet (str ("4"), "NEW_MULTILINK_UID", 4), "misconfigured link wrapper state" },
        { "no links", 'ovst', dict ({ { "numEnabledLinks", num (4) }, { "multilink", nameAndUID ("M", "NEW_MULTILINK_UID") } }),
          "bad studio link dictionary" },
        { "multi-link without uid", 'ovst', linkSet (num (4), "", 4), nullptr },
        { "link set not a dictionary", 'ovst', str ("links"), nullptr },
    };
    const auto before = plugInDeviceCount();
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh capture for each case, so a message logged for one cannot satisfy the next.
        olvex::oslog::Capture log;
        EXPECT_EQ (setControl (c.selector, c.value), noErr) << "the write completes; the value changes nothing";
        if (c.logged != nullptr)
        {
            EXPECT_TRUE (log.contains (c.logged));
        }
        // Checked for the cases without an expected message too: none may get as far as making a
        // device.
        for (auto& m : log.messages())
            EXPECT_EQ (m.find ("creating"), std::string::npos) << m;
        EXPECT_EQ (plugInDeviceCount(), before);
        // The first link exists but is hidden; a refused value that still applied its count would
        // show it.
        EXPECT_FALSE (isListed (usb1Link (0)));
    }
}

TEST_F (WrapperDevices, AStudioLinkSetCarriesAudioBothWaysAndIsShownByItsCount)
{
    {
        olvex::oslog::Capture log;
        // The set is already there, so this write is expected to find it and show its four links,
        // not to make another.
        ASSERT_EQ (setControl (proto::kStudioLinkStateProperty, linkSet (num (4), kUSB1MultiLink, 4)), noErr);
        EXPECT_TRUE (log.contains ("found multilink state")) << "made at start-up from the bundle's list";
    }
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (isListed (usb1Link (i))) << i;
        EXPECT_EQ (getString (casim::deviceForUID (usb1Link (i)), kAudioObjectPropertyName), "Link (OLVEX Studio) " + std::to_string (i + 1));
    }
    // The multi-link device is reached by its UID and stays out of the device list even with all
    // links shown.
    EXPECT_FALSE (isListed (kUSB1MultiLink));

    // The multi-link has a stereo pair per link: channels 2 * i and 2 * i + 1 belong to link i, so
    // 4 links need 8 signals.
    std::vector<casim::Signal> toLinks;
    for (int channel = 0; channel < 8; ++channel)
        toLinks.push_back (tone (channel));
    // Creates the IO proc without starting it; it runs in this process, in the place of the
    // application.
    IOProc multiLink (casim::deviceForUID (kUSB1MultiLink), 8, 6 * kFrames, toLinks);
    std::vector<std::shared_ptr<casim::ClientProcess>> links;
    for (int i = 0; i < 4; ++i)
    {
        // Each link gets a client process of its own. The clients play tones 10 to 13 and 20 to 23
        // and the multi-link plays 0 to 7, so no two channels share a tone and a crossed pair is
        // noticed.
        links.push_back (client ("com.example.link" + std::to_string (i)));
        ASSERT_TRUE (links.back()->startIO (usb1Link (i), { tone (10 + i), tone (20 + i) }, 6 * kFrames));
    }
    multiLink.start();
    // Eight cycles leave room to fill the 6 cycles that both sides record.
    casim::advanceFrames (8 * kFrames, kRate);

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        // What a client plays into link i, the application reads on pair i; what it writes to pair i, the link's clients hear.
        EXPECT_TRUE (carries (multiLink.input[(size_t) (2 * i)], multiLink.firstInputTime, tone (10 + i), kFrames));
        EXPECT_TRUE (carries (multiLink.input[(size_t) (2 * i + 1)], multiLink.firstInputTime, tone (20 + i), kFrames));
        const auto heard = links[(size_t) i]->recording (usb1Link (i));
        // Two cycles are left out in this direction, against one for the other. For link 2, the
        // client must hear the multi-link's channels 4 and 5.
        EXPECT_TRUE (carries (heard.channels[0], heard.startSampleTime, tone (2 * i), 2 * kFrames));
        EXPECT_TRUE (carries (heard.channels[1], heard.startSampleTime, tone (2 * i + 1), 2 * kFrames));
    }

    // Taken with all four links shown, so the check at the end proves that hiding them removes
    // none.
    const auto before = plugInDeviceCount();
    ASSERT_EQ (setControl (proto::kStudioLinkStateProperty, linkSet (num (1), kUSB1MultiLink, 4)), noErr);
    EXPECT_TRUE (isListed (usb1Link (0)));
    EXPECT_FALSE (isListed (usb1Link (1))) << "the first numEnabledLinks links are shown";
    // A count of zero is a valid value, not a malformed one: it hides every link.
    ASSERT_EQ (setControl (proto::kStudioLinkStateProperty, linkSet (num (0), kUSB1MultiLink, 4)), noErr);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FALSE (isListed (usb1Link (i)));
        EXPECT_NE (casim::deviceForUID (usb1Link (i)), 0u) << "hidden, not removed";
    }
    EXPECT_EQ (plugInDeviceCount(), before);
}

TEST_F (WrapperDevices, ANewMultiLinkOverExistingLinksIsWhereTheirAudioGoes)
{
    const std::string newMultiLink = "OlvexStudioLink_MultiLink_Device_USB1_LINKSET_B_UID";
    const auto before = plugInDeviceCount();
    // The four link UIDs are those of the start-up set, so the multi-link is the one device made,
    // and the existing links have to be moved over to it.
    ASSERT_EQ (setControl (proto::kStudioLinkStateProperty, linkSet (num (4), newMultiLink, 4)), noErr);
    EXPECT_EQ (plugInDeviceCount(), before + 1) << "a multi-link device; the links exist";

    auto player = client ("com.example.player");
    ASSERT_TRUE (player->startIO (usb1Link (0), { tone (3) }));
    // No signals are given, so both IO procs play silence and what they record can come from the
    // player alone.
    IOProc fresh (casim::deviceForUID (newMultiLink), 8, 6 * kFrames);
    IOProc old (casim::deviceForUID (kUSB1MultiLink), 8, 6 * kFrames);
    fresh.start();
    // The old multi-link runs alongside the new one, to show where the audio no longer arrives.
    old.start();
    casim::advanceFrames (8 * kFrames, kRate);
    EXPECT_TRUE (carries (fresh.input[0], fresh.firstInputTime, tone (3), kFrames)) << "the link's audio is not lost";
    // Passes only if the old device recorded something, and all of it zeros: the link feeds the
    // new multi-link instead of both.
    EXPECT_TRUE (silent (old.input[0]));
}
