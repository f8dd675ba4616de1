// The outgoing studio-link and default-device panels over the plug-in and the computer's devices
// in the simulated audio server, with the settings file of a scratch home and the manual clock.
#include "HubFixture.h"

#include "common/SettingsFile.h"
#include "mixerpages/MixScreenDefaultDeviceAssignments.h"
#include "mixerpages/StudioOutgoingLinkAssignments.h"
#include "shell/WindowsDefaultDeviceComponent.h"
#include "systemaudio/MacDefaultDeviceManagement.h"

using namespace olvex::test;

struct DeviceAvailabilityCheckerTestAccess
{
    static int passesLeft (DeviceAvailabilityChecker& checker) { return checker.passesLeft.load(); }
};

namespace
{
constexpr const char* studioAudience = "Audience Mix (OLVEX Studio)";

class LinkPanel : public PagesOverTheHub
{
protected:
    void SetUp() override
    {
        PagesOverTheHub::SetUp();
        mode (OlvexDriverEventManager::studio);
    }

    /** Adds an input device to the computer, named as the pages will know it. */
    void addInput (const std::string& name, const std::string& uid)
    {
        auto device = casim::stereoDevice (name, uid);
        device.output.streams = {};
        ASSERT_TRUE (casim::addDevice (device));
        settle();
        MacAudioDeviceDiscovery().getListOfCaptureDevices();
    }

    /** Crosses the resume's start delay, the checker's passes and its final wait. */
    void finishResume (StudioOutgoingLinkAssignments& panel, bool allPresent)
    {
        auto* checker = panel.getAvailabilityChecker();
        ASSERT_NE (checker, nullptr);
        clock.advance (StudioOutgoingLinkAssignments::resumeStartDelayMs);
        const int lastPass = allPresent ? 15 : -1;
        for (int left = 15; left >= lastPass; --left)
        {
            const auto limit = juce::Time::getMillisecondCounterHiRes() + 5000;
            // The count first: the thread lowers it only after leaving the previous wait, so a
            // thread in a wait then is in the next one, not still leaving the previous one.
            while (! (DeviceAvailabilityCheckerTestAccess::passesLeft (*checker) == left && clock.waitingThreads() == 1))
                ASSERT_LT (juce::Time::getMillisecondCounterHiRes(), limit)
                    << "waited for the checker's wait with " << left << " passes left (it has "
                    << DeviceAvailabilityCheckerTestAccess::passesLeft (*checker) << ")";
            clock.advance (left == lastPass ? StudioOutgoingLinkAssignments::resumeFinalWaitMs : DeviceAvailabilityChecker::kPassIntervalMs);
        }
        // The report is posted before the checker's thread ends.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! checker->isThreadRunning() && ! checker->isUpdatePending(); }))
            << "waited for the checker's report";
    }

    static juce::String stored (const char* key) { return SettingsFile::getString (key, "NF"); }
};
} // namespace

TEST_F (LinkPanel, FirstUseRoutesTheStudiosAudienceMixOnChannelOneAndWaitsForTheUserOnTheOthers)
{
    SettingsFile::set ("secondPCisfourChannel", true);
    addInput ("Line In", "line-in-1");
    addInput (studioAudience, "studio-audience-1");
    const auto items = StudioOutgoingLinkAssignments::getLinkChannelComboBoxItems();
    ASSERT_FALSE (items.empty());
    EXPECT_EQ (items.front(), "No Assignment");
    for (auto& item : items)
        EXPECT_FALSE (item.contains ("Link") || item.contains ("LDM")) << item;
    EXPECT_NE (std::find (items.begin(), items.end(), studioAudience), items.end());

    StudioOutgoingLinkAssignments panel (&look);
    panel.setSize (250, 480);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_TRUE (panel.getComboBox (channel).isVisible()) << channel;
    finishResume (panel, true);
    EXPECT_EQ (panel.getComboBox (0).getText(), studioAudience);
    EXPECT_EQ (stored ("Link Out"), studioAudience);
    EXPECT_NE (panel.getRouter ("Link Out"), nullptr);
    for (int channel = 1; channel < 4; ++channel)
    {
        EXPECT_EQ (panel.getComboBox (channel).getText(), "Choose Audio to output...");
        EXPECT_EQ (panel.getRouter (StudioOutgoingLinkAssignments::channelNames[(size_t) channel]), nullptr);
        EXPECT_EQ (stored (StudioOutgoingLinkAssignments::channelNames[(size_t) channel]), "NF");
    }
    EXPECT_EQ (panel.getComboBox (1).getY(), panel.getLinkLabel (1).getBottom());
    saveSnapshot (renderComponent (panel, 250, 480), "studio_link_panel");

    // The user's choices: another item replaces the router, "No Assignment" ends the route.
    auto choose = [&] (int channel, const juce::String& item) {
        auto& combo = panel.getComboBox (channel);
        combo.rebuildItems();
        for (int i = 0; i < combo.getNumItems(); ++i)
            if (combo.getItemText (i) == item)
                combo.setSelectedItemIndex (i, juce::sendNotificationSync);
    };
    auto* first = panel.getRouter ("Link Out");
    choose (0, "Line In");
    EXPECT_EQ (stored ("Link Out"), "Line In");
    EXPECT_NE (panel.getRouter ("Link Out"), first);
    choose (2, "Line In");
    EXPECT_NE (panel.getRouter ("Link 3 Out"), nullptr);
    choose (0, "No Assignment");
    EXPECT_EQ (stored ("Link Out"), "No Assignment");
    EXPECT_EQ (panel.getRouter ("Link Out"), nullptr);

    // One channel: 2 to 4 hidden, their routes kept; back to four: shown with their texts after the tick.
    SettingsFile::set ("secondPCisfourChannel", false);
    panel.driverProfileChanged();
    EXPECT_FALSE (panel.getComboBox (2).isVisible());
    EXPECT_NE (panel.getRouter ("Link 3 Out"), nullptr);
    SettingsFile::set ("secondPCisfourChannel", true);
    panel.driverProfileChanged();
    panel.getComboBox (2).setText ({}, juce::dontSendNotification);
    clock.advance (StudioOutgoingLinkAssignments::applyDelayMs);
    EXPECT_TRUE (panel.getComboBox (2).isVisible());
    EXPECT_EQ (panel.getComboBox (2).getText(), "Line In");
    EXPECT_EQ (panel.getComboBox (0).getText(), "No Assignment");
}

TEST_F (LinkPanel, AResumeWaitsForTheStoredDevicesAndAppliesThemThreeSecondsAfterAMissingOne)
{
    SettingsFile::set ("Link Out", "No Assignment");
    SettingsFile::set ("Link 2 Out", "Line In"); // one channel: not waited for, not applied
    StudioOutgoingLinkAssignments panel (&look);
    EXPECT_FALSE (panel.getComboBox (1).isVisible());
    finishResume (panel, false);
    EXPECT_EQ (panel.getComboBox (0).getText(), "") << "the stored name is missing: applied 3 s later";
    clock.advance (StudioOutgoingLinkAssignments::applyDelayMs - 1);
    EXPECT_EQ (panel.getComboBox (0).getText(), "");
    clock.advance (1);
    EXPECT_EQ (panel.getComboBox (0).getText(), "No Assignment");
    EXPECT_EQ (panel.getRouter ("Link Out"), nullptr);
    EXPECT_EQ (panel.getRouter ("Link 2 Out"), nullptr);
    EXPECT_EQ (panel.getComboBox (1).getText(), "");

    // Without any stored choice nor the Studio's audience mix, channel 1 stays empty.
    SettingsFile::remove ("Link Out");
    panel.appResumeAction();
    finishResume (panel, true);
    EXPECT_EQ (panel.getRouter ("Link Out"), nullptr);
    EXPECT_EQ (stored ("Link Out"), "NF");
}

//==============================================================================
namespace
{
struct DefaultsHeard : MixScreenDefaultDeviceAssignments::Listener
{
    std::vector<std::string> told;
    void deviceNotSetToOLVEXDefault() override { told.push_back ("not"); }
    void allDevicesAreSetToOLVEXDefault() override { told.push_back ("all"); }
};

class DefaultDevicePanel : public PagesOverTheHub
{
protected:
    void SetUp() override
    {
        PagesOverTheHub::SetUp();
        mode (OlvexDriverEventManager::mixScreen);
    }
    static juce::String stored (const char* key) { return SettingsFile::getString (key, "NF"); }
    DefaultsHeard heard;
};
} // namespace

TEST_F (DefaultDevicePanel, FirstUseMakesTheMakersDevicesTheDefaultsAndWritesTheFourKeys)
{
    SettingsFile::set ("defPlaybackDevice", "Speakers"); // three absent: still first use
    MixScreenDefaultDeviceAssignments panel (&look, HardwareType::MixScreen, &heard);
    panel.setSize (250, 480);
    // Before the first check (a second after the page opens) the box already names the system's
    // default recording device as it is, never empty, and the warning follows it.
    EXPECT_TRUE (panel.getComboBox().getText().isNotEmpty());
    EXPECT_EQ (panel.getWarningButton().isVisible(), ! panel.getComboBox().getText().contains ("Voice Chat Mic"));
    panel.setComboBoxText();
    MacDefaultDeviceManagement devices;
    EXPECT_EQ (devices.getDefaultRecordingDevice(), "Voice Chat Mic (OLVEX)");
    EXPECT_EQ (devices.getDefaultPlaybackDevice(), "System (OLVEX)");
    EXPECT_EQ (stored ("defPlaybackDevice"), "System (OLVEX)");
    EXPECT_EQ (stored ("defPlaybackCommsDevice"), "Chat (OLVEX)");
    EXPECT_EQ (stored ("defRecordingDevice"), "Voice Chat Mic (OLVEX)");
    EXPECT_EQ (stored ("defRecordingCommsDevice"), "Voice Chat Mic (OLVEX)");
    EXPECT_EQ (panel.getComboBox().getText(), "Voice Chat Mic (OLVEX)");
    EXPECT_EQ (panel.getComboBox().findColour (juce::ComboBox::textColourId), juce::Colour (0xff7b797f));
    EXPECT_TRUE (heard.told.empty()) << "it starts as all set";
    saveSnapshot (renderComponent (panel, 250, 480), "default_device_panel");

    // Stored keys are put back, in order: output, then input.
    devices.SetDefaultDevice ("Speakers", IDefaultDeviceManagement::defaultRole, IDefaultDeviceManagement::outputFlow);
    SettingsFile::set ("defPlaybackDevice", "Studio Headphones");
    panel.clearFirstTimeCheck();
    panel.performFirstTimeDefaultDeviceCheck();
    EXPECT_EQ (devices.getDefaultPlaybackDevice(), "Studio Headphones");
    EXPECT_EQ (stored ("defPlaybackDevice"), "Studio Headphones");
}

TEST_F (DefaultDevicePanel, AnotherInputTurnsTheTextRedShowsTheWarningAndTellsTheListenerOnce)
{
    MixScreenDefaultDeviceAssignments panel (&look, HardwareType::MixScreen, &heard);
    juce::Component page;
    page.setSize (900, 600);
    page.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 250, 480);
    panel.startTimer (MixScreenDefaultDeviceAssignments::refreshIntervalMs);
    clock.advance (MixScreenDefaultDeviceAssignments::refreshIntervalMs);
    ASSERT_EQ (panel.getComboBox().getText(), "Voice Chat Mic (OLVEX)");
    // The check every second repaints nothing while nothing changes.
    auto* repaints = new RepaintLog();
    panel.setCachedComponentImage (repaints);
    repaints->areas.clear(); // the setting's own
    clock.advance (3 * MixScreenDefaultDeviceAssignments::refreshIntervalMs);
    EXPECT_TRUE (repaints->areas.empty());

    auto& combo = panel.getComboBox();
    combo.rebuildItems();
    std::vector<juce::String> offered;
    for (int i = 0; i < combo.getNumItems(); ++i)
        offered.push_back (combo.getItemText (i));
    ASSERT_FALSE (offered.empty());
    const auto other = std::find_if (offered.begin(), offered.end(), [] (auto& name) { return ! name.contains ("OLVEX"); });
    ASSERT_NE (other, offered.end());
    combo.setSelectedItemIndex ((int) (other - offered.begin()), juce::sendNotificationSync);
    EXPECT_EQ (stored ("defRecordingDevice"), *other);
    EXPECT_TRUE (heard.told.empty()) << "shown at the next refresh";
    repaints->areas.clear();
    clock.advance (MixScreenDefaultDeviceAssignments::refreshIntervalMs);
    EXPECT_FALSE (repaints->areas.empty()) << "what changed is drawn";
    panel.setCachedComponentImage (nullptr);
    EXPECT_EQ (combo.getText(), *other);
    EXPECT_EQ (combo.findColour (juce::ComboBox::textColourId), juce::Colour (0xffdb363d));
    EXPECT_TRUE (panel.getWarningButton().isVisible());
    clock.advance (3 * MixScreenDefaultDeviceAssignments::refreshIntervalMs);
    EXPECT_EQ (heard.told, (std::vector<std::string> { "not" }));
    saveSnapshot (renderComponent (panel, 250, 480), "default_device_panel_warning");

    // The warning opens the reset dialog at 3d x d.
    page.addToDesktop (0);
    auto* dialog = panel.showDefaultSettingDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Reset macOS Default Devices");
    ASSERT_NE (dialog->getContentComponent(), nullptr);
    EXPECT_EQ (dialog->getContentComponent()->getWidth(), 3 * 200);
    EXPECT_EQ (dialog->getContentComponent()->getHeight(), 200);
    EXPECT_NE (dynamic_cast<WindowsDefaultDeviceComponent*> (dialog->getContentComponent()), nullptr);
    dialog->exitModalState (0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == 1; })) << "the dialog closed";

    // Back on the maker's chat microphone: grey, hidden, told once.
    MacDefaultDeviceManagement().SetDefaultDevice ("Voice Chat Mic (OLVEX)", IDefaultDeviceManagement::defaultRole,
                                                   IDefaultDeviceManagement::inputFlow);
    clock.advance (2 * MixScreenDefaultDeviceAssignments::refreshIntervalMs);
    EXPECT_FALSE (panel.getWarningButton().isVisible());
    EXPECT_EQ (heard.told, (std::vector<std::string> { "not", "all" }));

    // An output other than the maker's System fails the check without changing the panel.
    MacDefaultDeviceManagement().SetDefaultDevice ("Speakers", IDefaultDeviceManagement::defaultRole, IDefaultDeviceManagement::outputFlow);
    clock.advance (MixScreenDefaultDeviceAssignments::refreshIntervalMs);
    EXPECT_EQ (heard.told, (std::vector<std::string> { "not", "all", "not" }));
    EXPECT_FALSE (panel.getWarningButton().isVisible());
}
