// The shared display-name table and the volume control of a device chosen by display name.
#include "SystemAudioTestSupport.h"

#include "systemaudio/MacAudioDeviceDiscovery.h"
#include "systemaudio/MacAudioDeviceVolumeControl.h"

#include <thread>

using namespace hal_test;

namespace
{
struct DisplayNameTest : olvex::test::SystemAudioTest
{
};

struct VolumeTest : olvex::test::SystemAudioTest
{
    // The scan comes last because it enters names for the devices present at that moment, so both
    // tables have to be loaded first. Without it a control built by name would find no device, and
    // the volume checks would read 0.
    void SetUp() override
    {
        SystemAudioTest::SetUp();
        loadTable ("computer-audio");
        loadTable ("olvex-usb-audio");
        // The two lists are thrown away; the call is made for its side effect on the shared name
        // table.
        std::vector<juce::String> inputs, outputs;
        MacAudioDeviceDiscovery::getInputAndOutputAudioDevices (inputs, outputs, false); // enters the names
    }

    // Reads the simulated device directly by UID and element, past the control under test, so a
    // check can tell which element a write landed on.
    static Float32 volumeAt (const std::string& uid, AudioObjectPropertyScope scope, AudioObjectPropertyElement element)
    {
        // A scalar volume lies between 0 and 1, so -1 cannot be mistaken for a reading.
        Float32 volume = -1.0f;
        EXPECT_EQ (get (casim::deviceForUID (uid), address (kAudioDevicePropertyVolumeScalar, scope, element), volume), noErr);
        return volume;
    }

    static UInt32 muteAt (const std::string& uid, AudioObjectPropertyScope scope)
    {
        // 7 is neither muted (1) nor unmuted (0), so a value that was never filled in shows up in
        // the comparison.
        UInt32 mute = 7;
        EXPECT_EQ (get (casim::deviceForUID (uid), address (kAudioDevicePropertyMute, scope), mute), noErr);
        return mute;
    }
};
} // namespace

TEST_F (DisplayNameTest, ASecondDeviceWithATakenNameIsNumberedAndKeepsItsNumber)
{
    auto& names = displayNames();
    EXPECT_EQ (names.addDevice ("X", "uid-1"), "X");
    EXPECT_EQ (names.addDevice ("X", "uid-2"), "X 2");
    EXPECT_EQ (names.addDevice ("X", "uid-3"), "X 3");
    // The UID has to be looked up before a number is handed out; numbering first would give uid-2
    // a second entry, "X 4", which the lookup below rules out.
    EXPECT_EQ (names.addDevice ("X", "uid-2"), "X 2") << "known under X 2, presented again under X";
    EXPECT_EQ (names.addDevice ("X", "uid-1"), "X");
    EXPECT_EQ (names.deviceUIDFromDisplayName ("X 2"), "uid-2");
    EXPECT_EQ (names.deviceUIDFromDisplayName ("X 4"), std::nullopt) << "entering a known device adds nothing";

    // One UID under two labels (microphone and headphones): both name it, the first is its name.
    EXPECT_EQ (names.addDevice ("Y", "uid-1"), "Y");
    // The two directions differ here: both labels lead to uid-1, but uid-1 leads back only to the
    // label it was first entered under.
    EXPECT_EQ (names.deviceUIDFromDisplayName ("Y"), "uid-1");
    EXPECT_EQ (names.displayNameFromDeviceUID ("uid-1"), "X");
    // Asserted rather than expected, since the next line dereferences the result.
    ASSERT_TRUE (names.deviceFromDeviceUID ("uid-3"));
    EXPECT_EQ (names.deviceFromDeviceUID ("uid-3")->name, "X 3");
    EXPECT_EQ (names.displayNameFromDeviceUID ("uid-9"), std::nullopt);
    EXPECT_FALSE (names.deviceFromDeviceUID ("uid-9"));

    // A number taken by a device that really is called "Z 2" is skipped.
    EXPECT_EQ (names.addDevice ("Z 2", "uid-z2"), "Z 2");
    // Plain "Z" is still free, so uid-z takes it as it is. Only uid-5 has to be numbered: "Z" and
    // "Z 2" are both held, which leaves "Z 3".
    EXPECT_EQ (names.addDevice ("Z", "uid-z"), "Z");
    EXPECT_EQ (names.addDevice ("Z", "uid-5"), "Z 3");
}

TEST_F (DisplayNameTest, ADeviceKnownUnderANumberedNameLendsItToNoOtherLabel)
{
    // A second Mic is entered as its microphone, then as its headphones: the headphones label is
    // numbered in its own right, not the microphone's name.
    auto& names = displayNames();
    // mic-1 takes both labels unnumbered, so mic-2 finds each of them occupied and needs a number
    // for each.
    names.addDevice ("Microphone (OLVEX Mic)", "mic-1");
    names.addDevice ("Headphones (OLVEX Mic)", "mic-1");
    EXPECT_EQ (names.addDevice ("Microphone (OLVEX Mic)", "mic-2"), "Microphone (OLVEX Mic) 2");
    EXPECT_EQ (names.addDevice ("Headphones (OLVEX Mic)", "mic-2"), "Headphones (OLVEX Mic) 2");
    // Entering the second label again must return that label's numbered form, not "Headphones
    // (OLVEX Mic) 3" and not mic-2's first name, "Microphone (OLVEX Mic) 2".
    EXPECT_EQ (names.addDevice ("Headphones (OLVEX Mic)", "mic-2"), "Headphones (OLVEX Mic) 2");
}

TEST_F (DisplayNameTest, ScansOnAnotherThreadAndLookupsNeverInterleave)
{
    auto& names = displayNames();
    std::thread scanner ([&]
    {
        // The 50 UIDs come round 40 times. The first round settles the names: uid-0 is "Device",
        // uid-1 is "Device 2", and so uid-6 is "Device 7". The later rounds must change nothing.
        for (int i = 0; i < 2000; ++i)
            names.addDevice ("Device", "uid-" + std::to_string (i % 50));
    });
    // Early lookups may run before the scanner has entered "Device 7", so finding nothing is
    // accepted; finding a wrong UID is not.
    for (int i = 0; i < 2000; ++i)
        if (auto uid = names.deviceUIDFromDisplayName ("Device 7"))
        {
            ASSERT_EQ (*uid, "uid-6");
        }
    // After the join the table is complete, so the last name must be there and no 51st may exist.
    scanner.join();
    EXPECT_EQ (names.deviceUIDFromDisplayName ("Device 50"), "uid-49");
    EXPECT_EQ (names.deviceUIDFromDisplayName ("Device 51"), std::nullopt);
}

TEST_F (DisplayNameTest, ANameNoScanEnteredNamesNoDeviceAndTheControlWritesNothing)
{
    loadTable ("computer-audio");
    EXPECT_EQ (deviceFromName ("Speakers"), kAudioObjectUnknown) << "present, but no scan entered it";
    // The control is built while its name is still unknown. It has to look the name up on each
    // use, as the same object reaches the device further down once a scan has run.
    MacAudioDeviceVolumeControl control ("Speakers", true);
    EXPECT_EQ (control.getVolume(), 0.0f);
    EXPECT_FALSE (control.getMute());
    control.setVolume (0.3f);
    control.setMute (true);
    // Starting from 0 means the 1.0 expected below must have come from the device, which shows
    // that the 0.3 was not written.
    Float32 volume = 0;
    ASSERT_EQ (get (casim::deviceForUID ("builtin-speakers"), address (kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput), volume), noErr);
    EXPECT_EQ (volume, 1.0f);

    // Once a scan entered it, the same control reaches it; an unplugged device is 0 again.
    MacAudioDeviceDiscovery().getListOfRenderDevices();
    EXPECT_EQ (deviceFromName ("Speakers"), casim::deviceForUID ("builtin-speakers"));
    EXPECT_EQ (control.getVolume(), 1.0f);
    // Removal takes the device away but not its name: deviceFromName turns unknown, while the name
    // still gives the UID at the end of this test.
    casim::removeDevice ("builtin-speakers");
    EXPECT_EQ (deviceFromName ("Speakers"), kAudioObjectUnknown);
    EXPECT_EQ (control.getVolume(), 0.0f);

    std::string uid = "untouched";
    EXPECT_FALSE (deviceNameToStdDeviceUID ("Nothing", uid));
    EXPECT_EQ (uid, "untouched");
    EXPECT_TRUE (deviceNameToStdDeviceUID ("Speakers", uid));
    EXPECT_EQ (uid, "builtin-speakers");
}

TEST_F (VolumeTest, VolumeAndMuteUseTheElementsEachDeviceHas)
{
    struct Case
    {
        const char* name;
        bool output;
        const char* uid;
        // Names the elements that carry the volume in this direction; the loop derives its
        // expectations from this text.
        const char* controls;
    };
    // The OLVEX Mic is listed twice under one UID, because its output has only channel volumes and
    // its input only a main one. The elements must therefore be chosen by scope, not by device.
    const Case cases[] = {
        { "Speakers", true, "builtin-speakers", "main element" },
        { "Studio Headphones", true, "usb-headphones-7a31", "channels 1 and 2" },
        { "Headphones (OLVEX Mic)", true, "AppleUSBAudioEngine:OLVEX:OLVEX Mic:MIC0001B:1,2", "channels 1 and 2" },
        { "Microphone (OLVEX Mic)", false, "AppleUSBAudioEngine:OLVEX:OLVEX Mic:MIC0001B:1,2", "main element" },
        { "Headphones (OLVEX Studio)", true, "AppleUSBAudioEngine:OLVEX:OLVEX Studio:STU0001C:1,2", "main and channels" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scope = c.output ? kAudioObjectPropertyScopeOutput : kAudioObjectPropertyScopeInput;
        // True for "main element" and for "main and channels", so the last case passes through
        // both blocks below: element 0 takes 0.25 while channels 1 and 2 stay at 1.0.
        const bool mainElement = std::string (c.controls) != "channels 1 and 2";
        MacAudioDeviceVolumeControl control (c.name, c.output);
        EXPECT_TRUE (control.isNamedThis (c.name));
        EXPECT_FALSE (control.isNamedThis (juce::String (c.name).toLowerCase()));
        EXPECT_EQ (control.getVolumeDb(), 1.0f);

        control.setVolume (0.25f);
        EXPECT_EQ (control.getVolume(), 0.25f);
        if (mainElement)
        {
            EXPECT_EQ (volumeAt (c.uid, scope, 0), 0.25f);
        }
        if (std::string (c.controls) != "main element")
        {
            // Per-channel devices take the volume on both channels; with a main element the channels stay.
            EXPECT_EQ (volumeAt (c.uid, scope, 1), mainElement ? 1.0f : 0.25f);
            EXPECT_EQ (volumeAt (c.uid, scope, 2), mainElement ? 1.0f : 0.25f);
        }
    }

    // Mute lives on the main element only; a device with per-channel mutes is not muted from here.
    MacAudioDeviceVolumeControl speakers ("Speakers", true);
    speakers.setMute (true);
    EXPECT_TRUE (speakers.getMute());
    EXPECT_EQ (muteAt ("builtin-speakers", kAudioObjectPropertyScopeOutput), 1u);
    speakers.setMute (false);
    EXPECT_FALSE (speakers.getMute());
    MacAudioDeviceVolumeControl headphones ("Studio Headphones", true);
    // These headphones have no main mute, so the write has no effect and the control goes on
    // reporting unmuted; channel 1 is then read directly to show that it was not touched either.
    headphones.setMute (true);
    EXPECT_FALSE (headphones.getMute());
    UInt32 channelMute = 7;
    EXPECT_EQ (get (casim::deviceForUID ("usb-headphones-7a31"), address (kAudioDevicePropertyMute, kAudioObjectPropertyScopeOutput, 1), channelMute), noErr);
    EXPECT_EQ (channelMute, 0u);
}

TEST_F (VolumeTest, ADeviceWithoutControlsReadsSilentAndIgnoresWrites)
{
    MacAudioDeviceVolumeControl lineIn ("Line In", false);
    EXPECT_EQ (lineIn.getVolume(), 0.0f);
    EXPECT_FALSE (lineIn.getMute());
    lineIn.setVolume (0.5f);
    lineIn.setMute (true);
    EXPECT_EQ (lineIn.getVolume(), 0.0f);

    // A failed read of the main element that is not "no such property" does not fall back.
    MacAudioDeviceVolumeControl speakers ("Speakers", true);
    // The same device reads 1.0 when healthy, so the 0 below comes from the injected error.
    casim::setPropertyFailure (casim::deviceForUID ("builtin-speakers"), kAudioDevicePropertyVolumeScalar, kAudioHardwareNotRunningError);
    EXPECT_EQ (speakers.getVolume(), 0.0f);
}

TEST_F (VolumeTest, ZeroSilencesAnOutputButNeverAnInput)
{
    MacAudioDeviceVolumeControl microphone ("Microphone (OLVEX Mic)", false);
    // A non-zero level is set first, so that the ignored 0 can be told from one that was applied:
    // the input must still read 0.6.
    microphone.setVolume (0.6f);
    microphone.setVolume (0.0f);
    EXPECT_EQ (volumeAt ("AppleUSBAudioEngine:OLVEX:OLVEX Mic:MIC0001B:1,2", kAudioObjectPropertyScopeInput, 0), 0.6f);

    MacAudioDeviceVolumeControl speakers ("Speakers", true);
    speakers.setVolume (0.0f);
    EXPECT_EQ (volumeAt ("builtin-speakers", kAudioObjectPropertyScopeOutput, 0), 0.0f);
}
