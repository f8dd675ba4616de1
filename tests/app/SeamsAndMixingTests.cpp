// The running program leaves no seam to its do-nothing default, the Mic, Studio and Headset mix
// on pages that show their strips at once, and the Studio's companion on a second computer lists
// this computer's playing applications and routes those the Studio assigns.
#include "ApplicationWiringFixture.h"

#include "common/SeamDefaults.h"
#include "devices/OlvexStudioCompanionUsbCommunication.h"
#include "devices/StudioAppListRecords.h"
#include "mixer/MixerData.h"
#include "mixerpages/DeviceMixerComponent.h"
#include "systemaudio/MacAppAssignmentsTestAccess.h"
#include "systemaudio/MacAppDeviceAssignments.h"
#include "systemaudio/MacAudioSessionDiscovery.h"

#include <map>
#include <set>

/** The plug-in's per-knob activity as the system-audio layer last read it. */
struct KnobActivityTestAccess
{
    /** As if the plug-in had just reported the application playing on the knob. */
    static void report (const std::string& bundleID, int knob)
    {
        KnobOutputActivityDebounced::getInstance().activity[bundleID] = { (double) Clock::get().nowMs() / 1000.0, knob };
    }
    static void reset() { KnobOutputActivityDebounced::getInstance().activity.clear(); }
};

namespace
{
const juce::String studioSerial ("0000000000051");

/** Defaults the running program reaches on purpose, each with the reason. A default's function
    name (as the compiler spells it) is matched by the text given here. */
const std::map<std::string, const char*> defaultsLeftOnPurpose = {
};

std::shared_ptr<sim::SimStudio> plugStudio (sim::SimUsbBus& bus)
{
    auto options = sim::SimStudio::defaults();
    options.serial = studioSerial.toStdString();
    auto studio = std::make_shared<sim::SimStudio> (options);
    bus.plug (studio);
    return studio;
}

std::shared_ptr<sim::SimHeadset> plugHeadset (sim::SimUsbBus& bus)
{
    sim::SimHeadset::Options options;
    options.usbSerial = options.info.serial = "HS0001";
    auto headset = std::make_shared<sim::SimHeadset> (options);
    bus.plug (headset);
    return headset;
}

class RunningProgram : public ApplicationWiring
{
protected:
    static DeviceMixerContainerComponent* hostOf (MainComponent& m, HardwareType type)
    {
        switch (type)
        {
            case HardwareType::Mic: return dynamic_cast<DeviceMixerContainerComponent*> (m.getMicMixerContainer());
            case HardwareType::Studio: return dynamic_cast<DeviceMixerContainerComponent*> (m.getStudioMixerContainer());
            default: return dynamic_cast<DeviceMixerContainerComponent*> (m.getHeadsetMixerContainer());
        }
    }

    static bool isListed (MainComponent& m, HardwareType type)
    {
        for (auto& entry : m.getButtonBar()->getHardwareControls())
            if (entry->getHardwareType() == type)
                return true;
        return false;
    }
};
} // namespace

//==============================================================================
TEST_F (RunningProgram, NoSeamIsLeftToItsDoNothingDefault)
{
    // Every family the main component serves, so each of its seams has work to do.
    auto studio = plugStudio (bus);
    plugHeadset (bus);
    sim::SimMix::Options mix;
    mix.serial = "0000000000402";
    bus.plug (std::make_shared<sim::SimMix> (mix));
    seams::DefaultMark::clearAll();

    // Building the main component asks every part of the program's parts.
    auto& m = start();
    m.setSize (1400, 750);
    ASSERT_TRUE (stepUntil ([&] {
        return m.isFirstHardwareCheckDone() && isListed (m, HardwareType::Mic) && isListed (m, HardwareType::Studio)
               && isListed (m, HardwareType::Headset) && isListed (m, HardwareType::Mix);
    })) << m.getDeviceRegistry()->getConnectedDeviceSummary();

    // Mixing on, the mixer page shown, every page of the bar's entries chosen once.
    ASSERT_TRUE (enableMixingFromTheMixerControl (m));
    ASSERT_TRUE (stepUntil ([&] {
        for (auto type : { HardwareType::Mic, HardwareType::Studio, HardwareType::Headset })
            if (auto* host = hostOf (m, type); host != nullptr && host->isMixing() && host->getPage() != nullptr)
                return true;
        return false;
    })) << "a host mixes";
    m.getButtonBar()->getStandAloneMixer().getButton().triggerClick();
    test::flushMessages();
    for (auto& entry : m.getButtonBar()->getHardwareControls())
        for (auto& button : entry->getPageButtons())
        {
            entry->getDeviceButton().triggerClick();
            test::flushMessages();
            button->triggerClick();
            test::flushMessages();
        }

    // Every operation of the drawer the main component drives, and of the coordinator and the
    // display page, whether or not the run above needed it.
    auto& drawer = *m.getProfilesDrawer();
    drawer.setMixerProfileListVisible (true);
    ASSERT_NE (drawer.getLoadedMixerProfile(), nullptr) << "mixing: the mixer profile in use";
    drawer.getNextApplicationCommandTarget (nullptr);
    drawer.saveCurrentlyLoadedProfileList();
    drawer.savePendingProfileChanges();
    ASSERT_NE (drawer.getProfilesComponent(), nullptr);
    auto& coordinator = *m.getStudioTwoPCLinkCoordinator();
    coordinator.getLinkCoordinationListener();
    coordinator.getDeviceLink();
    auto* display = dynamic_cast<IDisplaySettingsPage*> (m.getDisplaySettingsPage());
    ASSERT_NE (display, nullptr);
    display->restartRenderers();

    // Sleep and wake, a device leaving and coming back, then quit.
    app.suspended();
    app.resumed();
    clock.advance (MainComponent::resumeDelayMs);
    bus.unplug (*studio);
    ASSERT_TRUE (stepUntil ([&] { return ! isListed (m, HardwareType::Studio); }));
    bus.plug (studio);
    ASSERT_TRUE (stepUntil ([&] { return isListed (m, HardwareType::Studio); }));
    app.systemRequestedQuit();

    // The installed interfaces whose defaults are objects of the interface's own type.
    const auto& prompt = IReplugPrompt::get();
    const auto& legacyFlash = ILegacyMicFlash::get();
    const auto& voiceIsolation = IVoiceIsolationCheck::installed();
    EXPECT_NE (typeid (prompt), typeid (IReplugPrompt));
    EXPECT_NE (typeid (legacyFlash), typeid (ILegacyMicFlash));
    EXPECT_NE (typeid (voiceIsolation), typeid (IVoiceIsolationCheck));
    const auto outputControl = ISystemAudioOutputControl::make();
    EXPECT_NE (typeid (*outputControl), typeid (ISystemAudioOutputControl));

    std::set<std::string> unexpected;
    for (const auto& function : seams::DefaultMark::reachedSinceClear())
    {
        const bool onPurpose = std::any_of (defaultsLeftOnPurpose.begin(), defaultsLeftOnPurpose.end(),
                                            [&] (auto& entry) { return function.find (entry.first) != std::string::npos; });
        if (! onPurpose)
            unexpected.insert (function);
    }
    for (const auto& function : unexpected)
        ADD_FAILURE() << "left to its do-nothing default: " << function;

    // The check itself: a default that runs is listed.
    IStudioCompanionAudio bare;
    bare.getActiveOutputAppDisplayNames();
    const auto reached = seams::DefaultMark::reachedSinceClear();
    EXPECT_TRUE (std::any_of (reached.begin(), reached.end(), [] (auto& f) { return f.find ("IStudioCompanionAudio::getActiveOutputAppDisplayNames") != std::string::npos; }));
}

//==============================================================================
namespace
{
struct MixingFamily
{
    const char* name;
    HardwareType type;
};

void PrintTo (const MixingFamily& family, std::ostream* os)
{
    *os << family.name;
}

class MixingOnEachFamily : public RunningProgram, public ::testing::WithParamInterface<MixingFamily>
{
};
} // namespace

TEST_P (MixingOnEachFamily, EnablingMixingShowsTheStripsAtOnceAndTheMixerProfileList)
{
    const auto family = GetParam();
    if (family.type != HardwareType::Mic)
        bus.unplug (*simMic);
    if (family.type == HardwareType::Studio)
        plugStudio (bus);
    if (family.type == HardwareType::Headset)
        plugHeadset (bus);

    auto& m = start();
    m.setSize (1400, 750);
    ASSERT_TRUE (stepUntil ([&] { return m.isFirstHardwareCheckDone() && isListed (m, family.type); }))
        << m.getDeviceRegistry()->getConnectedDeviceSummary();
    auto& profiles = profilesOf (m);
    auto& drawer = *m.getProfilesDrawer();
    EXPECT_TRUE (drawer.getPanel().isPanelShowing()) << "the drawer opens with the window";
    EXPECT_FALSE (profiles.getMixerPanel().isVisible()) << "nothing mixes: no mixer profile list";

    ASSERT_TRUE (enableMixingFromTheMixerControl (m));
    auto* host = hostOf (m, family.type);
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (stepUntil ([&] { return host->isMixing() && host->getPage() != nullptr; })) << "the host of the family mixes";
    test::flushMessages();

    // The strips of the model's faders, without a profile chosen by hand.
    auto& page = *host->getPage();
    const auto loaded = drawer.getLoadedMixerProfile();
    ASSERT_NE (loaded, nullptr) << "the mixer profile in use";
    EXPECT_TRUE (loaded->getChildWithName ("mixerTree").isValid());
    EXPECT_GT (page.getStrips().size(), 0u);
    EXPECT_EQ ((int) page.getStrips().size(), page.getMixerData()->mixerCount);
    EXPECT_TRUE (profiles.getMixerPanel().isVisible()) << "mixing: the mixer profile list";
    EXPECT_GT (profiles.getMixerPanel().getHeight(), 0) << "laid out in the list";

    m.getButtonBar()->getStandAloneMixer().getButton().triggerClick();
    test::flushMessages();
    ASSERT_TRUE (host->isVisible());
    EXPECT_TRUE (page.isVisible());
    for (auto& strip : page.getStrips())
        EXPECT_TRUE (strip->isVisible() && page.getLocalBounds().intersects (page.getLocalArea (strip.get(), strip->getLocalBounds())));
    test::saveSnapshot (test::renderComponent (m, 1400, 750), juce::String ("app_mixing_strips_") + family.name);
}

INSTANTIATE_TEST_SUITE_P (Families, MixingOnEachFamily,
                          ::testing::Values (MixingFamily { "mic", HardwareType::Mic }, MixingFamily { "studio", HardwareType::Studio },
                                             MixingFamily { "headset", HardwareType::Headset }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (RunningProgram, TheStudioCompanionListsThePlayingApplicationsAndRoutesThoseTheStudioAssigns)
{
    // The second computer: its Studio's companion function on the bus, and a player the plug-in
    // reports on the System knob.
    MacAppAssignmentsTestAccess::reset();
    KnobActivityTestAccess::reset();
    MacAppBundleIDNameMap::getInstance().add ("com.example.player", "Player");
    auto relay = std::make_shared<sim::SimStudioRelay>();
    // Wired serials are digits (the connection manager opens no other).
    bus.plug (std::make_shared<sim::SimStudioCompanion> (relay, "0000000000061"));
    auto& m = start();
    auto& registry = *m.getDeviceRegistry();
    ASSERT_TRUE (stepUntil ([&] { return registry.getCompanionDeviceCount() == 1; })) << registry.getConnectedDeviceSummary();

    // The list the Studio's primary computer reads: the player, on no link yet.
    const auto sentLists = [&] { return relay->sentByCompanion(); };
    const auto lastList = [&] {
        const auto sent = sentLists();
        return sent.empty() ? studio::DecodedAppList {} : studio::decodeAppList (sent.back().data(), (int) sent.back().size());
    };
    const auto listed = [&] (uint8_t channel) {
        return stepUntil ([&] {
            KnobActivityTestAccess::report ("com.example.player", 7);
            return lastList().records == std::vector<studio::SessionAssignment> { { "Player", channel } };
        });
    };
    ASSERT_TRUE (listed (0)) << sentLists().size() << " lists sent";

    // The Studio assigns it to Link 2: routed there through the Mix Screen family's table, and
    // the next list says so.
    std::vector<uint8_t> assignment (512);
    assignment.resize ((size_t) studio::encodeAppList ({ { "Player", 2 } }, assignment.data()));
    relay->fromPrimary (assignment);
    auto& table = MacMixScreenAppDeviceAssignmentsSingleton::getInstance();
    ASSERT_TRUE (stepUntil ([&] { return table.channelOn ("Player", "studioUSB2") == 14; })) << "Link 2 Out of the link device";
    EXPECT_TRUE (listed (2));
    MacAppAssignmentsTestAccess::reset();
    KnobActivityTestAccess::reset();
}
