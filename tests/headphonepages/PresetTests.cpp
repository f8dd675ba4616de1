// The built-in headphone EQ presets and the preset panel that offers them and names the one on
// the device.

#include "HeadphoneTestSupport.h"

#include "headphonepages/HeadsetHeadphonesEQPresetPanel.h"
#include "micpages/HeadsetHeadphoneEQContainerPanel.h"
#include "micpages/HeadsetHeadphonesEQControlPanel.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <set>

using namespace olvex::test;

namespace
{
// Takes the place of the panel's owner: it records the names of chosen presets in order and
// answers from a set which slots are managed. The set starts empty, so no slot is skipped unless a
// test fills it.
struct PresetListener : HeadsetHeadphonesEQPresetPanel::Listener
{
    void presetChanged (const HeadsetHeadphoneEQPreset& p) override { chosen.add (p.name); }
    bool isManagedSlot (int slot) const override { return managed.count (slot) > 0; }
    juce::StringArray chosen;
    std::set<int> managed;
};

/** Holds a preset's bands in both ears from slot `first` on. */
void holdPreset (RecordingHeadset& headset, const HeadsetHeadphoneEQPreset& preset, int first)
{
    for (int k = 0; k < preset.bands.size(); ++k)
        for (int side = 0; side < 2; ++side)
        {
            const auto& b = *preset.bands[k];
            holdHeadphoneBand (headset, side, first + k, 1, (unsigned) b.type, b.gain, b.frequency, b.Q);
        }
}

juce::StringArray namesOf (const juce::OwnedArray<HeadsetHeadphoneEQPreset>& presets)
{
    juce::StringArray names;
    for (auto* p : presets)
        names.add (p->name);
    return names;
}
} // namespace

TEST (HeadphonePresets, NineForAHeadsetOrNoDeviceFiveForAMicOrStudio)
{
    const juce::StringArray five { "Flat EQ", "More Bass", "Less Bass", "+55 Ears", "Customizable" };
    // Starting from a copy of the five keeps their indices, 0 to 4, and puts the K7350 group at 5
    // to 8. Other tests here pick presets by these indices.
    auto nine = five;
    nine.addArray ({ "K7350", "K7350 More Bass", "K7350 Less Bass", "K7350 +55 Ears" });

    struct Case
    {
        std::shared_ptr<HeadsetParameterInterface> device;
        juce::StringArray names;
    };
    const Case cases[] = { { std::make_shared<RecordingHeadset>(), nine },
                           { nullptr, nine },
                           { std::make_shared<RecordingHeadset> (HeadphoneEQHost::Mic), five },
                           { std::make_shared<RecordingHeadset> (HeadphoneEQHost::Studio), five } };
    // The panel follows the caller's device pointer rather than a snapshot of it, as the test that
    // resets the slot shows. Here c is declared before the panel and so outlives it.
    for (auto c : cases)
    {
        PresetListener listener;
        HeadsetHeadphonesEQPresetPanel panel (c.device, nullptr, &listener);
        EXPECT_EQ (namesOf (panel.getPresets()), c.names);
        auto& combo = panel.getComboBox();
        ASSERT_EQ (combo.getNumItems(), c.names.size());
        for (int i = 0; i < combo.getNumItems(); ++i)
        {
            // Ids are the index plus one because JUCE keeps id 0 for "nothing selected".
            EXPECT_EQ (combo.getItemId (i), i + 1);
            EXPECT_EQ (combo.getItemText (i), c.names[i]);
        }
        EXPECT_EQ (combo.getText(), "") << "nothing shown before the first update";
    }
}

// A band's place in the table decides the slot it is compared with, so the order matters as much
// as the values. It need not follow frequency: the 366.96814 Hz band comes after the one at 13000
// Hz.
TEST (HeadphonePresets, BandsInTableOrderWithExactFrequencies)
{
    juce::OwnedArray<HeadsetHeadphoneEQPreset> presets;
    addBuiltInHeadphoneEQPresets (presets, nullptr);

    const auto& custom = *presets[4];
    ASSERT_EQ (custom.bands.size(), 5);
    const int types[] = { 5, 4, 4, 6, 4 };
    const float hz[] = { 85.0f, 250.0f, 6700.0f, 13000.0f, 366.96814f };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (custom.bands[k]->type, types[k]) << k;
        EXPECT_EQ (custom.bands[k]->frequency, hz[k]) << k;
    }
    // Comparing the bits pins down the one float the literal rounds to; a neighbouring value that
    // prints alike would fail.
    EXPECT_EQ (std::bit_cast<std::uint32_t> (custom.bands[4]->frequency), 0x43b77becu) << "366.96814 as a float";
    EXPECT_EQ (custom.bands[1]->Q, 4.2f);
    EXPECT_EQ (custom.bands[4]->gain, -2.0f);

    const auto& k7350 = *presets[5];
    ASSERT_EQ (k7350.bands.size(), 4);
    EXPECT_EQ (k7350.bands[0]->type, 5);
    EXPECT_EQ (k7350.bands[3]->type, 6);
    // Indices 3, 7 and 8 are "+55 Ears", "K7350 Less Bass" and "K7350 +55 Ears".
    EXPECT_EQ (presets[3]->bands[0]->frequency, 259.6174f);
    EXPECT_EQ (presets[7]->bands[2]->frequency, 4602.087f);
    EXPECT_EQ (presets[8]->bands[3]->frequency, 2119.018f);

    // Every preset fits one ear.
    for (auto* p : presets)
        EXPECT_TRUE (p->bands.size() >= 1 && p->bands.size() <= 5) << p->name;
}

namespace
{
// The slot and the listener are declared before the panel that uses them, so they are built first
// and destroyed last. The constructor body runs once the panel exists and loads the device with
// the first preset.
struct PresetPanel : ::testing::Test
{
    PresetPanel()
    {
        // Points into the panel's own array, so it is valid for as long as the panel is.
        flat = panel.getPresets()[0];
        holdPreset (*headset, *flat, 0);
    }

    // The combo box changes its text on an update, not when the device changes, so each check has
    // to refresh it first.
    juce::String shown()
    {
        panel.updatePresetsComboBox();
        return panel.getComboBox().getText();
    }

    SharedLookAndFeel shared;
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset>();
    // Resetting this pointer unplugs the device for the panel, while headset keeps the recording
    // alive for later checks.
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    PresetListener listener;
    HeadsetHeadphonesEQPresetPanel panel { slot, &shared.lnf, &listener };
    const HeadsetHeadphoneEQPreset* flat = nullptr;
};
} // namespace

TEST_F (PresetPanel, NamesThePresetTheDeviceHolds)
{
    EXPECT_EQ (shown(), "Flat EQ");
    EXPECT_EQ (panel.getComboBox().getSelectedId(), 1);
    EXPECT_TRUE (listener.chosen.isEmpty()) << "showing it chooses nothing";

    struct Case
    {
        const char* what;
        std::function<void (RecordingHeadset&)> change;
        const char* shown;
    };
    // A slot takes five words in the order enable, type, gain, frequency, Q, from 130 on the left
    // and 180 on the right. So 133 is the frequency of left slot 0, 135 the enable word of left
    // slot 1, and 186 the type of right slot 1. A further enabled band breaks the match on the
    // left but not on the right.
    const Case cases[] = {
        { "an extra left band", [] (RecordingHeadset& h) { h.hold (130 + 5 * 7, 1); }, "Select EQ Preset" },
        { "an extra right band", [] (RecordingHeadset& h) { h.hold (180 + 5 * 7, 1); }, "Flat EQ" },
        { "90.5 Hz on the left", [] (RecordingHeadset& h) { h.holdF (133, 90.5f); }, "Select EQ Preset" },
        { "90.5 Hz on the right", [] (RecordingHeadset& h) { h.holdF (183, 90.5f); }, "Select EQ Preset" },
        { "an enable word of 2", [] (RecordingHeadset& h) { h.hold (135, 2); }, "Select EQ Preset" },
        { "another type", [] (RecordingHeadset& h) { h.hold (186, 5); }, "Select EQ Preset" },
    };
    for (const auto& c : cases)
    {
        headset->values.clear();
        holdPreset (*headset, *flat, 0);
        c.change (*headset);
        EXPECT_EQ (shown(), c.shown) << c.what;
    }
}

TEST_F (PresetPanel, ManagedSlotsAreSkipped)
{
    // Comparison now begins at slot 1, which holds the preset's second band where its first is
    // expected.
    listener.managed = { 0 };
    EXPECT_EQ (shown(), "Select EQ Preset") << "slot 0 is not compared: the preset starts one off";

    headset->values.clear();
    holdHeadphoneBand (*headset, 0, 0, 1, 4, 5.0f, 2000.0f, 1.0f); // a personalisation band
    holdPreset (*headset, *flat, 1);
    EXPECT_EQ (shown(), "Flat EQ");

    // A four-band preset with only three free slots does not match, even though they hold its first three.
    listener.managed = { 0, 1, 2, 3, 4, 5 };
    const auto& k7350 = *panel.getPresets()[5];
    headset->values.clear();
    holdPreset (*headset, k7350, 6); // slots 6, 7, 8 and (beyond the editor's) 9
    EXPECT_EQ (shown(), "Select EQ Preset");
    // Freeing slot 5 leaves 5 to 8, just enough for the four bands.
    listener.managed = { 0, 1, 2, 3, 4 };
    headset->values.clear();
    holdPreset (*headset, k7350, 5);
    EXPECT_EQ (shown(), "K7350");
}

TEST_F (PresetPanel, NoDeviceOrNoListenerComparesNothing)
{
    slot.reset();
    EXPECT_EQ (shown(), "Select EQ Preset");

    slot = headset;
    // The device still holds the flat preset, so the missing listener alone is what prevents the
    // match.
    HeadsetHeadphonesEQPresetPanel orphan (slot, &shared.lnf, nullptr);
    orphan.updatePresetsComboBox();
    EXPECT_EQ (orphan.getComboBox().getText(), "Select EQ Preset");
    orphan.getComboBox().setSelectedId (2, juce::sendNotificationSync); // nobody to tell
}

TEST_F (PresetPanel, AChoiceGoesToTheListenerAndAnUnknownIdIsIgnored)
{
    auto& combo = panel.getComboBox();
    // Synchronous notification runs the panel's handler before the call returns. Id 2 is index 1
    // and id 9 is index 8; 99 and 0 belong to no item and must not reach the listener.
    combo.setSelectedId (2, juce::sendNotificationSync);
    combo.setSelectedId (99, juce::sendNotificationSync);
    combo.setSelectedId (0, juce::sendNotificationSync);
    combo.setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ (listener.chosen, juce::StringArray ({ "More Bass", "K7350 +55 Ears" }));
    EXPECT_TRUE (headset->writes.empty()) << "the panel writes nothing itself";
}

TEST_F (PresetPanel, LayoutAndScreenshotInTheFrame)
{
    panel.setBounds (0, 0, 150, 120);
    EXPECT_EQ (panel.getCaption().getBounds(), juce::Rectangle<int> (0, 3, 150, 15));
    // r = 102, o = 41: the combo box centred in what is left.
    EXPECT_EQ (panel.getComboBox().getBounds(), juce::Rectangle<int> (10, 59, 125, 20));

    // As the headphone editor frames it, beside the band editor.
    struct NoButtons : HeadsetHeadphonesEQControlPanel::Listener
    {
        void addBandButtonClicked() override {}
        void removeBandButtonClicked() override {}
    } buttons;
    HeadsetHeadphonesEQControlPanel editor (&buttons, &shared.lnf);
    HeadsetHeadphoneEQContainerPanel frame (&shared.lnf);
    panel.drawBackground = false;
    editor.drawBackground = false;
    // Both sides are assigned before setBounds, which lays them out. The editor starts at 151 and
    // is 400 wide, so it ends at the frame's right edge, 551.
    frame.leftComponent = &panel;
    frame.rightComponent = &editor;
    frame.addAndMakeVisible (panel);
    frame.addAndMakeVisible (editor);
    frame.setBounds (0, 0, 551, 120);
    panel.updatePresetsComboBox();
    const auto image = renderComponent (frame, 551, 120);
    saveSnapshot (image, "headphonepages_presets_in_frame");
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (151, 0, 400, 120));
    EXPECT_TRUE (pixelIs (image, 100, 62, juce::Colour (0xff0e0e11), 6)) << "the combo box";
}
