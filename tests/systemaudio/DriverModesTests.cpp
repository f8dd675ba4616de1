// Per-device driver modes: the plug-in mode each setter sends and the current-mixer record it
// leaves once the main queue has run, failures, departures, the Mix Screen's fallback serial, the
// four wrapper slots and a Studio's wrapper and link states.
#include "DriverModesTestSupport.h"

#include <os/log_capture.h>

using namespace olvex::test;

namespace
{
using Setter = std::function<bool (MacDriverSettings&, const juce::String&)>;
}

// Runs every setter from the same starting point, a Studio named PREVIOUS. The record is checked
// twice, straight after the call and again after settle(), because the setter returns before its
// main-queue block has updated the record.
TEST_F (DriverModesTest, EachSetterSendsItsFamilysModeAndRecordsTheDeviceOnceTheMainQueueRan)
{
    struct Case
    {
        const char* what;
        // Holds either a member function pointer, called on the settings object, or a lambda that
        // supplies the extra flag of setMixScreenMixerMode.
        Setter set;
        const char* mode;
        // Headset, dongle and Mix Screen all send "mixScreen", so the recorded family is what
        // tells them apart.
        HardwareType recorded;
        // False for the no-mixer setters, which must leave an empty serial and not the one they
        // were given.
        bool recordsSerial;
    };
    const Case cases[] = {
        { "Mic mixer", &MacDriverSettings::setMicToMixerMode, "mic", HardwareType::Mic, true },
        { "Studio one pair mixer", &MacDriverSettings::setMicStudioToMixerModeOneStereoUsb, "studio", HardwareType::Studio, true },
        { "Studio four pairs mixer", &MacDriverSettings::setMicStudioToMixerModeFourStereoUsb, "studio", HardwareType::Studio, true },
        { "Headset mixer", &MacDriverSettings::setHeadsetToMixerMode, "mixScreen", HardwareType::Headset, true },
        { "Dongle mixer", &MacDriverSettings::setDongleToMixerMode, "mixScreen", HardwareType::Dongle, true },
        { "Mix Screen mixer", [] (MacDriverSettings& s, const juce::String& sn) { return s.setMixScreenMixerMode (sn, true); }, "mixScreen",
          HardwareType::MixScreen, true },
        { "Mic no mixer", &MacDriverSettings::setMicToNoMixerMode, "off", HardwareType::None, false },
        { "Studio one pair no mixer", &MacDriverSettings::setMicStudioToNoMixerModeOneStereoUsb, "off", HardwareType::None, false },
        { "Studio four pairs no mixer", &MacDriverSettings::setMicStudioToNoMixerModeFourStereoUsb, "off", HardwareType::None, false },
        { "Headset no mixer", &MacDriverSettings::setHeadsetToNoMixerMode, "off", HardwareType::None, false },
        { "Dongle no mixer", &MacDriverSettings::setDongleToNoMixerMode, "off", HardwareType::None, false },
        { "Mix Screen no mixer", [] (MacDriverSettings& s, const juce::String& sn) { return s.setMixScreenMixerMode (sn, false); }, "off",
          HardwareType::None, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Someone else mixes before each case, so a no-mixer setter must clear them.
        ASSERT_TRUE (settings.setMicStudioToMixerModeFourStereoUsb ("PREVIOUS"));
        // Without this the PREVIOUS record would still be queued, and the check for an unchanged
        // record below would have nothing to compare with.
        settle();
        ASSERT_EQ (record(), std::make_pair (HardwareType::Studio, juce::String ("PREVIOUS")));

        EXPECT_TRUE (c.set (settings, "SN-7"));
        EXPECT_EQ (record(), std::make_pair (HardwareType::Studio, juce::String ("PREVIOUS"))) << "before the queued block ran";
        // The query follows the record, so it too keeps answering for the old device until the
        // block has run.
        EXPECT_TRUE (settings.isMicStudioDriverSetToMixerMode ("PREVIOUS"));
        settle();
        EXPECT_EQ (pluginMode(), c.mode);
        EXPECT_EQ (record(), std::make_pair (c.recorded, juce::String (c.recordsSerial ? "SN-7" : "")));
    }
}

TEST_F (DriverModesTest, QueriesAnswerForTheirFamilyAndSerialOnly)
{
    settings.setHeadsetToMixerMode ("H1");
    settle();
    EXPECT_TRUE (settings.isHeadsetDriverSetToMixerMode ("H1"));
    EXPECT_FALSE (settings.isHeadsetDriverSetToMixerMode ("h1")) << "serials compare exactly";
    EXPECT_FALSE (settings.isDongleDriverSetToMixerMode ("H1"));
    EXPECT_FALSE (settings.isMicDriverSetToMixerMode ("H1"));
    EXPECT_FALSE (settings.isMixScreenDriverSetToMixerMode()) << "the Mix Screen query never answers true";
    // There is one record for all families, so the dongle's entry displaces the headset's and the
    // headset query turns false without any call for the headset.
    settings.setDongleToMixerMode ("D1");
    settle();
    EXPECT_TRUE (settings.isDongleDriverSetToMixerMode ("D1"));
    EXPECT_FALSE (settings.isHeadsetDriverSetToMixerMode ("H1"));
}

TEST_F (DriverModesTest, AFailedModeWriteIsLoggedAndKeepsTheRecord)
{
    // A working mode is set first, so that "unchanged" means Mic and M1 and not just an empty
    // record.
    settings.setMicToMixerMode ("M1");
    settle();
    olvex::oslog::Capture log;
    casim::setPropertyFailure (hub->getControlDevice(), olvex::mixscreen::kMixerModeProperty, kAudioHardwareUnspecifiedError);
    settings.setDongleToMixerMode ("D1");
    // The failure stays in place until the queue has drained, so that work the setter left there
    // still meets it; it is lifted only afterwards.
    settle();
    casim::setPropertyFailure (hub->getControlDevice(), olvex::mixscreen::kMixerModeProperty, kAudioHardwareNoError);
    EXPECT_TRUE (log.contains ("Error setting device mode: " + juce::String::toHexString ((int) kAudioHardwareUnspecifiedError).toStdString() + ", 3"));
    // The record and the plug-in must still agree after the failure. Recording the dongle here
    // would name a device the plug-in never switched to.
    EXPECT_EQ (record(), std::make_pair (HardwareType::Mic, juce::String ("M1")));
    EXPECT_EQ (pluginMode(), "mic");
}

TEST_F (DriverModesTest, ADepartureSwitchesOffOnlyForTheRecordedFamilyAndSerial)
{
    settings.setHeadsetToMixerMode ("H1");
    settle();
    // One half of the match is wrong in each of these two calls: first the family, with the right
    // serial, then the serial, with the right family.
    MacDriverSettings::DeviceDeparted ("H1", HardwareType::Dongle);
    MacDriverSettings::DeviceDeparted ("H2", HardwareType::Headset);
    // Checked before any settle(), which would run a queued block and hide that one had been made.
    EXPECT_EQ (olvex::dispatch::pendingMainQueueBlocks(), 0);
    EXPECT_EQ (pluginMode(), "mixScreen");
    MacDriverSettings::DeviceDeparted ("H1", HardwareType::Headset);
    settle();
    EXPECT_EQ (pluginMode(), "off");
    EXPECT_EQ (record(), std::make_pair (HardwareType::None, juce::String()));
}

TEST_F (DriverModesTest, MixScreenSettersWaitForTheMainQueueAndFallBackOnTheRecordedMixScreen)
{
    // The setter waits for the main queue, so it is called from a worker while this thread serves
    // that queue. An empty serial means the Mix Screen in the device-handle record, and as there
    // is none yet the call fails.
    EXPECT_FALSE (offMainThread ([this] { return settings.setMixScreenToMixerMode ({}); })) << "no Mix Screen recorded";
    settle();
    EXPECT_EQ (record().first, HardwareType::None);

    // From here an empty serial resolves to MS-1, for switching on and off alike.
    handles->setNewConnectedMixScreen ("MS-1");
    EXPECT_TRUE (offMainThread ([this] { return settings.setMixScreenToMixerMode ({}); }));
    settle();
    EXPECT_EQ (pluginMode(), "mixScreen");
    EXPECT_EQ (record(), std::make_pair (HardwareType::MixScreen, juce::String ("MS-1")));
    EXPECT_TRUE (offMainThread ([this] { return settings.setMixScreenToNoMixerMode ({}); }));
    settle();
    EXPECT_EQ (pluginMode(), "off");

    // An empty serial clears the record, so the fallback fails again as it did at the start.
    handles->setNewConnectedMixScreen ({});
    EXPECT_FALSE (offMainThread ([this] { return settings.setMixScreenToMixerMode ({}); })) << "the Mix Screen left";
    EXPECT_TRUE (offMainThread ([this] { return settings.setMixScreenToMixerMode ("MS-2"); })) << "a named one needs no record";
    settle();
    EXPECT_EQ (record(), std::make_pair (HardwareType::MixScreen, juce::String ("MS-2")));
}

TEST_F (DriverModesTest, FourWrapperSlotsAreHandedOutInOrderAndReused)
{
    olvex::oslog::Capture log;
    // A to D fill MIC1 to MIC4 in order of arrival, which leaves no slot for E; it is logged and
    // gets no slug.
    for (auto* serial : { "A", "B", "C", "D", "E" })
        MacDriverSettings::MicOrStudioMicArrived (serial);
    EXPECT_TRUE (log.contains ("WARNING: unable to add slot for E"));
    // A failed lookup must leave the caller's string alone, hence the marker value.
    std::string slug = "untouched";
    EXPECT_FALSE (MacDriverSettings::MicOrStudioMicSerialNumberToSlug ("E", slug));
    EXPECT_EQ (slug, "untouched");
    ASSERT_TRUE (MacDriverSettings::MicOrStudioMicSerialNumberToSlug ("D", slug));
    EXPECT_EQ (slug, "MIC4");

    // B held the second slot, so F becomes MIC2 while the other three keep theirs.
    MacDriverSettings::MicOrStudioMicDeparted ("B");
    MacDriverSettings::MicOrStudioMicArrived ("F");
    ASSERT_TRUE (MacDriverSettings::MicOrStudioMicSerialNumberToSlug ("F", slug));
    EXPECT_EQ (slug, "MIC2") << "the freed slot is reused";

    // B no longer holds a slot, and F now sits in its old one, so a second departure may only log
    // and must not evict F.
    MacDriverSettings::MicOrStudioMicDeparted ("B");
    EXPECT_TRUE (log.contains ("WARNING: unable to remove slot for B"));
    // A's departure frees a slot first, so the empty serial below is turned away for being empty
    // and not for lack of room.
    MacDriverSettings::MicOrStudioMicDeparted ("A");
    MacDriverSettings::MicOrStudioMicArrived ({});
    EXPECT_FALSE (MacDriverSettings::MicOrStudioMicSerialNumberToSlug ({}, slug)) << "an empty serial never holds a slot";
}

TEST_F (DriverModesTest, AStudiosStatesGoOutWithItsNameAndSlotOnly)
{
    const std::string studioUID = usbUID ("OLVEX Studio", "ST1B:1,2");
    // Neither a name nor a slot is known yet. The two are supplied one at a time, so each missing
    // piece is shown to hold the calls back by itself.
    MacDriverSettings::UpdateStudioVirtualDevices ("ST1");
    EXPECT_TRUE (wrappers.calls.empty()) << "no name";
    EXPECT_FALSE (settings.isMicStudioSetToOneChannelStereoMode ("ST1"));

    MacDriverSettings::setStudioName ("ST1", "Desk Studio");
    MacDriverSettings::UpdateStudioVirtualDevices ("ST1");
    EXPECT_TRUE (wrappers.calls.empty()) << "no slot";

    // OTHER takes the first slot so that ST1 lands in the second; the MIC2 in the expected wrapper
    // UID then has to come from the slot and cannot be a constant.
    MacDriverSettings::MicOrStudioMicArrived ("OTHER");
    MacDriverSettings::MicOrStudioMicArrived ("ST1");
    MacDriverSettings::UpdateStudioVirtualDevices ("ST1");
    // The whole list is compared, so the order counts as well: the microphone wrapper first, then
    // the link, both carrying the Studio's own UID.
    EXPECT_EQ (wrappers.calls, (std::vector<std::string> {
                                   "micEnable _OLVEX_micWrapper:MIC2_IN 'Desk Studio (Stereo)' on relay=_OLVEX_OlvexMicWrapperRelay:ST1 source=" + studioUID,
                                   "linkEnable 4 'Link (Desk Studio) ' USB1 relay=OlvexStudioLink_MultiLink_Relay_Device_USB1_ST1_UID studio=" + studioUID,
                               }));
    EXPECT_FALSE (settings.isMicStudioSetToOneChannelStereoMode ("ST1")) << "four pairs";

    testing::internal::CaptureStdout();
    EXPECT_FALSE (settings.isMicStudioSetToOneChannelStereoMode ({}));
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "WARNING: isMicStudioSetToOneChannelStereoMode called with empty SN\n");
}

TEST_F (DriverModesTest, TheDeviceHandleRecordPrintsTheMixScreenAndWarnsOfASecond)
{
    // One capture spans both calls, which fixes the order: the second Mix Screen is printed before
    // the warning, and the warning names the one it replaces.
    testing::internal::CaptureStdout();
    handles->setNewConnectedMixScreen ("MS-1");
    handles->setNewConnectedMixScreen ("MS-2");
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "The MixScreen MS-1\nThe MixScreen MS-2\nWARNING: already had a MixScreen: MS-1\n");
    EXPECT_EQ (handles->getMixScreenSerialNumber(), "MS-2");
}
