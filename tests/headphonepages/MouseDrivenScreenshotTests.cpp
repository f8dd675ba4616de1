// The headphone EQ panels in a window of the test display, driven by mouse events delivered
// through the window as the display delivers them; what the window shows is saved at each step.

#include "HeadphoneTestSupport.h"

#include "headphonepages/HeadsetHeadphoneEQAmpPowerPanel.h"
#include "headphonepages/HeadsetHeadphonePersonalizationPanel.h"
#include "headphonepages/HeadsetHeadphonesEQControlData.h"
#include "headphonepages/HeadsetHeadphonesEQPresetPanel.h"
#include "headphonepages/SubwooferPanel.h"
#include "micpages/HeadsetHeadphoneEQContainerPanel.h"
#include "micpages/HeadsetHeadphonesEQControlPanel.h"
#include "support/ComponentImages.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using namespace olvex::test;

namespace
{
struct Listeners : HeadsetHeadphonesEQControlPanel::Listener,
                   HeadsetHeadphonesEQPresetPanel::Listener,
                   SubwooferPanel::Listener,
                   HeadsetHeadphonePersonalizationPanel::Listener
{
    void addBandButtonClicked() override { events.add ("add"); }
    void removeBandButtonClicked() override { events.add ("remove"); }
    void presetChanged (const HeadsetHeadphoneEQPreset& p) override { events.add (p.name); }
    bool isManagedSlot (int) const override { return false; }
    void subWooferAmountChanged (const float& amount) override { events.add ("bass " + juce::String (amount)); }
    void personalizationKnobChanged (HeadsetHeadphonePersonalizationPanel::Band, float) override {}
    juce::StringArray events;
};

/** A window of the test display holding the panels as the headphone editor lays them out. */
struct Window : ::testing::Test
{
    Window()
    {
        holdHeadphoneBand (*headset, 1, 0, 1, 4, 3.0f, 1000.0f, 0.7f);
        headset->hold (247, 2);
        band.setColour (juce::Colour (0xffef383e));

        frame.leftComponent = &presets;
        frame.rightComponent = &editor;
        presets.drawBackground = false;
        editor.drawBackground = false;
        frame.addAndMakeVisible (presets);
        frame.addAndMakeVisible (editor);
        knobs.setFramed (false);

        window.setOpaque (true);
        window.addAndMakeVisible (frame);
        window.addAndMakeVisible (ampPower);
        window.addAndMakeVisible (subwoofer);
        window.addAndMakeVisible (knobs);
        frame.setBounds (0, 0, 551, 120);
        ampPower.setBounds (0, 126, 160, 120);
        subwoofer.setBounds (166, 126, 120, 120);
        knobs.setBounds (292, 126, 259, 120);
        window.setBounds (20, 20, 551, 246);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        editor.setEQControlData (&band);
        presets.updatePresetsComboBox();
        ampPower.syncFromDevice();
        knobs.setSingleKnobPersonalizationMode (HeadsetHeadphonePersonalizationPanel::highZone, 1.0f);
    }

    ~Window() override { window.removeFromDesktop(); }

    /** The pointer to that point of a child, with the left button down or not. */
    void mouse (juce::Component& c, juce::Point<int> local, bool down)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = window.getLocalPoint (&c, local).toFloat();
        time += 300; // never a double-click
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void clickOn (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre();
        mouse (c, centre, false);
        mouse (c, centre, true);
        mouse (c, centre, false);
    }

    juce::Image shot (const juce::String& name)
    {
        const auto image = window.createComponentSnapshot (window.getLocalBounds());
        saveSnapshot (image, name);
        return image;
    }

    SharedLookAndFeel shared;
    std::shared_ptr<RecordingHeadset> headset = std::make_shared<RecordingHeadset> (HeadphoneEQHost::Mic);
    std::shared_ptr<HeadsetParameterInterface> slot = headset;
    EQPlotCalculator calc;
    HeadsetHeadphonesEQControlDataRight band { slot, &calc, 0 };
    Listeners listeners;
    juce::Component window;
    HeadsetHeadphoneEQContainerPanel frame { &shared.lnf };
    HeadsetHeadphonesEQPresetPanel presets { slot, &shared.lnf, &listeners };
    HeadsetHeadphonesEQControlPanel editor { &listeners, &shared.lnf };
    HeadsetHeadphoneEQAmpPowerPanel ampPower { slot, &shared.lnf };
    SubwooferPanel subwoofer { &shared.lnf, &listeners };
    HeadsetHeadphonePersonalizationPanel knobs { &shared.lnf, &listeners };
    juce::int64 time = juce::Time::currentTimeMillis();
};
} // namespace

TEST_F (Window, TheMouseEditsTheBandAndThePanels)
{
    ASSERT_TRUE (window.isOnDesktop());
    shot ("headphonepages_window_bound");

    // Hovering "Add Band" lightens it; pressing it tells the owner.
    mouse (editor.getAddButton(), { 45, 12 }, false);
    EXPECT_TRUE (editor.getAddButton().hovered);
    clickOn (editor.getAddButton());
    EXPECT_EQ (listeners.events, juce::StringArray ("add"));

    // The high-shelf button writes type 6 to the right ear's slot 0.
    clickOn (editor.getTypeButton (3));
    EXPECT_EQ (headset->values[181], 6u);
    EXPECT_TRUE (editor.getTypeButton (3).getToggleState());

    // A drag upwards on the gain text raises the gain.
    auto& gain = editor.getGainSlider();
    mouse (gain, { 40, 18 }, false);
    mouse (gain, { 40, 18 }, true);
    mouse (gain, { 40, -30 }, true);
    mouse (gain, { 40, -30 }, false);
    EXPECT_GT (headset->valueF (182), 3.0f);
    EXPECT_EQ (band.getGain(), (float) gain.getValue());

    // "High Impedance" was the device's; "Normal Power" is clicked.
    EXPECT_TRUE (ampPower.getChoice (3).getToggleState());
    clickOn (ampPower.getChoice (2));
    EXPECT_EQ (headset->values[247], 1u);

    // Hovering the high-zone knob shows its text, which reads "Off" at 0.
    mouse (*knobs.highZoneKnob, { 20, 20 }, false);
    EXPECT_TRUE (knobs.highZoneKnob->getValueLabel().isVisible());
    const auto image = shot ("headphonepages_window_after_edits");
    EXPECT_TRUE (pixelIs (image, 151 + 165 + 25, 63 + 6, juce::Colour (0xff23bcba), 30)) << "the high shelf lit";

    // Unbound, the same clicks do nothing.
    editor.setEQControlData (nullptr);
    headset->writes.clear();
    clickOn (editor.getTypeButton (0));
    EXPECT_TRUE (headset->writes.empty());
    shot ("headphonepages_window_unbound");
}
