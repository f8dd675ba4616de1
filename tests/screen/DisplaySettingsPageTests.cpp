// The display settings page: its layout, the dimming delay row, the brightness rows' binding, and
// the renderers it keeps for the connected Mixes and the Mix Screen.
#include "RendererTestSupport.h"
#include "common/SettingsFile.h"
#include "shell/SettingsSliderComponent.h"
#include "shell/SettingsTestSupport.h"
#include "screen/OSDComponentContainer.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

using namespace olvex;
using namespace olvex::test;

namespace
{
// Holds the fakes the page talks to. The container is declared last and so destroyed first, while
// the clock, the look and feel and the lookup it uses still exist.
struct Page : ::testing::Test
{
    Page()
    {
        LumavoUIComponentTestAccess::resetAppStartup();
        lookAndFeel.setColourScheme (CustomLookAndFeel::getOlvexDarkScheme());
        // The dimmer gets a device of its own, separate from the two in the lookup whose
        // brightness the tests read.
        dimmer->setMixParameterInterface (screenDevice);
        lookup.mixScreen = std::make_shared<FakeMixDevice>();
        // 77 here and 33 for MIX1 differ so that the brightness row's value reveals which device
        // it was read from.
        lookup.mixScreen->values[0] = 77;
        lookup.mixes["MIX1"] = std::make_shared<FakeMixDevice>();
        lookup.mixes["MIX1"]->values[0] = 33;
    }

    // Kept out of the constructor so that a test can store settings or write image caches before
    // the container is created.
    void build()
    {
        container = std::make_shared<OSDComponentContainer> (&lookAndFeel, dimmer);
        container->setSize (800, 600);
        container->setUsbDeviceAccess (&lookup);
    }

    OSDComponent& page() { return container->getPage(); }
    ScreenLightingOptionComponent& options() { return *page().getLightingOptions(); }
    // Relies on the delay being the first toggle item; a row put before it would redirect these
    // tests.
    juce::Slider& delayRow() { return options().getDisplaySettings().getToggleItems().front()->getSlider(); }

    ManualClock clock;
    CustomLookAndFeel lookAndFeel;
    std::shared_ptr<FakeMixDevice> screenDevice = std::make_shared<FakeMixDevice>();
    std::shared_ptr<MixerScreenDimmer> dimmer = std::make_shared<MixerScreenDimmer>();
    FakeDeviceLookup lookup;
    std::shared_ptr<OSDComponentContainer> container;
};
} // namespace

TEST_F (Page, At800By600TheUnitIs23AndTheBandsFollowIt)
{
    build();
    EXPECT_NEAR (page().getSizeUnit(), 23.58f, 0.01f);
    // The unit of 23.58 is cut to 23 for both label bands. The four bands fill the height without
    // gaps: 23 + 345 + 23 + 209 = 600.
    EXPECT_EQ (page().getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 800, 23));
    EXPECT_EQ (page().getViewport().getBounds(), juce::Rectangle<int> (0, 23, 800, 345));
    EXPECT_EQ (page().getSectionLabel().getBounds(), juce::Rectangle<int> (0, 368, 800, 23));
    EXPECT_EQ (options().getBounds(), juce::Rectangle<int> (0, 391, 800, 209));
    EXPECT_EQ (page().getSectionLabel().getText(), "Screen Lighting Options");
    // The text is the device's name followed by " Theme Selection"; with no device shown the name
    // is empty and the leading space remains.
    EXPECT_EQ (page().getTitleLabel().getText(), " Theme Selection");
}

TEST_F (Page, WithoutAStoredDelayTheRowShowsThreeMinutesAndTheDisplayDimsAfterThem)
{
    build();
    EXPECT_EQ (delayRow().getValue(), 180.0);
    EXPECT_EQ (delayRow().getTextFromValue (delayRow().getValue()), "3m 0s");
    // One millisecond short of 180 seconds, so the next step lands exactly on the limit.
    clock.advance (179'999);
    EXPECT_FALSE (dimmer->isDimmed());
    clock.advance (1);
    EXPECT_TRUE (dimmer->isDimmed());
}

TEST_F (Page, TheDelayRowStoresMultiplesOfFiveIn30To300AndRestartsTheCountdown)
{
    build();
    // 123 goes to the nearest multiple of five, 10 and 301 are pulled to the ends of the range,
    // and 45 passes unchanged.
    const std::pair<double, int> cases[] = { { 123.0, 125 }, { 10.0, 30 }, { 301.0, 300 }, { 45.0, 45 } };
    for (auto [moved, stored] : cases)
    {
        SCOPED_TRACE (moved);
        // 20 seconds is less than the shortest delay, so the display has not dimmed before the
        // move. If the move did not restart the countdown, a delay of 125 would run out 105
        // seconds after it and the check below would fail.
        clock.advance (20'000);
        // The synchronous notification runs the listeners before setValue returns, so the stored
        // setting can be read on the next line.
        delayRow().setValue (moved, juce::sendNotificationSync);
        EXPECT_EQ (SettingsFile::getInt ("dimmerTime", 0), stored);
        EXPECT_EQ (dimmer->getDimTime(), (double) stored);
        clock.advance (stored * 1000 - 1);
        EXPECT_FALSE (dimmer->isDimmed()) << "the countdown started again with the move";
        clock.advance (1);
        EXPECT_TRUE (dimmer->isDimmed());
        dimmer->screenChanged();
    }
}

TEST_F (Page, AStoredDelayOutsideTheRowsRangeIsKeptInIt)
{
    // Stored before build(), because the delay is taken from the settings when the page is set up;
    // 5 is raised to the minimum of 30.
    SettingsFile::set ("dimmerTime", 5);
    build();
    EXPECT_EQ (dimmer->getDimTime(), 30.0);
    EXPECT_EQ (delayRow().getValue(), 30.0);
}

TEST_F (Page, ButtonBrightnessShowsOnlyForAMixScreenAndTheScreenRowFollowsTheDeviceShown)
{
    build();
    auto& button = options().getButtonBrightnessSlider();
    auto& screen = options().getScreenBrightnessSlider().getSlider();
    EXPECT_FALSE (button.isVisible());

    container->setActiveMixScreenUINameAndSerialNumber ("MS1", "Desk");
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (screen.getValue(), 77.0);
    EXPECT_EQ (page().getTitleLabel().getText(), "Desk Theme Selection");

    container->setActiveMixUINameAndSerialNumber ("MIX1", "Left");
    EXPECT_FALSE (button.isVisible());
    EXPECT_EQ (screen.getValue(), 33.0);

    // Going back must show 77 again, so displaying MIX1's 33 in between has not been written to
    // the Mix Screen's device.
    container->setActiveMixScreenUINameAndSerialNumber ("MS1", "Desk");
    EXPECT_EQ (screen.getValue(), 77.0);

    container->updateMixerProfileSelection (nullptr);
    EXPECT_TRUE (button.isVisible()) << "a mixer profile leaves it as it was";
    // The page no longer has a hardware type, yet the button row stays visible: it changes with
    // the device shown, not with this type.
    EXPECT_EQ (page().getHardwareType(), HardwareType::None);
}

TEST_F (Page, RenderersFollowTheMixListAndThePageTheDeviceShown)
{
    // Both caches must exist before the renderers need them; with them the knob images are ready
    // as soon as the first profile arrives, without running the message loop.
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    ASSERT_TRUE (writeSyntheticCache (lumavoThemes::Analogue));
    build();
    container->setNewMixSerialNumberToNameMap ({ { "MIX1", "Left" }, { "MIX2", "Right" } });
    auto* left = container->getMixRenderer ("MIX1");
    ASSERT_NE (left, nullptr);
    EXPECT_EQ (left->getHardwareType(), HardwareType::Mix);
    // The interface handed out is the renderer itself, hence the comparison of pointers; an
    // unknown serial gives null.
    EXPECT_EQ (container->getMixDeviceUIInterfaceProviderForSN ("MIX1"), left);
    EXPECT_EQ (container->getMixDeviceUIInterfaceProviderForSN ("nope"), nullptr);
    EXPECT_EQ (container->getMixScreenDeviceUIInterface(), container->getMixScreenRenderer());

    // A profile of a Mic changes nothing; the Mix's first profile loads its renderer's cache.
    container->updateProfileSelection ("MIC1", "p", "Mic", nullptr, HardwareType::Mic);
    EXPECT_EQ (page().getListener(), nullptr);
    container->updateProfileSelection ("MIX1", "Stage", "Left", nullptr, HardwareType::Mix);
    EXPECT_EQ (page().getListener(), left);
    EXPECT_TRUE (left->areKnobImagesReady());
    EXPECT_EQ (page().getHardwareType(), HardwareType::Mix);

    // A picked theme reaches the renderer of the device shown.
    page().setNewTheme (lumavoThemes::Analogue);
    EXPECT_EQ (left->getTheme(), lumavoThemes::Analogue);
    // MIX2 is not the device shown, so it keeps its theme.
    EXPECT_EQ (container->getMixRenderer ("MIX2")->getTheme(), lumavoThemes::Default);

    // An unknown serial shows the Mix Screen's renderer.
    container->setActiveDeviceSerialNumber ("MS1");
    EXPECT_EQ (page().getListener(), container->getMixScreenRenderer());

    // The Mix shown leaves: the page has no listener; its renderer goes once every listener heard.
    container->setActiveDeviceSerialNumber ("MIX1");
    // The safe pointer turns null when the component is deleted, whereas the raw pointer would
    // dangle and must not be used after the loop has run.
    juce::Component::SafePointer<LumavoUIComponent> gone (left);
    container->setNewMixSerialNumberToNameMap ({ { "MIX2", "Right" } });
    EXPECT_EQ (page().getListener(), nullptr);
    // The lookup forgets the Mix at once, although its renderer lives on until the message loop
    // runs.
    EXPECT_EQ (container->getMixDeviceUIInterfaceProviderForSN ("MIX1"), nullptr);
    EXPECT_NE (gone.getComponent(), nullptr) << "still there for the listeners after this one";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return gone.getComponent() == nullptr; }));
    page().setNewTheme (lumavoThemes::Neumorphic); // no listener: nothing to tell
}

TEST_F (Page, Screenshot)
{
    build();
    container->setActiveMixScreenUINameAndSerialNumber ("MS1", "Desk");
    // Saves a picture for people to look at; nothing in it is compared.
    saveSnapshot (renderComponent (*container, 800, 600), "display_settings_page");
}
