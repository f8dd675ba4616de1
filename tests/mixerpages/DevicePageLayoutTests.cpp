// The Mic, Studio and Headset mixer pages as built and laid out: what each kind holds after
// construction, the layout units at a given height, the add slot below the largest strip count, the
// default-device warning band, the automatic default-device reset read from the settings, the
// knob colours and the page's going.
#include "DevicePageFixture.h"

#include "systemaudio/MacDriverSettings.h"

namespace olvex::test
{
namespace
{
using Keys = std::vector<K>;

// A std::map is walked in ascending key order, so the result can be compared directly with a list
// written in the order of the enum values, independent of the order in which the page inserted its
// keys.
Keys keysOf (const std::map<K, bool>& status)
{
    Keys keys;
    for (auto& [k, v] : status)
        keys.push_back (k);
    return keys;
}

class DevicePage : public DevicePageTest
{
};

// Checks the constructor alone: the model is empty and no load follows, so everything seen here
// exists before the first strip does.
TEST_F (DevicePage, EachKindIsBuiltWithItsInputKeysPanelsLabelsAndCommand)
{
    struct Case
    {
        PageKind kind;
        HardwareType mixerType;
        Keys keys;
        HardwareType panels;
    };
    // The eight inputs that Mic and Headset pages offer. The Studio list is this one with the four
    // link inputs appended, twelve keys in all.
    const Keys plain { K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 };
    auto studio = plain;
    studio.insert (studio.end(), { K::LinkIn1, K::LinkIn2, K::LinkIn3, K::LinkIn4 });
    for (const auto& c : { Case { PageKind::studio, HardwareType::Studio, studio, HardwareType::Studio },
                           Case { PageKind::mic, HardwareType::Mic, plain, HardwareType::Mic },
                           Case { PageKind::headset, HardwareType::Headset, plain, HardwareType::Headset },
                           Case { PageKind::headset, HardwareType::Dongle, plain, HardwareType::Dongle } })
    {
        SCOPED_TRACE (kindName (c.kind));
        // The fourth case pairs a Headset page with a Dongle mixer: the expected panels are Dongle
        // panels, so the panel type follows the mixer and not the page class.
        auto& p = buildPage (c.kind, model (typeOf (c.kind), {}), 1200, 170, true, c.mixerType);
        EXPECT_TRUE (p.getStrips().empty());
        EXPECT_EQ (keysOf (status()), c.keys);
        for (auto& [k, v] : status())
            EXPECT_FALSE (v);
        // The cast gives the address of the page's Listener base, which with several base classes
        // can differ from the address of the page object itself.
        EXPECT_EQ (data->listener, static_cast<MixerData::Listener*> (&p));
        EXPECT_EQ (p.getPanelHardwareType(), c.panels);
        EXPECT_EQ (p.getAudienceMonitorPanel().getHardwareType(), c.panels);
        EXPECT_FALSE (p.getDefaultDeviceWarningButton().isVisible());
        EXPECT_EQ (p.getDefaultDeviceWarningButton().getButtonText(), DeviceMixerComponent::warningText);
        // Exactly one registration; the multiset would show a second one as 2.
        EXPECT_EQ (commands.registered.count (&p), 1u);
        EXPECT_TRUE (p.getCentralTiming()->isThreadRunning());
        EXPECT_TRUE (p.shouldShowAddMixerComponent());
        EXPECT_EQ (p.getAddMixerComponent().getParentComponent(), &p.getDropZone());
        const std::array<std::pair<const char*, const char*>, 3> labels { { { "perMixLabel", "Listening Device" },
                                                                            { "audMixLabel", "Audience Mix Device" },
                                                                            { "mixSelectLabel", "Submix" } } };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (p.getLabel (i).getName(), labels[(size_t) i].first);
            EXPECT_EQ (p.getLabel (i).getText(), labels[(size_t) i].second);
        }
        // The Mic page drives its own software mixer, the others the one they were given.
        EXPECT_EQ (p.getMixerControl() == mixer, c.kind != PageKind::mic);
        // The page goes inside the loop, so the empty command log proves that its destructor
        // unregisters it. Left alive until the next buildPage, it would overlap with its
        // successor.
        page.reset();
        EXPECT_EQ (commands.registered.size(), 0u);
    }
}

TEST_F (DevicePage, At170PixelsTheUnitsBottomBarAndStripsFollowTheHeight)
{
    auto& p = makePage (PageKind::mic, { K::ListeningDevice, K::Mic, K::Chat });
    // The unit is 10.5 pixels at this height and the bottom bar is two units high: 2 * 10.5 = 21.
    // It starts at 142, where the viewport ends, and leaves 170 - 163 = 7 pixels below it.
    EXPECT_FLOAT_EQ (p.getUnitHeight(), 10.5f);
    EXPECT_EQ (p.getBottomBarArea(), juce::Rectangle<int> (0, 142, 1200, 21));
    auto& zone = p.getDropZone();
    EXPECT_EQ (zone.getStripWidth(), 45);
    EXPECT_EQ (zone.getStripMargin(), 3);
    EXPECT_EQ (zone.getStripGap(), 3);
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 1200, 142));
    // Three strips and the add slot, a gap before each and after the last strip.
    EXPECT_EQ (zone.getWidth(), 4 * 45 + 5 * 3);
    // Strips repeat every 45 + 3 = 48 pixels after a first gap of 3, which puts them at x = 3, 51
    // and 99 and the add slot at 147. The 6 taken off the height is the margin of 3 above and
    // below.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.getStrips()[(size_t) i]->getBounds(), juce::Rectangle<int> (3 + 48 * i, 3, 45, zone.getHeight() - 6));
    EXPECT_EQ (p.getAddMixerComponent().getBounds(), juce::Rectangle<int> (3 + 48 * 3, 3, 45, zone.getHeight() - 6));
    EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat }));
}

TEST_F (DevicePage, AStudioInOneChannelStereoModeOffersOnlyTheFirstLinkInput)
{
    // Set before the page is built, because the page chooses its input keys during construction;
    // no load follows here.
    MacDriverSettingsTestAccess::setStudioOneStereoPair (serial, true);
    auto& p = buildPage (PageKind::studio, model (HardwareType::Studio, {}));
    // Uses count() because operator[] would insert the missing link inputs and so change the map
    // under test.
    EXPECT_EQ (status().count (K::LinkIn1), 1u);
    for (auto k : { K::LinkIn2, K::LinkIn3, K::LinkIn4 })
        EXPECT_EQ (status().count (k), 0u);
    std::vector<juce::String> links;
    // The menu is built from the page's own status map, so inputs missing there are missing here
    // too. The iterator is told to search submenus as well, and with a single link input the item
    // reads "Link In" without a number.
    auto menu = p.getAddMixerComponent().buildMenu (p.getMixerStatus());
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text.startsWith ("Link"))
            links.push_back (it.getItem().text);
    EXPECT_EQ (links, std::vector<juce::String> { "Link In" });
    // Put back by hand, since the setting belongs to the serial that all tests of the fixture
    // share.
    MacDriverSettingsTestAccess::setStudioOneStereoPair (serial, false);
}

TEST_F (DevicePage, TheColourOfAKnobIsItsFirstStripsBarRedWhileButtonMutedAndGreyWithoutAStrip)
{
    auto& p = makePage (PageKind::headset, { K::ListeningDevice, K::Chat, K::Music });
    // Index 1 is the Chat strip, because the listening device was given first and strips keep the
    // model's order.
    auto& chat = *p.getStrips()[1];
    EXPECT_EQ (p.getColourForKnob (K::Chat), chat.getColourBar().getColour());
    // Sets the flag on the fader directly, without a click, so the page has to read the mute state
    // when it is asked for the colour and not remember an earlier one.
    chat.getFader()->buttonMuteState = true;
    EXPECT_EQ (p.getColourForKnob (K::Chat), juce::Colour (0xffff0000));
    // Game has no strip on this page, so there is no colour bar to ask and the page falls back to
    // a fixed grey.
    EXPECT_EQ (p.getColourForKnob (K::Game), juce::Colour (0xff7b797f));
    EXPECT_TRUE (p.canUnmuteSource (K::Chat, Out::PersonalMix));
    // The answer for the same strip and output flips as soon as the table holds the pair, so the
    // page asks the table each time.
    table.held.insert ({ K::Chat, Out::PersonalMix });
    EXPECT_FALSE (p.canUnmuteSource (K::Chat, Out::PersonalMix));
    colours.updates.clear();
    p.colourbarChange (K::Music);
    EXPECT_EQ (colours.updates, Keys { K::Music });

    // Before the host sets the routing table every unmute is allowed.
    auto& bare = buildPage (PageKind::mic, model (HardwareType::Mic, { K::Chat }), 1200, 170, false);
    // Loaded by hand because makePage always sets the table. From here on p and chat refer to a
    // page that has been replaced.
    bare.UpdatedFromProfileTree (data.get(), true);
    EXPECT_TRUE (bare.canUnmuteSource (K::Chat, Out::PersonalMix));
}

TEST_F (DevicePage, TheWarningBandKeepsTheStripsScrollPosition)
{
    // Eleven strips on a page 400 pixels wide, so the strips are wider than the viewport and there
    // is something to scroll.
    auto& p = makePage (PageKind::studio, { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2, K::LinkIn1, K::LinkIn2 },
                        400, 300);
    p.getViewport().setViewPosition (250, 0);
    // A viewport limits its position to the width of its content. Without this check, content too
    // narrow for 250 would make the two comparisons below fail for a reason unrelated to the band.
    ASSERT_EQ (p.getViewport().getViewPositionX(), 250);
    // The position is checked both when the band appears and when it goes, since each change could
    // lay the strips out again and send the view back to the left edge.
    p.deviceNotSetToOLVEXDefault();
    EXPECT_EQ (p.getViewport().getViewPositionX(), 250);
    p.allDevicesAreSetToOLVEXDefault();
    EXPECT_EQ (p.getViewport().getViewPositionX(), 250);
}

TEST_F (DevicePage, ThePageLetsGoOfTheModelsListenerSlotOnlyWhileItNamesThePage)
{
    buildPage (PageKind::mic, model (HardwareType::Mic, { K::Chat }));
    page.reset();
    EXPECT_EQ (data->listener, nullptr) << "no later load reaches a page that is gone";

    auto& first = buildPage (PageKind::mic, model (HardwareType::Mic, { K::Chat }));
    MixerData::Listener other;
    juce::ignoreUnused (first);
    // Stands for a later owner of the slot. The page's destructor has to compare the slot with
    // itself before clearing it; an unconditional null would cut off a new page built on the same
    // model before the old one was destroyed.
    data->listener = &other;
    page.reset();
    EXPECT_EQ (data->listener, &other);
}

TEST_F (DevicePage, Pictures)
{
    struct Picture
    {
        PageKind kind;
        Keys types;
        bool warning;
        const char* name;
    };
    for (auto& picture : { Picture { PageKind::mic, { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::Game, K::System }, false, "device-page-mic" },
                           Picture { PageKind::studio, { K::ListeningDevice, K::Mic, K::Chat, K::Music, K::LinkIn1, K::LinkIn2 }, false, "device-page-studio" },
                           Picture { PageKind::headset, { K::ListeningDevice, K::Mic, K::Chat, K::Game, K::Browser }, false, "device-page-headset" },
                           Picture { PageKind::mic, { K::ListeningDevice, K::Mic, K::Chat, K::Music }, true, "device-page-warning" } })
    {
        // Larger than the size the layout tests use. Each round replaces the previous page, so the
        // warning shown for the last picture cannot carry over to another.
        auto& p = makePage (picture.kind, picture.types, 1000, 460);
        if (picture.warning)
            p.deviceNotSetToOLVEXDefault();
        juce::Image image (juce::Image::ARGB, p.getWidth(), p.getHeight(), true);
        {
            // The inner block ends the graphics context before the image is saved, so all drawing
            // has reached the image by then.
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1b1a1d)); // the window behind the page
            p.paintEntireComponent (g, true);
        }
        // Checks that the picture was written, not what it looks like; the files are there for a
        // person to look at.
        EXPECT_TRUE (saveSnapshot (image, picture.name).existsAsFile());
    }
}

} // namespace
} // namespace olvex::test
