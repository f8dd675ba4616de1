// The mixer page driving the real display renderer of a simulated Mix Screen: the bound strips'
// names and levels on the display, a turn of a knob reaching its ring, and a page change showing
// the strips of the next page, with a picture of the device's display.
#include "../systemaudio/FakeMixer.h"
#include "RendererTestSupport.h"

#include "mixerpages/MixerComponent.h"
#include "support/ComponentImages.h"

#include <gtest/gtest.h>

using namespace olvex;
using namespace olvex::test;

namespace
{
using K = olvexMixerKnobTypes;

std::shared_ptr<MixerData> model (std::vector<K> types)
{
    auto m = std::make_shared<MixerData> (HardwareType::MixScreen);
    for (auto f : std::vector (m->faders))
        m->removeFader (f);
    for (auto t : types)
        m->addNewMixScreenFader (t, MixerKnobAppUIBase::defaultKnobName (t)).get()->mixerHPLevel = 0.5f;
    m->listeningDevice->autoSetPldDevice = false;
    return m;
}
} // namespace

TEST (MixerPageOnTheDisplay, TheBoundStripsShowTheirNamesAndLevelsAndTurnsAndPagesReachTheDisplay)
{
    EXPECT_TRUE (writeSyntheticCache (lumavoThemes::Default));
    RendererRig r;
    r.release();
    r.renderer->OSDDataLoaded();
    RendererRig::settle();
    r.clock.advance (LumavoUIComponent::restartDelayMs);

    auto data = model ({ K::Music, K::Game, K::Chat, K::Browser, K::System, K::Aux1 });
    auto page = std::make_unique<MixerComponent> (data, &r.lookAndFeel, HardwareType::MixScreen, "SCREEN", "Mix Screen", nullptr,
                                                  std::make_shared<SourceNameList>(), nullptr, std::make_shared<MixOutputDeviceAssignmentCoordinator>(),
                                                  nullptr, nullptr, nullptr, std::make_shared<FakeMixer> (HardwareType::MixScreen), nullptr, nullptr,
                                                  nullptr);
    page->setSize (1600, 900);
    page->setScreenRenderer (r.renderer.get());
    page->UpdatedFromProfileTree (data.get(), true);
    page->setMixerControlInterface (r.device, r.dimmer);
    r.clock.advance (LumavoUIComponent::pushPeriodMs);
    RendererRig::settle();

    EXPECT_EQ (r.renderer->getNumberOfKnobs(), 4);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (r.renderer->getSourcePanel (k).getNameLabel().getText(), data->faders[(size_t) k]->mixerName) << k;
        EXPECT_EQ (r.renderer->getKnob (k).getVolumeLevel(), 50) << k;
    }

    // A turn of knob 1 by +5 on the device moves the Game strip and its ring.
    r.rig.mix->turn (1, 5);
    MixDeviceAccess::pollPass (*r.rig.device);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return r.renderer->getKnob (1).getVolumeLevel() == 55; })) << "waited for the ring";
    EXPECT_NEAR (data->faders[1]->mixerHPLevel, 0.55f, 1e-4f);
    r.device->transfers.clear();
    r.clock.advance (LumavoUIComponent::pushPeriodMs);
    ASSERT_EQ (r.device->transfers.size(), 1u) << "one ring image";
    EXPECT_EQ ((int) r.device->transfers[0].x, r.renderer->getKnob (1).getKnobRegion().getX());
    saveSnapshot (r.deviceScreen(), "mixer-page-on-the-display");

    // Page up: the last page is full, so the display shows the last four strips.
    r.rig.mix->setButton (10, true);
    MixDeviceAccess::pollPass (*r.rig.device);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page->getCurrentPage() == 2; })) << "waited for the page change";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (r.renderer->getSourcePanel (k).getNameLabel().getText(), data->faders[(size_t) k + 2]->mixerName) << k;
    r.clock.advance (LumavoUIComponent::pushPeriodMs);
    saveSnapshot (r.deviceScreen(), "mixer-page-on-the-display-page-2");

    // The page leaves the renderer without a device.
    page.reset();
    r.device->transfers.clear();
    r.renderer->getVolumeAndMuteListenerForKnob (0)->setVolumeLevel (0.9f);
    r.clock.advance (LumavoUIComponent::pushPeriodMs);
    EXPECT_TRUE (r.device->transfers.empty());
}
