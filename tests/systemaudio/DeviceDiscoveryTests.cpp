// Device discovery: which devices the lists hold, under which labels, and what the table learns.
#include "SystemAudioTestSupport.h"

#include "systemaudio/CoreAudioUtilities.h"
#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/RelayAggregateDescriptions.h"

using namespace hal_test;
using olvex::test::usbUID;

namespace
{
using Names = std::vector<juce::String>;

// Wraps the static scan so that a test gets both lists from one call. The scan also enters labels
// in the table behind displayNames(), and some tests call it for that alone and drop the result.
struct DiscoveryTest : olvex::test::SystemAudioTest
{
    static std::pair<Names, Names> scan (bool includeAll)
    {
        // A scan that cannot read the device list leaves its arguments as they were, so starting
        // from empty lists makes such a failure show up as two empty lists.
        Names inputs, outputs;
        MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, includeAll);
        return { inputs, outputs };
    }
};

// The order counts as well as the names, because vectors compare element by element. A second
// device with the same label gets " 2". The second OLVEX Headset has no entry here because it is
// output-only, while its "Headphones (OLVEX Headset) 2" stands among the outputs.
const Names makerAndComputerInputs { "Microphone (OLVEX Mic)", "Microphone (OLVEX Mic) 2", "Microphone (OLVEX Studio)",
                                     "Microphone (OLVEX Headset)", "Microphone (OLVEX Headset Wireless)", "OLVEX Headset Wireless Chat",
                                     "Line In" };
const Names makerAndComputerOutputs { "Headphones (OLVEX Mic)", "Headphones (OLVEX Mic) 2", "Headphones (OLVEX Studio)",
                                      "Headphones (OLVEX Headset)", "Headphones (OLVEX Headset) 2", "Headphones (OLVEX Headset Wireless)",
                                      "OLVEX Headset Wireless Chat", "OLVEX Headset Wireless Game", "Studio Headphones", "Speakers" };

// Takes the left list by value, so the shared constants stay unchanged while the tests build
// longer lists from them.
Names operator+ (Names a, const Names& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST_F (DiscoveryTest, TheMakersDevicesAreListedUnderTheirLabelsAndThePlugInsOnlyWhenAsked)
{
    loadAllTables();
    const Names link { "Link (OLVEX Studio) " }; // a second-port link device of the plug-in: always listed

    const auto [inputs, outputs] = scan (false);
    EXPECT_EQ (inputs, makerAndComputerInputs + link);
    EXPECT_EQ (outputs, makerAndComputerOutputs + link);

    const Names pluginInputs { "Audience Mix (OLVEX)", "Voice Chat Mic (OLVEX)", "VOD Track (OLVEX)", "VOD Track 2 (OLVEX)",
                               "VOD Track 3 (OLVEX)" };
    const Names pluginOutputs { "Chat (OLVEX)", "Music (OLVEX)", "Game (OLVEX)", "Browser (OLVEX)", "System (OLVEX)",
                                "Aux 1 / Hardware (OLVEX)", "Aux 2 / Hardware (OLVEX)" };
    // Asking for everything adds five inputs and seven outputs of the plug-in. They must come
    // before the link device, which stays last, and no other label may change.
    const auto [allInputs, allOutputs] = scan (true);
    EXPECT_EQ (allInputs, makerAndComputerInputs + pluginInputs + link);
    EXPECT_EQ (allOutputs, makerAndComputerOutputs + pluginOutputs + link);

    // The member functions must give what scan (false) gave, without the plug-in's optional
    // devices. They are compared with the earlier result, so they also show that asking again
    // renumbers nothing.
    MacAudioDeviceDiscovery discovery;
    EXPECT_EQ (discovery.getListOfCaptureDevices(), inputs);
    EXPECT_EQ (discovery.getListOfRenderDevices(), outputs);
}

TEST_F (DiscoveryTest, EveryLabelIsEnteredWithItsDeviceEvenWhenTheListsLeaveTheDeviceOut)
{
    loadAllTables();
    // Run only to fill the name table. It leaves the plug-in's optional devices out of the lists,
    // yet "System (OLVEX)" and "Voice Chat Mic (OLVEX)" must still resolve below.
    scan (false);
    const auto mic = usbUID ("OLVEX Mic", "MIC0001B:1,2");
    const auto secondMic = usbUID ("OLVEX Mic", "MIC0002B:1,2");
    // Two labels may lead to one UID, as the input and output labels of one microphone do. The
    // number belongs to the device, so both " 2" labels lead to the second microphone.
    const std::pair<const char*, std::string> entries[] = {
        { "Microphone (OLVEX Mic)", mic },
        { "Headphones (OLVEX Mic)", mic },
        { "Microphone (OLVEX Mic) 2", secondMic },
        { "Headphones (OLVEX Mic) 2", secondMic },
        { "OLVEX Headset", usbUID ("OLVEX Headset", "HS0002:2,1") }, // an output-only headset's input label
        { "Headphones (OLVEX Headset) 2", usbUID ("OLVEX Headset", "HS0002:2,1") },
        { "System (OLVEX)", "OlvexMixScreen_System_Out_UID" },
        { "Voice Chat Mic (OLVEX)", "OlvexMixScreen_ChatMic_In_UID" },
    };
    for (auto& [name, uid] : entries)
        EXPECT_EQ (displayNames().deviceUIDFromDisplayName (name), uid) << name;
    EXPECT_EQ (displayNames().deviceUIDFromDisplayName ("OLVEX Mix Screen"), std::nullopt);
    EXPECT_EQ (displayNames().deviceUIDFromDisplayName ("PM/AM"), std::nullopt) << "hidden devices are not scanned";

    // Scanning again changes no name.
    const auto [inputs, outputs] = scan (false);
    // If the labels entered by the first scan counted as taken by others, the second microphone
    // would move on to " 3". Its old label must stay, and the table must hold no new one.
    EXPECT_EQ (inputs[1], "Microphone (OLVEX Mic) 2");
    EXPECT_EQ (displayNames().deviceUIDFromDisplayName ("Microphone (OLVEX Mic) 3"), std::nullopt);
}

TEST_F (DiscoveryTest, AggregatesAndDevicesThatCannotBeReadNeverAppear)
{
    loadTable ("computer-audio");
    // Both aggregates are built alike, over the built-in speakers and under the name "Relay". Only
    // the UID differs, so the test covers one with the application's prefix and one from somebody
    // else.
    auto description = [] (const char* uid)
    {
        auto speakers = olvex::cf::makeString ("builtin-speakers");
        return createMicRelayAggregateDescription (MicRelayStyle::micWrapper, speakers.get(), speakers.get(),
                                                   olvex::cf::makeString (uid).get(), olvex::cf::makeString ("Relay").get());
    };
    AudioObjectID own = 0, other = 0;
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description ("_OLVEX:relay").get(), &own), noErr);
    ASSERT_EQ (AudioHardwareCreateAggregateDevice (description ("someone-elses-aggregate").get(), &other), noErr);
    // Three devices of the computer and two aggregates make five. This proves that the system does
    // list the aggregates, so their absence below comes from the scan.
    ASSERT_EQ (deviceList().size(), 5u);
    // Without its stream configuration the line input's channels cannot be known. Only that device
    // may drop out: the headphones and speakers after it must still be listed.
    casim::setPropertyFailure (casim::deviceForUID ("line-in-2c90"), kAudioDevicePropertyStreamConfiguration, kAudioHardwareUnspecifiedError);

    // Scans with everything asked for, so not even that flag brings an aggregate in.
    const auto [inputs, outputs] = scan (true);
    EXPECT_EQ (inputs, Names {});
    EXPECT_EQ (outputs, (Names { "Studio Headphones", "Speakers" }));
    EXPECT_EQ (displayNames().deviceUIDFromDisplayName ("Relay"), std::nullopt);
}

TEST_F (DiscoveryTest, AListThatCannotBeReadLeavesTheCallersListsAsTheyWere)
{
    loadAllTables();
    casim::setPropertyFailure (kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioHardwareNotRunningError);
    // Lists that already hold something tell "left alone" apart from "cleared", which empty lists
    // could not.
    Names inputs { "kept" }, outputs { "kept too" };
    MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, true);
    EXPECT_EQ (inputs, Names { "kept" });
    EXPECT_EQ (outputs, Names { "kept too" });
    std::vector<AudioObjectID> devices { 42 };
    // The system's error comes back unchanged, and the 42 still in the vector shows that nothing
    // was written on the way out.
    EXPECT_EQ (MacAudioDeviceDiscovery::getDevices (devices), kAudioHardwareNotRunningError);
    EXPECT_EQ (devices, std::vector<AudioObjectID> { 42 });
}

TEST_F (DiscoveryTest, OnlyTheQuadFormOfTheStudiosLinkPortIsLeftOut)
{
    // With the mono table the link port is listed in both directions under its plain name, even
    // though the plug-in's optional devices are not asked for.
    loadTable ("studio-link-mono");
    const auto [inputs, outputs] = scan (false);
    EXPECT_EQ (inputs, Names { "OLVEX Studio Link" });
    EXPECT_EQ (outputs, Names { "OLVEX Studio Link" });
}

TEST_F (DiscoveryTest, TheDefaultOutputIsNamedByItsPlaybackLabel)
{
    loadAllTables();
    MacAudioDeviceDiscovery discovery;
    EXPECT_EQ (discovery.getDefaultRenderDeviceName(), "") << "no scan has named the default output yet";

    scan (false);
    EXPECT_EQ (discovery.getDefaultRenderDeviceName(), "Headphones (OLVEX Mic)"); // the first device that can be default
    // No scan follows this change. The name is found by looking up the current default device
    // among the labels already entered, so it follows the system at once.
    ASSERT_EQ (set (kAudioObjectSystemObject, address (kAudioHardwarePropertyDefaultOutputDevice), casim::deviceForUID ("builtin-speakers")), noErr);
    EXPECT_EQ (discovery.getDefaultRenderDeviceName(), "Speakers");
    // An unreadable default gives an empty name, not the last one known.
    casim::setPropertyFailure (kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice, kAudioHardwareUnspecifiedError);
    EXPECT_EQ (discovery.getDefaultRenderDeviceName(), "");
}

TEST_F (DiscoveryTest, StudioLinkDeviceUIDsOfBothPorts)
{
    std::string uid = "untouched";
    MacAudioDeviceDiscovery::CreateStudioLinkWrapperDeviceUid ("LINKSET", MacAudioDeviceDiscovery::USB1, 0, uid);
    EXPECT_EQ (uid, "OlvexStudioLink_Link_Device_USB1_LINKSET_0_UID");
    // The second port shows twice in its UID, in the prefix and again after "Device", while the
    // first port shows once. The set name and the index go in as given, and the string from the
    // call before is replaced, not extended.
    MacAudioDeviceDiscovery::CreateStudioLinkWrapperDeviceUid ("LINKSET4", MacAudioDeviceDiscovery::USB2, 3, uid);
    EXPECT_EQ (uid, "OlvexStudioLinkUSB2_Link_Device_USB2_LINKSET4_3_UID");
}
