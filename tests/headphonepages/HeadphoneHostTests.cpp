// The hosts of the headphone EQ editor: the headset's page (binding the headset shown, profiles
// waiting for their headset, dongle usage) and the Mic's and Studio's pages (their page ids,
// the adapter bound to the device shown, profiles reloading the editor without a write).

#include "HeadphoneHostTestSupport.h"

#include "../micpages/DeviceLookup.h"
#include "../micpages/DeviceRigs.h"
#include "common/HearingAssessmentResults.h"
#include "headphonepages/HeadsetHeadphoneContainerComponent.h"
#include "headphonepages/HeadsetHeadphoneEQUI.h"
#include "headphonepages/MicHeadphoneContainerComponent.h"
#include "support/ManualClock.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <bit>

using namespace olvex::test;

namespace
{
/** The hearing profile the editor's picker shows: profileChanged selects the persisted one. */
juce::String pickedProfile (HeadsetHeadphoneEQUI& editor) { return editor.getHearingCurvePanel().getSelectedFileName(); }

void saveResultsFile (const juce::String& family, const juce::String& name)
{
    ASSERT_TRUE (HearingAssessmentResults::getDeviceSaveDirectory (family).getChildFile (name).replaceWithText ("<results/>"));
}

struct HeadsetHost : ::testing::Test
{
    HeadsetHost()
    {
        saveResultsFile ("OLVEX Headset", "cable.xml");
        saveResultsFile ("OLVEX Headset", "dongle.xml");
        cable->hearingProfile = "cable.xml";
        dongle->hearingProfile = "dongle.xml";
        dongle->dongle = true;
        lookup.headsets["HS1"] = cable;
        lookup.dongles["DG1"] = dongle;
        host.setBounds (0, 0, 1100, 700);
        host.setVisible (true);
    }

    ManualClock clock;
    SharedLookAndFeel shared;
    NotingCaptureFactory captures;
    DeviceLookup lookup;
    std::shared_ptr<BindingHeadset> cable = std::make_shared<BindingHeadset>();
    std::shared_ptr<BindingHeadset> dongle = std::make_shared<BindingHeadset>();
    HeadsetHeadphoneContainerComponent host { &shared.lnf, &lookup };
};
} // namespace

TEST_F (HeadsetHost, ShowsTheEditorOnTheHeadsetAndReloadsItForAnotherHeadsetOnly)
{
    {
        HeadsetHeadphoneContainerComponent fresh (&shared.lnf, &lookup);
        EXPECT_FALSE (fresh.getEditor().isVisible()) << "built hidden";
    }
    auto& editor = host.getEditor();
    EXPECT_EQ (editor.getBounds(), host.getLocalBounds());
    EXPECT_FALSE (host.makeHeadsetComponentVisible ("HS9"));
    EXPECT_EQ (host.getDevice(), nullptr);
    EXPECT_EQ (host.getShownSerial(), "");

    ASSERT_TRUE (host.makeHeadsetComponentVisible ("HS1"));
    EXPECT_EQ (host.getDevice(), cable.get());
    EXPECT_EQ (cable->listener, &host);
    EXPECT_EQ (cable->subwooferListener, &editor);
    EXPECT_EQ (cable->model.get(), &host.getTreeData());
    EXPECT_TRUE (editor.isVisible());
    EXPECT_EQ (pickedProfile (editor), "cable.xml") << "reloaded for the headset shown";

    // The same headset again: no reload (the picker keeps what the user chose meanwhile).
    editor.getHearingCurvePanel().setSelectionToFile ({});
    ASSERT_TRUE (host.makeHeadsetComponentVisible ("HS1"));
    EXPECT_EQ (pickedProfile (editor), "");

    ASSERT_TRUE (host.makeHeadsetComponentVisible ("DG1"));
    EXPECT_EQ (pickedProfile (editor), "dongle.xml");
    EXPECT_EQ (cable->listener, nullptr) << "the headset left behind is let go";
    EXPECT_EQ (cable->subwooferListener, nullptr);
    EXPECT_EQ (dongle->listener, &host);

    host.setVisible (false);
    EXPECT_FALSE (editor.isVisible());
    host.setVisible (true);
    EXPECT_TRUE (editor.isVisible());
}

TEST_F (HeadsetHost, AProfileWaitsForItsHeadsetAndItsDevice)
{
    const auto profile = profileWith (HardwareType::Headset, 0x109, std::bit_cast<std::uint32_t> (7.25f));
    host.updateProfileSelection ("HS1", "Game", "", profile, HardwareType::Headset);
    host.updateProfileSelection ("HS1", "Mic", "", profile, HardwareType::Mic);
    EXPECT_TRUE (host.isPending ("HS1"));
    EXPECT_TRUE (cable->writes.empty());

    // Shown: sent through the pusher, still pending; the headset's next request sends it again.
    ASSERT_TRUE (host.makeHeadsetComponentVisible ("HS1"));
    EXPECT_EQ (host.getTreeData().getBoundValue (0x109), (ParameterWord) std::bit_cast<std::uint32_t> (7.25f));
    EXPECT_GT (cable->writes.size(), 200u) << "every bound id";
    EXPECT_TRUE (host.isPending ("HS1"));
    cable->writes.clear();
    cable->listener->updateFromVolatile();
    EXPECT_GT (cable->writes.size(), 200u);
    EXPECT_FALSE (host.isPending ("HS1"));

    // A profile for the headset shown goes out at once and reloads the editor.
    cable->hearingProfile = "dongle.xml";
    cable->writes.clear();
    host.updateProfileSelection ("HS1", "Chat", "", profile, HardwareType::Headset);
    EXPECT_GT (cable->writes.size(), 200u);
    EXPECT_EQ (pickedProfile (host.getEditor()), "dongle.xml");

    // The dongle in use names no headset: the shown serial stays, its profile waits for a device.
    host.dongleUsageEventOccurred ("DG7");
    EXPECT_EQ (host.getDevice(), nullptr);
    EXPECT_EQ (cable->listener, nullptr);
    host.updateProfileSelection ("HS1", "Chat", "", profile, HardwareType::Headset);
    EXPECT_TRUE (host.isPending ("HS1"));

    // The dongle's headset bound again: its next request sends the profile as the dongle's bulk write.
    lookup.dongles["DG7"] = dongle;
    host.dongleUsageEventOccurred ("DG7");
    EXPECT_EQ (dongle->listener, &host);
    EXPECT_EQ (dongle->model.get(), &host.getTreeData());
    EXPECT_EQ (host.getShownSerial(), "HS1");
    dongle->listener->updateFromVolatile();
    EXPECT_EQ (dongle->bulkProfileWrites, 1);
    EXPECT_FALSE (host.isPending ("HS1"));
}

namespace
{
struct MicHost : ::testing::Test
{
    MicHost()
    {
        saveResultsFile ("OLVEX Mic", "mine.xml");
        lookup.mics["M1"] = mic;
        lookup.studios["S1"] = studio;
        for (auto* host : { &micHost, &studioHost })
        {
            host->setBounds (0, 0, 1100, 700);
            host->setVisible (true);
        }
    }

    /** A profile of the kind whose hearing settings name that results file. */
    static std::shared_ptr<juce::ValueTree> profileNaming (HardwareType type, const juce::String& results)
    {
        MicTreeData model (type);
        auto tree = std::make_shared<juce::ValueTree> ("DeviceProfile");
        model.SaveToTree (tree);
        model.LoadFromTree (tree); // the hearing settings are written into the loaded profile
        model.setSystemProperty ("systemHearingProfile", results);
        return tree;
    }

    ManualClock clock;
    SharedLookAndFeel shared;
    NotingCaptureFactory captures;
    DeviceLookup lookup;
    std::shared_ptr<RecordingMic> mic = std::make_shared<RecordingMic>();
    std::shared_ptr<RecordingMic> studio = std::make_shared<RecordingMic>();
    MicHeadphoneContainerComponent micHost { &shared.lnf, &lookup, HeadphoneEQHost::Mic };
    MicHeadphoneContainerComponent studioHost { &shared.lnf, &lookup, HeadphoneEQHost::Studio };
};
} // namespace

TEST_F (MicHost, EachHostAnswersItsOwnPageAndBindsTheDeviceShown)
{
    struct Case
    {
        MicHeadphoneContainerComponent* host;
        const char* pageId;
        const char* serial;
        MicParameterInterface* bound;
        bool shown;
    };
    const Case cases[] = {
        { &studioHost, "micHeadphones", "M1", nullptr, false },
        { &micHost, "studioHeadphones", "S1", nullptr, false },
        { &micHost, "micHeadphones", "M1", mic.get(), true },
        { &studioHost, "studioHeadphones", "S1", studio.get(), true },
        { &studioHost, "studioHeadphones", "S1", studio.get(), true },
        { &micHost, "micHeadphones", "M9", nullptr, true }, // shown anyway, on local values
    };
    for (const auto& c : cases)
    {
        const auto before = c.host->getShownSerial();
        EXPECT_EQ (c.host->makeMicComponentVisible (c.pageId, c.serial), c.shown) << c.pageId << " " << c.serial;
        EXPECT_EQ (c.host->getAdapter().getMicInterface().get(), c.bound) << c.pageId << " " << c.serial;
        EXPECT_EQ (c.host->getShownSerial(), c.shown ? juce::String (c.serial) : before);
    }
    EXPECT_EQ (micHost.getAdapter().getHeadphoneEQHost(), HeadphoneEQHost::Mic);
    EXPECT_EQ (studioHost.getAdapter().getHeadphoneEQHost(), HeadphoneEQHost::Studio);

    // The shown Mic leaves: the page carries on with the adapter's own values.
    ASSERT_TRUE (micHost.makeMicComponentVisible ("micHeadphones", "M1"));
    micHost.setListOfConnectedMics ({ "M1", "M2" });
    EXPECT_EQ (micHost.getAdapter().getMicInterface(), mic);
    micHost.setListOfConnectedMics ({ "M2" });
    EXPECT_EQ (micHost.getAdapter().getMicInterface(), nullptr);
    EXPECT_EQ (micHost.getShownSerial(), "");
    const auto gain = headphoneEqId (0, 2, HeadsetEqField::Gain);
    mic->written.clear();
    micHost.getAdapter().setParameterF (gain, 4.5f);
    EXPECT_EQ (micHost.getAdapter().getParameterF (gain), 4.5f);
    EXPECT_TRUE (mic->written.empty());
}

TEST_F (MicHost, AProfileOfTheKindReloadsTheEditorWithoutAWrite)
{
    ASSERT_TRUE (micHost.makeMicComponentVisible ("micHeadphones", "M1"));
    EXPECT_EQ (pickedProfile (micHost.getEditor()), "");
    mic->written.clear();

    micHost.updateProfileSelection ("M1", "Talk", "", profileNaming (HardwareType::Studio, "mine.xml"), HardwareType::Studio);
    EXPECT_EQ (pickedProfile (micHost.getEditor()), "") << "a Studio profile is not the Mic host's";
    micHost.updateProfileSelection ("M1", "Talk", "", profileNaming (HardwareType::Mic, "mine.xml"), HardwareType::Mic);
    EXPECT_EQ (micHost.getAdapter().getPersistedHearingProfile(), "mine.xml");
    EXPECT_EQ (pickedProfile (micHost.getEditor()), "mine.xml") << "reloaded";
    for (auto row : mic->written)
        EXPECT_EQ (row, 134u) << "the device pages push profiles; the editor only states its link (row 134)";

    // A profile for another Mic is kept and loaded when that Mic is shown.
    micHost.updateProfileSelection ("M2", "Sing", "", profileNaming (HardwareType::Mic, ""), HardwareType::Mic);
    EXPECT_EQ (pickedProfile (micHost.getEditor()), "mine.xml");
    ASSERT_TRUE (micHost.makeMicComponentVisible ("micHeadphones", "M2"));
    EXPECT_EQ (micHost.getAdapter().getPersistedHearingProfile(), "");
    EXPECT_EQ (pickedProfile (micHost.getEditor()), "");
}

TEST (MicHostOnTheBus, TheEditorsWritesReachTheMicShown)
{
    SharedLookAndFeel shared; // the Mic's poll thread runs in real time
    NotingCaptureFactory captures;
    MicRig rig;
    rig.start ({});
    DeviceLookup lookup;
    lookup.mics["M1"] = rig.slotValue;
    MicHeadphoneContainerComponent host (&shared.lnf, &lookup, HeadphoneEQHost::Mic);
    ASSERT_TRUE (host.makeMicComponentVisible ("micHeadphones", "M1"));

    // Left band 2's gain, as the editor writes it: headset id 142, the Mic's row 147.
    host.getAdapter().setParameterF (headphoneEqId (0, 2, HeadsetEqField::Gain), -4.5f);
    ASSERT_TRUE (rig.flush());
    EXPECT_EQ (rig.sim().deviceValue (rig.address (147)), std::bit_cast<std::uint32_t> (-4.5f));
}
