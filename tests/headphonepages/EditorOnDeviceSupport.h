#pragma once

// The headphone EQ page on the device objects of the simulated buses. What the page writes is
// checked where it ends up, in the simulated device's memory.

#include "EditorTestSupport.h"

#include "parameters/MicTreeData.h"

#include <bit>
#include <functional>
#include <map>

namespace olvex::test
{
/** The device's memory word of a headset id (0 when the device has none). */
using MemoryOf = std::function<std::uint32_t (unsigned id)>;

/** The page on the device: shown, a preset chosen, the ears unlinked, the bass extension set.
    flush lets the device write what is pending; the device's memory must then hold all of it. */
/** What the page wrote, as memory words by headset id. */
using Expected = std::map<unsigned, std::uint32_t>;

/** The page on the device with a profile model of that kind attached: shown, a preset chosen,
    the ears unlinked; then a new page shown on the same device. flush lets the device write what
    is pending and answers whether the memory then holds all of it (allWritten). */
inline void presetAndLinkReachTheDevice (std::shared_ptr<HeadsetParameterInterface> device,
                                         const std::function<bool (std::function<bool()> allWritten)>& flush,
                                         const MemoryOf& memoryOf, int presetCount, HardwareType kind)
{
    SharedLookAndFeel shared;
    auto model = std::make_shared<MicTreeData> (kind);
    device->setMicTreeData (model);
    const auto storedLink = [&] { return model->getSystemProperty ("systemHpEqLink"); };
    std::shared_ptr<HeadsetParameterInterface> slot = device;
    auto page = std::make_unique<HeadsetHeadphoneEQUI> (slot, &shared.lnf);
    page->setSize (1700, 760);
    ASSERT_EQ (page->getPresetPanel().getPresets().size(), presetCount);
    page->setVisible (true);

    const auto& preset = *page->getPresetPanel().getPresets()[1];
    page->presetChanged (preset);
    EXPECT_EQ (storedLink(), juce::var (1));
    page->linkButtonClicked (false);
    EXPECT_EQ (storedLink(), juce::var (0)) << "the link travels with the device's profile";

    Expected expected { { (unsigned) HeadsetAudioParameters::HeadphoneEqLink, 0u } };
    const auto f = [] (float v) { return std::bit_cast<std::uint32_t> (v); };
    for (int side = 0; side < 2; ++side)
        for (int s = 0; s < 9; ++s)
        {
            const auto id = [&] (HeadsetEqField field) { return (unsigned) headphoneEqId (side, s, field); };
            if (s >= preset.bands.size())
            {
                expected[id (HeadsetEqField::Enable)] = 0u;
                continue;
            }
            const auto& b = *preset.bands[s];
            expected[id (HeadsetEqField::Enable)] = 1u;
            expected[id (HeadsetEqField::Type)] = (unsigned) b.type;
            expected[id (HeadsetEqField::Gain)] = f (b.gain);
            expected[id (HeadsetEqField::Frequency)] = f (b.frequency);
            expected[id (HeadsetEqField::Q)] = f (b.Q);
        }
    const auto allWritten = [&] {
        for (const auto& [id, word] : expected)
            if (memoryOf (id) != word)
                return false;
        return true;
    };
    EXPECT_TRUE (flush (allWritten)) << "waited for the device's write pass";
    for (const auto& [id, word] : expected)
        EXPECT_EQ (memoryOf (id), word) << "id " << id;

    // The page's reads come back from the device: the handles sit where the preset put them.
    page->updateEqDragControlArray();
    EXPECT_TRUE (page->getLeftHandle (0).isVisible());
    EXPECT_EQ (page->getLeftHandle (0).getGain(), preset.bands[0]->gain);
    page->setVisible (false);
    page.reset();

    // A new page takes the stored link over the device's flag, and sets the flag from it.
    device->setParameterU (HeadsetAudioParameters::HeadphoneEqLink, 1);
    page = std::make_unique<HeadsetHeadphoneEQUI> (slot, &shared.lnf);
    page->setVisible (true);
    EXPECT_EQ (page->getLinkMode(), HeadsetHeadphoneEQUI::LinkMode::unlinked);
    EXPECT_TRUE (flush (allWritten)) << "waited for the shown page's link flag";
    page->setVisible (false);
    page.reset();
    device->setMicTreeData (nullptr);
}
} // namespace olvex::test
