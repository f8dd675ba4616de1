// The Mic, Studio and headset link managements: wrapper slots and states for arrivals, renames and
// departures in list order, the current mixer taken out before its wrapper goes, and the serial
// list difference.
#include "DriverModesTestSupport.h"

#include "systemaudio/ConnectedSerialListDiff.h"
#include "systemaudio/ThesyconASIOHeadsetLinkManagement.h"
#include "systemaudio/ThesyconASIOMicLinkManagement.h"
#include "systemaudio/ThesyconASIOMicStudioLinkManagement.h"

#include <os/log_capture.h>

using namespace olvex::test;

namespace
{
using Serials = std::vector<juce::String>;

/** The user's names of one family, as the name handlers keep them. */
struct Names final : IMicNameHandler, IMicStudioNameHandler
{
    // Both families read this one map, so a test fills it with the serials of the family it
    // drives. A serial missing from it leaves the link management to its default name.
    SerialNumberToNameMap names;
    // Set only by registration, so a test can check that attaching the handler also subscribed the
    // link management to renames.
    IMicNameChangeActionListener* micListener = nullptr;
    IMicStudioNameChangeActionListener* studioListener = nullptr;

    // The list setters and list listeners do nothing: the tests hand their serial lists straight
    // to the link managements.
    void setNewConnectedMicrophoneList (std::vector<juce::String>) override {}
    void setNewConnectedMicStudioList (std::vector<juce::String>) override {}
    void AddMicListChangeListener (IMicListChangedListener*) override {}
    void AddMicStudioListChangeListener (IMicStudioListChangedListener*) override {}
    void addMicNameChangeListener (IMicNameChangeActionListener* l) override { micListener = l; }
    void addMicStudioNameChangeListener (IMicStudioNameChangeActionListener* l) override { studioListener = l; }
    SerialNumberToNameMap getMicSerialNumberToNameMap() const override { return names; }
    SerialNumberToNameMap getMicStudioSerialNumberToNameMap() const override { return names; }
};

// The device UID carries the serial with "B:1,2" behind it: for "M1" the last argument is
// "M1B:1,2". The relay strings below use the bare serial.
std::string micUID (const std::string& serial)
{
    return usbUID ("OLVEX Mic", serial + "B:1,2");
}
std::string studioUID (const std::string& serial)
{
    return usbUID ("OLVEX Studio", serial + "B:1,2");
}
// The exact line the wrapper recorder is expected to keep for an enable. The slot names the
// wrapper, the serial names its relay and the source is the UID of the real device, so a mix-up of
// any two fails the comparison.
std::string micEnable (const std::string& slot, const std::string& name, const std::string& serial, const std::string& source)
{
    return "micEnable _OLVEX_micWrapper:" + slot + "_IN '" + name + " (Stereo)' on relay=_OLVEX_OlvexMicWrapperRelay:" + serial + " source=" + source;
}
// A disable carries an empty name and no source, but still the relay of the serial that left; a
// slot released for the wrong device would show here.
std::string micDisable (const std::string& slot, const std::string& serial)
{
    return "micDisable _OLVEX_micWrapper:" + slot + "_IN '' off relay=_OLVEX_OlvexMicWrapperRelay:" + serial;
}
// Unlike the microphone wrapper, the link set is told apart by serial alone: no slot appears in
// the text.
std::string linkEnable (const std::string& name, const std::string& serial)
{
    return "linkEnable 4 'Link (" + name + ") ' USB1 relay=OlvexStudioLink_MultiLink_Relay_Device_USB1_" + serial + "_UID studio=" + studioUID (serial);
}
std::string linkDisable (const std::string& serial)
{
    return "linkDisable 0 'Link (Unused) ' USB1 relay=OlvexStudioLink_MultiLink_Relay_Device_USB1_" + serial + "_UID";
}

class LinkManagement : public DriverModesTest
{
protected:
    // Shared because attachNameHandler takes the pointer, while the test goes on reading and
    // changing the same object.
    std::shared_ptr<Names> names = std::make_shared<Names>();
};
} // namespace

TEST_F (LinkManagement, ConnectedSerialListDiffSortsAndGivesWhatLeftAndWhatArrived)
{
    struct Case
    {
        Serials previous, current, sorted, removed, added;
    };
    // The fifth case shows that duplicates count: of two "A" before and one after, one "A" is
    // removed. In the third, "Z" (90) sorts before "a" (97), so the order is neither the input's
    // nor a case-blind one.
    const Case cases[] = {
        { { "B" }, { "C", "A" }, { "A", "C" }, { "B" }, { "A", "C" } },
        { { "A", "B" }, { "A", "C" }, { "A", "C" }, { "B" }, { "C" } },
        { {}, { "Z", "a", "B" }, { "B", "Z", "a" }, {}, { "B", "Z", "a" } }, // code-point order
        { { "A", "B" }, { "B", "A" }, { "A", "B" }, {}, {} },
        { { "A", "A" }, { "A" }, { "A" }, { "A" }, {} },
        { { "A", "B" }, {}, {}, { "A", "B" }, {} },
    };
    for (auto& c : cases)
    {
        // The outputs start with a leftover entry, so a compute that appended to them instead of
        // replacing their content would fail even in the cases where nothing left or arrived.
        Serials removed { "stale" }, added { "stale" };
        EXPECT_EQ (ConnectedSerialListDiff::compute (c.previous, c.current, removed, added), c.sorted);
        EXPECT_EQ (removed, c.removed);
        EXPECT_EQ (added, c.added);
    }
}

TEST_F (LinkManagement, MicsGetASlotAndAWrapperUnderTheirNameAndLoseThemInOrder)
{
    ThesyconASIOMicLinkManagement mics;
    // Without a handler the Mic still gets the first slot, under the default name "OLVEX Mic".
    mics.setNewConnectedMicrophoneList ({ "M2" });
    EXPECT_EQ (wrappers.calls, std::vector<std::string> { micEnable ("MIC1", "OLVEX Mic", "M2", micUID ("M2")) }) << "no name handler yet";

    // The map is filled before the handler is attached. M2 has no entry, so its wrapper has no new
    // name to take.
    names->names = { { "M1", "Podcast" } };
    mics.attachNameHandler (names);
    ASSERT_EQ (names->micListener, &mics);
    wrappers.calls.clear();
    // Only M1 is new against the previous list, so M2 keeps MIC1 without a second enable and M1
    // takes the next slot, although it sorts first.
    mics.setNewConnectedMicrophoneList ({ "M2", "M1" });
    EXPECT_EQ (wrappers.calls, std::vector<std::string> { micEnable ("MIC2", "Podcast", "M1", micUID ("M1")) });

    wrappers.calls.clear();
    mics.setNewConnectedMicrophoneList ({ "M1", "M2" });
    EXPECT_TRUE (wrappers.calls.empty()) << "the same Mics in another order";

    // A rename is a second enable on the same slot with the same relay and source; only the name
    // differs. No disable comes before it.
    mics.MicNameChangedActionCallback ("M2", "Desk");
    EXPECT_EQ (wrappers.calls, std::vector<std::string> { micEnable ("MIC1", "Desk", "M2", micUID ("M2")) });

    // The current mixer leaves: the plug-in goes off before its wrapper is taken down.
    settings.setMicToMixerMode ("M1");
    // The mode change has to finish before the calls are cleared, or its queued work would mix
    // with the departure checked next.
    settle();
    wrappers.calls.clear();
    // The wrapper call is recorded at once, while the switch to off still waits on the main queue;
    // it takes effect only in the settle below.
    mics.setNewConnectedMicrophoneList ({ "M2" });
    EXPECT_EQ (wrappers.calls, std::vector<std::string> { micDisable ("MIC2", "M1") });
    EXPECT_EQ (olvex::dispatch::pendingMainQueueBlocks(), 1) << "the switch off is queued before the wrapper goes";
    settle();
    // Both the plug-in's mode and the stored record must be reset, or the departed Mic would still
    // count as the mixer.
    EXPECT_EQ (pluginMode(), "off");
    EXPECT_EQ (record().first, HardwareType::None);

    wrappers.calls.clear();
    // M2 still holds MIC1, so the first free slot is MIC2, which M1 gave up.
    mics.setNewConnectedMicrophoneList ({ "M2", "M3" });
    EXPECT_EQ (wrappers.calls, std::vector<std::string> { micEnable ("MIC2", "OLVEX Mic", "M3", micUID ("M3")) }) << "the freed slot";
    EXPECT_EQ (mics.getASIODeviceNameForSN ("M3"), juce::String (micUID ("M3")));
}

TEST_F (LinkManagement, StudiosGetTheirWrapperAndLinkSetAndAFifthGetsNeither)
{
    ThesyconASIOMicStudioLinkManagement studios;
    names->names = { { "S1", "Booth" } };
    studios.attachNameHandler (names);
    olvex::oslog::Capture log;
    // Four slots for five serials: S1 to S4 each give a microphone enable followed by a link
    // enable, 4 x 2 = 8 calls. Calls 0 and 1 are therefore S1's and call 7 is S4's link, and S5
    // leaves only the warning.
    studios.setNewConnectedMicStudioList ({ "S1", "S2", "S3", "S4", "S5" });
    EXPECT_TRUE (log.contains ("WARNING: unable to add slot for S5"));
    ASSERT_EQ (wrappers.calls.size(), 8u);
    EXPECT_EQ (wrappers.calls[0], micEnable ("MIC1", "Booth", "S1", studioUID ("S1")));
    EXPECT_EQ (wrappers.calls[1], linkEnable ("Booth", "S1"));
    EXPECT_EQ (wrappers.calls[7], linkEnable ("OLVEX Studio", "S4"));

    wrappers.calls.clear();
    // A rename has to reach both devices of the Studio, again the microphone wrapper first and the
    // link second.
    studios.MicStudioNameChangedActionCallback ("S2", "Stage");
    EXPECT_EQ (wrappers.calls, (std::vector<std::string> { micEnable ("MIC2", "Stage", "S2", studioUID ("S2")), linkEnable ("Stage", "S2") }));
    wrappers.calls.clear();
    // S5 is connected but holds no slot, so its rename has no wrapper to update.
    studios.MicStudioNameChangedActionCallback ("S5", "Spare");
    EXPECT_TRUE (wrappers.calls.empty()) << "no slot: only the name is kept";

    settings.setMicStudioToMixerModeFourStereoUsb ("S1");
    settle();
    // The calls were last cleared before the mixer was chosen, so the comparison also shows that
    // choosing it touched no wrapper. S1 frees MIC1, yet S5 does not move up into it: it was
    // already in the previous list and is no arrival.
    studios.setNewConnectedMicStudioList ({ "S2", "S3", "S4", "S5" });
    EXPECT_EQ (wrappers.calls, (std::vector<std::string> { micDisable ("MIC1", "S1"), linkDisable ("S1") }));
    settle();
    EXPECT_EQ (pluginMode(), "off");

    wrappers.calls.clear();
    // S5 stands before S1 in the list but is not new, so the free slot goes to S1. Its name comes
    // from the map again, since the departure had cleared the wrapper's.
    studios.setNewConnectedMicStudioList ({ "S2", "S3", "S4", "S5", "S1" });
    EXPECT_EQ (wrappers.calls, (std::vector<std::string> { micEnable ("MIC1", "Booth", "S1", studioUID ("S1")), linkEnable ("Booth", "S1") }))
        << "back in the first free slot, under the handler's name";
}

TEST_F (LinkManagement, ASerialWithoutAnAudioDeviceUIDGetsNoWrapper)
{
    ThesyconASIOMicLinkManagement mics;
    ThesyconASIOMicStudioLinkManagement studios;
    // Sixty characters is more than a serial may have for a device UID to be built; the empty
    // serial below fails the same way from the other end.
    const juce::String tooLong (std::string (60, 'X'));
    olvex::oslog::Capture log;
    mics.setNewConnectedMicrophoneList ({ "", tooLong });
    studios.setNewConnectedMicStudioList ({ tooLong });
    // Neither family may record a call, not even a disable, for a serial it could not turn into a
    // UID.
    EXPECT_TRUE (wrappers.calls.empty());
    EXPECT_TRUE (log.contains ("no audio device UID for Mic serial \"\": no wrapper devices"));
    EXPECT_TRUE (log.contains ("no audio device UID for Mic serial \"" + tooLong.toStdString() + "\": no wrapper devices"));
    EXPECT_TRUE (log.contains ("no audio device UID for Studio serial \"" + tooLong.toStdString() + "\": no wrapper devices"));
    std::string slug;
    // The failure is told by the return value, so the slug must not be used after it.
    EXPECT_FALSE (MacDriverSettings::MicOrStudioMicSerialNumberToSlug (tooLong.toStdString(), slug)) << "and no slot";
}

TEST_F (LinkManagement, HeadsetAndDongleDeparturesReachTheDriverSettingsWithTheirFamily)
{
    ThesyconASIOHeadsetLinkManagement headsets;
    headsets.setNewConnectedHeadsetList ({ "B", "A" });
    // Each dongle entry pairs the dongle's serial with that of the headset behind it: D1 carries
    // headset A.
    headsets.setNewConnectedDongleList ({ { "D1", "A" } });
    EXPECT_EQ (headsets.getASIODeviceNameForSN ("D1"), juce::String (usbUID ("OLVEX Headset Wireless", "D1:2,1")));
    // A serial that is not a known dongle is named as a wired headset, so an unknown one yields a
    // name instead of an error.
    EXPECT_EQ (headsets.getASIODeviceNameForSN ("unknown"), juce::String (usbUID ("OLVEX Headset", "unknown:2,1")));

    settings.setHeadsetToMixerMode ("B");
    settle();
    // A stays and C arrives in the same list; only the loss of B, the current mixer, may turn the
    // plug-in off.
    headsets.setNewConnectedHeadsetList ({ "A", "C" });
    settle();
    EXPECT_EQ (pluginMode(), "off") << "B left";

    settings.setDongleToMixerMode ("D1");
    settle();
    // The departure is reported as a headset's. With the dongle as mixer it must leave the record
    // alone, although A is the headset paired with D1.
    headsets.setNewConnectedHeadsetList ({ "C" }); // A now reached through its dongle: a headset departure only
    settle();
    EXPECT_EQ (record(), std::make_pair (HardwareType::Dongle, juce::String ("D1")));
    // An empty list is the departure of every dongle, here of the mixer itself, and now the record
    // is cleared.
    headsets.setNewConnectedDongleList ({});
    settle();
    EXPECT_EQ (pluginMode(), "off");
    EXPECT_EQ (record().first, HardwareType::None);
}
