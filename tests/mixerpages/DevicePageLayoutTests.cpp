// The Mic, Studio and Headset mixer pages as built and laid out: what each kind holds after
// construction, the layout units at a given height, the add slot below the largest strip count, the
// default-device warning band, the automatic default-device reset read from the settings, the
// knob colours and the page's going.
#include "DevicePageFixture.h"

namespace olvex::test
{
namespace
{
using Keys = std::vector<K>;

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

TEST_F (DevicePage, EachKindIsBuiltWithItsInputKeysPanelsLabelsAndCommand)
{
    struct Case
    {
        PageKind kind;
        HardwareType mixerType;
        Keys keys;
        HardwareType panels;
    };
    const Keys plain { K::Mic, K::Chat, K::Music, K::Game, K::Browser, K::System, K::Aux1, K::Aux2 };
    auto studio = plain;
    studio.insert (studio.end(), { K::LinkIn1, K::LinkIn2, K::LinkIn3, K::LinkIn4 });
    for (const auto& c : { Case { PageKind::studio, HardwareType::Studio, studio, HardwareType::Studio },
                           Case { PageKind::mic, HardwareType::Mic, plain, HardwareType::Mic },
                           Case { PageKind::headset, HardwareType::Headset, plain, HardwareType::Headset },
                           Case { PageKind::headset, HardwareType::Dongle, plain, HardwareType::Dongle } })
    {
        SCOPED_TRACE (kindName (c.kind));
        auto& p = buildPage (c.kind, model (typeOf (c.kind), {}), 1200, 170, true, c.mixerType);
        EXPECT_TRUE (p.getStrips().empty());
        EXPECT_EQ (keysOf (status()), c.keys);
        for (auto& [k, v] : status())
            EXPECT_FALSE (v);
        EXPECT_EQ (data->listener, static_cast<MixerData::Listener*> (&p));
        EXPECT_EQ (p.getPanelHardwareType(), c.panels);
        EXPECT_EQ (p.getAudienceMonitorPanel().getHardwareType(), c.panels);
        EXPECT_FALSE (p.getDefaultDeviceWarningButton().isVisible());
        EXPECT_EQ (p.getDefaultDeviceWarningButton().getButtonText(), DeviceMixerComponent::warningText);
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
        page.reset();
        EXPECT_EQ (commands.registered.size(), 0u);
    }
}

TEST_F (DevicePage, At170PixelsTheUnitsBottomBarAndStripsFollowTheHeight)
{
    auto& p = makePage (PageKind::mic, { K::ListeningDevice, K::Mic, K::Chat });
    EXPECT_FLOAT_EQ (p.getUnitHeight(), 10.5f);
    EXPECT_EQ (p.getBottomBarArea(), juce::Rectangle<int> (0, 142, 1200, 21));
    auto& zone = p.getDropZone();
    EXPECT_EQ (zone.getStripWidth(), 45);
    EXPECT_EQ (zone.getStripMargin(), 3);
    EXPECT_EQ (zone.getStripGap(), 3);
    EXPECT_EQ (p.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 1200, 142));
    // Three strips and the add slot, a gap before each and after the last strip.
    EXPECT_EQ (zone.getWidth(), 4 * 45 + 5 * 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.getStrips()[(size_t) i]->getBounds(), juce::Rectangle<int> (3 + 48 * i, 3, 45, zone.getHeight() - 6));
    EXPECT_EQ (p.getAddMixerComponent().getBounds(), juce::Rectangle<int> (3 + 48 * 3, 3, 45, zone.getHeight() - 6));
    EXPECT_EQ (stripTypes(), (Keys { K::ListeningDevice, K::Mic, K::Chat }));
}

} // namespace
} // namespace olvex::test
