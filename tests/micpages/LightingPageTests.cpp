// The lighting page of a Mic and a Studio of the simulated bus: which style it opens on, what its
// entries, sections and option pages write, and how it is laid out and drawn.

#include "DeviceRigs.h"
#include "LightingTestSupport.h"

#include "micpages/GradientLightingOptionPage.h"
#include "micpages/LightingLookAndFeel.h"
#include "micpages/LightingTab.h"
#include "micpages/ReactiveLightingOptionPage.h"
#include "micpages/SolidLightingOptionPage.h"
#include "micpages/SparkleLightingOptionPage.h"
#include "micpages/SpectrumCycleLightingOptionPage.h"

#include <bit>

using namespace olvex::test;
using P = LightingTabParameters;

namespace
{
// Rows hold 32-bit words, so a float setting has to be seeded as its bit pattern: 4.0f goes in as
// 0x40800000, not as the number 4.
unsigned bitsOf (float f) { return std::bit_cast<unsigned> (f); }

/** A lighting page on one device slot, as the Mic or Studio container holds it. */
template <typename Rig>
struct LightingOn
{
    // Follows the rig, so the tab is built for the same product that the simulated bus offers;
    // whatever is not a Mic counts as a Studio here.
    static constexpr auto type = Rig::product == MicSetupProduct::mic ? HardwareType::Mic : HardwareType::Studio;

    // The tab was constructed while slot was still empty. It finds the device because it looks at
    // this same shared_ptr, so the assignment has to go to the member and not to a copy.
    void start (const Presets& presets = {})
    {
        rig.start (presets);
        slot = rig.slotValue;
    }

    // JUCE reports a visibility change only when the flag really changes. Hiding first makes a
    // second show() count as a new showing, so the page reads its settings again.
    void show()
    {
        tab.setSize (1000, 660);
        tab.setVisible (false);
        tab.setVisible (true);
    }

    // Reads the value held on the host side, which changes as soon as a page writes; what the
    // device itself holds has to be asked of rig.sim() after a flush.
    unsigned row (P p) { return slot->getParameterU (p); }
    unsigned address (P p) { return rig.address ((unsigned) p); }
    /** Flushes, then the addresses the device was sent since the last call. */
    std::vector<uint32_t> sent()
    {
        // The order is copied before the counts are cleared, because clearing starts the next
        // record. Tests also call this just to discard their own writes, so that the next call
        // reports only what the page did.
        EXPECT_TRUE (rig.flush()) << "waited for the device's write pass";
        auto order = rig.sim().setOrder();
        rig.sim().clearCounts();
        return order;
    }

    juce::String selectedStyle()
    {
        // A negative index means that nothing is selected; it gives an empty name rather than
        // reaching into the list.
        auto& list = tab.getStyleList();
        return list.getSelectedIndex() < 0 ? juce::String() : list.getEntry (list.getSelectedIndex()).getStyleName();
    }

    LightingStyleButton& entry (const juce::String& name)
    {
        auto& list = tab.getStyleList();
        for (int i = 0; i < list.getNumStyles(); ++i)
            if (list.getEntry (i).getStyleName() == name)
                return list.getEntry (i);
        // The function returns a reference and has nothing to return for an unknown name, so it
        // throws, which GoogleTest reports as a failure of the running test.
        throw std::runtime_error ("no entry " + name.toStdString());
    }

    // Calls the handler directly, without a release and without a window, so it works on
    // components that are not on the desktop. Use clickOnScreen where the press has to travel
    // through the peer.
    void click (juce::Component& c) { c.mouseDown (mouseAt (c, { 5, 5 })); }

    // The order of these members matters. The history is reset before the tab creates its pickers,
    // and reset again after the tab is destroyed, since the reset asserts that no listener is
    // left. The look-and-feel and the slot come before the tab because its initialiser uses both.
    FreshColourHistory history;
    SharedLookAndFeel shared;
    Rig rig;
    std::shared_ptr<MicParameterInterface> slot;
    LightingTab tab { slot, &shared.lnf, type };
};

// Joins the helper to a GoogleTest fixture. The base depends on the template parameter, so typed
// tests have to reach its members through this->.
template <typename Rig>
struct Lighting : ::testing::Test, LightingOn<Rig>
{
};

using Rigs = ::testing::Types<MicRig, StudioRig>;
// Runs each TYPED_TEST below twice, once on a simulated Mic and once on a Studio.
TYPED_TEST_SUITE (Lighting, Rigs);

bool isMic (HardwareType type) { return type == HardwareType::Mic; }

using Rows = LightingOptionPageTestAccess;
} // namespace

TYPED_TEST (Lighting, ShowingSelectsTheDevicesStyleAndSettingsAndWritesNothing)
{
    // The rows are LED mode 247, mute mode 248, mute colour 249, suspend mode 250, suspend
    // brightness 251 and primary colour 253. LED mode 6 is the second reactive variant, hence the
    // sub-variant 1 expected below.
    this->start ({ { 247, 6 }, { 248, 2 }, { 249, 0xAB00FF80 }, { 250, 2 }, { 251, 37 }, { 253, 0x00102030 } });
    const bool mic = isMic (this->type);
    EXPECT_EQ (this->tab.getStyleList().getNumStyles(), mic ? 5 : 3);
    // The device already reports mode 6, yet the list still stands on its initial entry: the
    // settings are taken over on showing, not on construction or when the slot is filled.
    EXPECT_EQ (this->selectedStyle(), "Solid Colour") << "before it is shown";

    this->show();
    EXPECT_EQ (this->selectedStyle(), mic ? "Reactive Meter" : "Peak Meter");
    // A cast to a reference throws std::bad_cast if the entry holds another kind of page, so the
    // checks below can't run on the wrong type.
    auto& reactive = dynamic_cast<ReactiveLightingOptionPage&> (this->entry (this->selectedStyle()).getPage());
    EXPECT_EQ (reactive.getSubVariant(), 1);
    EXPECT_EQ (Rows::colours (reactive).primary.picker.getCurrentColour().getARGB(), 0xff102030u);
    EXPECT_EQ (this->tab.getMuteMode().getOptions().getSelectedIndex(), 2);
    EXPECT_EQ (this->tab.getMuteMode().getColourPicker().getCurrentColour().getARGB(), 0xff00ff80u) << "shown opaque";
    EXPECT_EQ (this->tab.getSuspendMode().getOptions().getSelectedIndex(), 2);
    EXPECT_EQ (this->tab.getSuspendMode().getBrightnessSlider().getValue(), 37.0);
    EXPECT_TRUE (this->sent().empty()) << "showing writes nothing";

    // Each LED mode in turn, reported by the device; the unmapped ones keep the entry before.
    struct Step
    {
        // The expected names build on the steps before. On a Studio, mode 11 has no entry, so the
        // list stays on the "Peak Meter" that mode 6 selected; mode 13 then moves it to "Solid
        // Spectrum", where 3 and 10 leave it.
        unsigned mode;
        const char *mic, *studio;
    };
    const Step steps[] = {
        { 11, "Sparkle", "Peak Meter" },
        { 1, "Spectrum Cycle", "Peak Meter" },
        { 13, "Spectrum Cycle", "Solid Spectrum" },
        { 3, "Gradient", "Solid Spectrum" },
        { 10, "Sparkle", "Solid Spectrum" },
        { 0, "Solid Colour", "Solid Colour" },
        { 2, "Solid Colour", "Solid Colour" },
        { 5, "Reactive Meter", "Peak Meter" },
        { 12, "Reactive Meter", "Peak Meter" },
        { 7, "Reactive Meter", "Peak Meter" },
    };
    for (const auto& step : steps)
    {
        this->slot->setParameterU (P::LedMode, step.mode);
        // A mute or suspend value past the options leaves the lists as they were.
        this->slot->setParameterU (P::MuteMode, 3);
        this->slot->setParameterU (P::SuspendMode, 7);
        // Discards the three rows that the test has just set, so the empty result after show()
        // speaks for the page alone.
        this->sent();
        this->show();
        EXPECT_EQ (this->selectedStyle(), mic ? step.mic : step.studio) << "LED mode " << step.mode;
        EXPECT_TRUE (this->sent().empty()) << "LED mode " << step.mode;
    }
    EXPECT_EQ (this->tab.getMuteMode().getOptions().getSelectedIndex(), 2);
    EXPECT_EQ (this->tab.getSuspendMode().getOptions().getSelectedIndex(), 2);
}

TYPED_TEST (Lighting, ClickingAnEntryShowsItsPageAndWritesItsModeEvenWhenSelected)
{
    this->start();
    this->show();
    const bool mic = isMic (this->type);
    // Neighbouring entries have different modes, so each click changes the word and the device is
    // sent exactly one address. "Solid Colour" comes last because the step after the loop clicks
    // the entry that is already selected.
    const std::vector<std::pair<juce::String, unsigned>> entries =
        mic ? std::vector<std::pair<juce::String, unsigned>> { { "Gradient", 3 }, { "Reactive Meter", 5 }, { "Sparkle", 10 }, { "Spectrum Cycle", 1 }, { "Solid Colour", 0 } }
            : std::vector<std::pair<juce::String, unsigned>> { { "Peak Meter", 5 }, { "Solid Spectrum", 13 }, { "Solid Colour", 0 } };
    auto& list = this->tab.getStyleList();
    for (const auto& [name, mode] : entries)
    {
        this->click (this->entry (name));
        EXPECT_EQ (this->row (P::LedMode), mode) << name;
        EXPECT_EQ (this->sent(), std::vector<uint32_t> { this->address (P::LedMode) }) << name;
        auto& page = this->entry (name).getPage();
        EXPECT_TRUE (page.isVisible() && page.getParentComponent() == &list) << name;
        // The list is 998 wide, the tab's 1000 less a pixel on each side. The page begins at 201,
        // just right of the style column, which leaves it 797.
        EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (201, 0, 1000 - 2 - 201, 388)) << name;
        int pagesShown = 0;
        // Selecting a style has to take the former page out of the list. Counting the parents
        // finds a page that was left behind, even one hidden under the new one.
        for (int i = 0; i < list.getNumStyles(); ++i)
            pagesShown += list.getEntry (i).getPage().getParentComponent() == &list ? 1 : 0;
        EXPECT_EQ (pagesShown, 1) << name;
        snapshot (this->tab, 1000, 660, "micpages_lighting_" + juce::String (mic ? "mic_" : "studio_") + name.toLowerCase().replace (" ", "_"));
    }

    // The selected entry again writes its mode again (the device object itself sends only a
    // changed word, so the row is changed behind the page first).
    this->slot->setParameterU (P::LedMode, 9);
    // Sends the 9 now, so that the device really holds another value and the click's 0 is the one
    // address in the next record.
    this->sent();
    this->click (this->entry ("Solid Colour"));
    EXPECT_EQ (this->row (P::LedMode), 0u);
    EXPECT_EQ (this->sent(), std::vector<uint32_t> { this->address (P::LedMode) });
    EXPECT_EQ (this->rig.sim().deviceValue (this->address (P::LedMode)), 0u);

    // Without a device entries still switch, and nothing is written.
    this->slot.reset();
    // The tab sees the same emptied pointer. sent() works through the rig instead of the slot, so
    // it can still show that the device received nothing.
    this->click (this->entry (mic ? "Gradient" : "Peak Meter"));
    EXPECT_EQ (this->selectedStyle(), mic ? "Gradient" : "Peak Meter");
    EXPECT_TRUE (this->sent().empty());
}

TEST (LightingPage, LayoutOfBarsStylesAndSections)
{
    // No start() here: the layout has to come out right with an empty slot too.
    LightingOn<MicRig> t;
    struct Case
    {
        int w, h, muteWidth, suspendWidth;
    };
    // The mute section takes 350 px or what lies inside the one-pixel borders, so a width of 300
    // leaves it 298. The suspend section starts at 352 and gets the rest down to zero: 1000 - 353
    // = 647, 500 - 353 = 147, 353 - 353 = 0. A height of 452 leaves both sections empty.
    for (const auto& c : { Case { 1000, 660, 350, 647 }, Case { 500, 600, 350, 147 }, Case { 353, 600, 350, 0 }, Case { 300, 452, 298, 0 } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        t.tab.setSize (c.w, c.h);
        EXPECT_EQ (t.tab.getStyleList().getBounds(), juce::Rectangle<int> (1, 31, c.w - 2, 388));
        EXPECT_EQ (t.tab.getMuteMode().getBounds(), juce::Rectangle<int> (1, 451, c.muteWidth, c.h - 452));
        EXPECT_EQ (t.tab.getSuspendMode().getBounds(), juce::Rectangle<int> (352, 451, c.suspendWidth, c.h - 452));
    }

    t.tab.setSize (1000, 660);
    auto& list = t.tab.getStyleList();
    // Entries fill the style column from 10 px in and stop at its edge, clear of the option page.
    for (int i = 0; i < list.getNumStyles(); ++i)
    {
        // Rows follow each other without a gap: the fifth entry of a Mic starts at 30 + 33 * 4 =
        // 162 and ends at 195.
        EXPECT_EQ (list.getEntry (i).getBounds(), juce::Rectangle<int> (10, 30 + 33 * i, 190, 33)) << i;
        EXPECT_FALSE (list.getEntry (i).getBounds().intersects (list.getEntry (0).getPage().getBounds())) << i;
    }
    const auto image = renderComponent (t.tab, 1000, 660);
    // Tab coordinates are the list's origin (1, 31) plus the position in the list. Column 199 is
    // the last one of an entry that spans 10 to 200, and 30 + 16 is the middle of the first entry.
    EXPECT_TRUE (pixelIs (image, 1 + 199, 31 + 30 + 16, juce::Colour (LightingStyleButton::selectedBoxColour))) << "the box reaches the column's edge";
    EXPECT_TRUE (pixelIs (image, 500, 15, juce::Colour (0xff1e1d1f))) << "first bar";
    EXPECT_TRUE (pixelIs (image, 500, 435, juce::Colour (0xff1e1d1f))) << "second bar";
    EXPECT_TRUE (pixelIs (image, 500, 30, juce::Colours::black)) << "separator";
    EXPECT_TRUE (pixelIs (image, 351, 500, juce::Colours::black)) << "between the sections";
    EXPECT_TRUE (pixelIs (image, 100, 300, juce::Colour (0xff272629))) << "the style column";
    // Glyph edges are blended with the background, so the heading is checked by a minimum number
    // of nearly matching pixels and not by single positions.
    EXPECT_GT (countPixels (image, juce::Colour (0xffd8d7d7), { 10, 0, 400, 30 }, 40), 50) << "the heading";

    // The sections: 25-px option rows, the colour label and the 300 x 45 picker below them.
    auto& mute = t.tab.getMuteMode();
    // Three rows of 25 px end at 30 + 75 = 105. The mute picker starts 30 px below that, leaving
    // room for its label; the suspend slider starts 10 px below and is indented to 30.
    EXPECT_EQ (mute.getOptions().getBounds(), juce::Rectangle<int> (10, 30, 300, 75));
    EXPECT_EQ (mute.getColourPicker().getBounds(), juce::Rectangle<int> (10, 135, 300, 45));
    EXPECT_EQ (t.tab.getSuspendMode().getBrightnessSlider().getBounds(), juce::Rectangle<int> (30, 115, 300, 20));
}

TEST (LightingSections, RadioChoicesAndTheMuteColourGoOutOnlyOnAChange)
{
    LightingOn<MicRig> t;
    t.start ({ { 248, 0 } });
    t.show();
    // clickOnScreen hands its events to a window's peer, and a component has one only once it or a
    // parent is on the desktop.
    t.tab.addToDesktop (juce::ComponentPeer::windowIsTemporary);

    auto& mute = t.tab.getMuteMode();
    t.click (mute.getOptions().getButton (1)); // "Turn LED Ring to a Solid Colour"
    EXPECT_EQ (mute.getOptions().getButton (1).getLabel(), "Turn LED Ring to a Solid Colour");
    EXPECT_EQ (t.row (P::MuteMode), 1u);
    EXPECT_EQ (t.sent(), std::vector<uint32_t> { t.address (P::MuteMode) }) << "248 alone";
    // Unlike the style entries, which write again when clicked again, a radio list stays quiet on
    // its selected option.
    t.click (mute.getOptions().getButton (1));
    EXPECT_TRUE (t.sent().empty()) << "the selected option again";

    auto& suspend = t.tab.getSuspendMode();
    t.click (suspend.getOptions().getButton (2));
    EXPECT_EQ (suspend.getOptions().getButton (2).getLabel(), "Change the Brightness to:");
    EXPECT_EQ (t.sent(), std::vector<uint32_t> { t.address (P::SuspendMode) });
    EXPECT_EQ (t.rig.sim().deviceValue (t.address (P::SuspendMode)), 2u);

    // Colours go out without alpha, a foreign one too.
    auto& picker = mute.getColourPicker();
    clickOnScreen (picker.getPresetSwatch (5), { 10, 10 });
    EXPECT_EQ (t.row (P::MuteColour), 0x000063ffu);
    // The added colour becomes the first recent swatch. The picker keeps its alpha of 0x12, while
    // the row receives 0x12345678 without the top byte, which is 0x00345678.
    LightingColourHistory::getInstance().addColour (juce::Colour (0x12345678));
    clickOnScreen (picker.getRecentSwatch (0), { 10, 10 });
    EXPECT_EQ (picker.getCurrentColour().getARGB(), 0x12345678u);
    EXPECT_EQ (t.row (P::MuteColour), 0x00345678u);
    // The row changes at once but the device only with a write pass, so this flush has to come
    // before the device's value is read.
    t.sent();
    EXPECT_EQ (t.rig.sim().deviceValue (t.address (P::MuteColour)), 0x00345678u);
}

TEST (LightingSections, ABrightnessDragReachesTheDeviceAsPreviewStepsAndEnd)
{
    LightingOn<MicRig> t;
    t.start ({ { 251, 40 } });
    t.show();
    auto& slider = t.tab.getSuspendMode().getBrightnessSlider();
    ASSERT_EQ (slider.getValue(), 40.0);
    const auto address251 = t.address (P::SuspendBrightness), address252 = t.address (P::SuspendBrightnessPreview);

    // Every value the device holds after each step, in the order the simulated Mic was sent them.
    std::vector<std::pair<uint32_t, uint32_t>> received;
    // The value is read after the flush, so two writes to one address between calls would both
    // show the later value. That is why the drag below records after every change.
    const auto record = [&] {
        for (auto address : t.sent())
            received.push_back ({ address, t.rig.sim().deviceValue (address) });
    };
    // The press is placed on the thumb at 40, and the drag then moves away from there.
    const juce::Point<int> from ((int) slider.getPositionOfValue (40.0), 10);
    slider.mouseDown (mouseAt (slider, from, from));
    record();
    // A step of one pixel may leave the whole-number value where it was; nothing is recorded then.
    // The limit of 60 ends the loop if the slider never reaches 45.
    for (int dx = 1; slider.getValue() < 45.0 && dx < 60; ++dx)
    {
        const auto before = slider.getValue();
        slider.mouseDrag (mouseAt (slider, from + juce::Point<int> (dx, 0), from));
        if (slider.getValue() != before)
            record();
    }
    slider.mouseUp (mouseAt (slider, from + juce::Point<int> (20, 0), from));
    record();
    // The preview flag has to reach the device before the first new brightness and be cleared
    // after the last. The release adds no brightness of its own, although its position differs
    // from the last drag.
    const std::vector<std::pair<uint32_t, uint32_t>> expected { { address252, 1 }, { address251, 41 }, { address251, 42 }, { address251, 43 }, { address251, 44 }, { address251, 45 }, { address252, 0 } };
    EXPECT_EQ (received, expected);

    // The device goes while a drag runs: its end writes nothing.
    slider.mouseDown (mouseAt (slider, from, from));
    // This second reference keeps the parameter object alive once the slot is empty, so the row
    // can still be read. The flag stays at the 1 that the press wrote, since the release found no
    // device.
    auto device = t.slot;
    t.slot.reset();
    slider.mouseUp (mouseAt (slider, from, from));
    EXPECT_EQ (device->getParameterU (P::SuspendBrightnessPreview), 1u);
}

TEST (LightingOptionPages, EachPageWritesItsLedModeBySubVariant)
{
    LightingOn<MicRig> t;
    t.start();
    auto& slot = t.slot;
    SolidLightingOptionPage solid (slot);
    GradientLightingOptionPage gradient (slot);
    ReactiveLightingOptionPage reactive (slot, HardwareType::Mic);
    SparkleLightingOptionPage sparkle (slot);
    // The last argument picks the mode: 0 writes 1 and 3 writes 13. Variant 2 has no mode and must
    // leave the row alone, which the last case checks with 99.
    SpectrumCycleLightingOptionPage micSpectrum (slot, 0), studioSpectrum (slot, 3), otherSpectrum (slot, 2);
    auto& reactiveBehaviour = Rows::behaviour (reactive).list;
    auto& sparkleBehaviour = Rows::behaviour (sparkle).list;

    struct Case
    {
        const char* what;
        std::function<void()> act;
        unsigned mode;
    };
    const auto pick = [&] (LightingRadioButtons& list, int i) { t.click (list.getButton (i)); };
    // The cases run in order and build on each other. Reactive variants 0, 1, 2 write modes 5, 6,
    // 7 and Sparkle variants 0, 1 write 10, 11. The "stored variant" cases set the row to 0 first,
    // so select() can get its 7 or 11 only from the choice clicked just before.
    const Case cases[] = {
        { "solid", [&] { solid.select(); }, 0 },
        { "gradient", [&] { gradient.select(); }, 3 },
        { "reactive", [&] { reactive.select(); }, 5 },
        { "bar meter up", [&] { pick (reactiveBehaviour, 1); }, 6 },
        { "bar meter down", [&] { pick (reactiveBehaviour, 2); }, 7 },
        { "reactive by its stored variant", [&] { t.slot->setParameterU (P::LedMode, 0); reactive.select(); }, 7 },
        { "sparkle", [&] { sparkle.select(); }, 10 },
        { "sparkle meter", [&] { pick (sparkleBehaviour, 1); }, 11 },
        { "sparkle by its stored variant", [&] { t.slot->setParameterU (P::LedMode, 0); sparkle.select(); }, 11 },
        { "Mic spectrum", [&] { micSpectrum.select(); }, 1 },
        { "Studio spectrum", [&] { studioSpectrum.select(); }, 13 },
        { "another variant", [&] { t.slot->setParameterU (P::LedMode, 99); otherSpectrum.select(); }, 99 },
    };
    for (const auto& c : cases)
    {
        c.act();
        EXPECT_EQ (t.row (P::LedMode), c.mode) << c.what;
    }
    EXPECT_EQ (reactive.getSubVariant(), 2);

    // Modes that no variant writes show the first one; picking the style then writes it.
    for (unsigned mode : { 4u, 12u })
    {
        // Both pages share one slot, so each is refreshed straight after its own mode is set.
        // Moving them off the first option first makes the later return to index 0 visible.
        t.slot->setParameterU (P::LedMode, 7);
        reactive.refreshParameters();
        t.slot->setParameterU (P::LedMode, 11);
        sparkle.refreshParameters();
        EXPECT_EQ (reactiveBehaviour.getSelectedIndex(), 2);
        EXPECT_EQ (sparkleBehaviour.getSelectedIndex(), 1);
        t.slot->setParameterU (P::LedMode, mode);
        reactive.refreshParameters();
        sparkle.refreshParameters();
        EXPECT_EQ (reactiveBehaviour.getSelectedIndex(), 0) << mode;
        EXPECT_EQ (sparkleBehaviour.getSelectedIndex(), 0) << mode;
        reactive.select();
        EXPECT_EQ (t.row (P::LedMode), 5u) << mode;
        // The Reactive page has just written 5; the unmapped mode is put back so that Sparkle
        // starts from it as well.
        t.slot->setParameterU (P::LedMode, mode);
        sparkle.select();
        EXPECT_EQ (t.row (P::LedMode), 10u) << mode;
    }

    // Without a device: the Reactive choice is kept, the Sparkle one is not; nothing is written.
    slot.reset();
    // slot is a reference to t.slot, the pointer that the pages watch, so these clicks act with no
    // device behind them.
    pick (reactiveBehaviour, 1);
    pick (sparkleBehaviour, 1);
    EXPECT_EQ (reactive.getSubVariant(), 1);
    EXPECT_EQ (sparkle.getSubVariant(), 0);
    // Nothing is compared after these two calls; the point is that they return normally with an
    // empty slot.
    solid.select();
    otherSpectrum.refreshParameters();
}

TEST (LightingOptionPages, ControlsWriteTheirRowsAndAReloadWritesNothing)
{
    LightingOn<MicRig> t;
    // The speed is signed but stored in an unsigned word: -10 is 0xFFFFFFF6. The primary colour
    // carries an alpha of 0xAB, which the picker must replace with full opacity.
    t.start ({ { 247, 11 }, { 253, 0xAB102030 }, { 254, 0x00FF8000 }, { 255, 64 }, { 256, 0xFFFFFFF6 }, { 257, bitsOf (4.0f) }, { 258, 0 } });
    SparkleLightingOptionPage page (t.slot);
    auto& colours = Rows::colours (page);
    auto& speed = Rows::speed (page);
    auto& brightness = Rows::brightness (page);
    page.setBounds (0, 0, 790, 388);
    page.refreshParameters();
    EXPECT_EQ (Rows::behaviour (page).list.getSelectedIndex(), 1);
    EXPECT_EQ (colours.primary.picker.getCurrentColour().getARGB(), 0xff102030u);
    EXPECT_EQ (colours.secondary.picker.getCurrentColour().getARGB(), 0xffff8000u);
    EXPECT_EQ (brightness.slider.getValue(), 64.0);
    EXPECT_EQ (speed.slider.getValue(), -10.0);
    EXPECT_EQ (colours.meter.sensitivity.slider.getValue(), 4.0);
    EXPECT_EQ (colours.meter.source.getText(), "Microphone");
    EXPECT_TRUE (t.sent().empty()) << "a reload writes nothing";

    // The swatches are pressed through the peer, so the page needs a parent window on the desktop.
    juce::Component window;
    window.setBounds (0, 0, 790, 388);
    window.addAndMakeVisible (page);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    clickOnScreen (colours.primary.picker.getPresetSwatch (1), { 5, 5 });
    clickOnScreen (colours.secondary.picker.getPresetSwatch (2), { 5, 5 });
    brightness.slider.setValue (70, juce::sendNotificationSync);
    // The slider already stands at -10, and JUCE sends no notification for an unchanged value.
    // Going to 3 and back makes the last call a real change, so the negative number is truly
    // written.
    speed.slider.setValue (-10, juce::sendNotificationSync);
    speed.slider.setValue (3, juce::sendNotificationSync);
    speed.slider.setValue (-10, juce::sendNotificationSync);
    colours.meter.sensitivity.slider.setValue (7, juce::sendNotificationSync);
    // Combo box ids start at 1, since JUCE keeps 0 for no selection, while the row counts from 0:
    // id 2 is stored as 1.
    colours.meter.source.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (t.row (P::PrimaryColour), 0x00fdff00u);
    EXPECT_EQ (t.row (P::SecondaryColour), 0x003fff00u);
    EXPECT_EQ (t.row (P::RingBrightness), 70u);
    EXPECT_EQ (t.row (P::SpeedAndDirection), 0xFFFFFFF6u);
    EXPECT_EQ (t.slot->getParameterF (P::MeterSensitivity), 7.0f);
    EXPECT_EQ (t.row (P::MeterSource), 1u) << "Headphones";
    t.sent();
    EXPECT_EQ (t.rig.sim().deviceValue (t.address (P::SpeedAndDirection)), 0xFFFFFFF6u);
    EXPECT_EQ (t.rig.sim().deviceFloat (t.address (P::MeterSensitivity)), 7.0f);

    // Moves the slider without telling the page, so the row keeps 0xFFFFFFF6 and the refresh has
    // something to restore. Read as unsigned, the word would not come back as -10.
    speed.slider.setValue (0, juce::dontSendNotification);
    page.refreshParameters();
    EXPECT_EQ (speed.slider.getValue(), -10.0) << "read back signed";
    snapshot (page, 790, 388, "micpages_lighting_sparkle_page");
}

TEST (LightingOptionPages, TheStudiosPeakMeterHasNoBehaviourRow)
{
    LightingOn<StudioRig> t;
    t.start ({ { 247, 7 } });
    ReactiveLightingOptionPage studio (t.slot, HardwareType::Studio);
    ReactiveLightingOptionPage mic (t.slot, HardwareType::Mic);
    // The two pages differ only in the hardware type they were given; they share slot and size, so
    // any difference in layout comes from that type.
    for (auto* page : { &studio, &mic })
        page->setBounds (0, 0, 790, 388);
    auto& studioBehaviour = Rows::behaviour (studio);
    auto& micColours = Rows::colours (mic);

    EXPECT_FALSE (studioBehaviour.caption.isVisible());
    EXPECT_TRUE (studioBehaviour.list.getBounds().isEmpty());
    // Without the behaviour row the colours move up to the 10 px margin; 770 is the width of 790
    // less both margins.
    EXPECT_EQ (Rows::colours (studio).primary.caption.getBounds(), juce::Rectangle<int> (10, 10, 770, 20)) << "starts at the top";
    EXPECT_EQ (micColours.primary.caption.getY(), 10 + 20 + 75 + 10);

    // Mic rows: the two-column meter row, and the widths.
    EXPECT_EQ (micColours.primary.picker.getBounds(), juce::Rectangle<int> (10, 135, 300, 45));
    // The picker ends at 180. A second caption and picker with 10 px gaps take the space to 265,
    // where the meter row starts. Its second column is at 10 + 300 + 20 = 330.
    EXPECT_EQ (micColours.meter.sensitivity.caption.getBounds(), juce::Rectangle<int> (10, 265, 300, 20));
    EXPECT_EQ (micColours.meter.sensitivity.slider.getBounds(), juce::Rectangle<int> (10, 285, 300, 20));
    EXPECT_EQ (micColours.meter.sourceCaption.getBounds(), juce::Rectangle<int> (330, 265, 300, 20));
    EXPECT_EQ (micColours.meter.source.getBounds(), juce::Rectangle<int> (330, 285, 200, 20));

    // The refresh takes the variant from the device even though a Studio has no list to show it
    // in. Without it, select() would not know of the 7.
    studio.refreshParameters(); // as the lighting page shows it
    studio.select();
    EXPECT_EQ (studio.getSubVariant(), 2);
    EXPECT_EQ (t.row (P::LedMode), 7u) << "the variant the device reported";
    snapshot (studio, 790, 388, "micpages_lighting_studio_peak_meter_page");
}

TEST (LightingOptionPages, SlidersDragRelativelyAndWriteEveryStep)
{
    LightingOn<MicRig> t;
    t.start ({ { 255, 20 } });
    SolidLightingOptionPage page (t.slot);
    page.setBounds (0, 0, 790, 388);
    page.refreshParameters();
    auto& brightness = Rows::brightness (page);
    auto& slider = brightness.slider;
    // The text box is measured for the widest value, "100", plus 5 px, so the expected width
    // follows the font on the machine that runs the test.
    EXPECT_EQ (slider.getTextBoxWidth(), juce::roundToInt (juce::Font (juce::FontOptions (18.0f)).getStringWidthFloat ("100")) + 5);
    EXPECT_EQ (brightness.caption.getBounds(), juce::Rectangle<int> (10, 85, 300, 20));

    // A press far from the thumb does not move it; the drag moves it by the way the mouse went.
    const juce::Point<int> from (slider.getWidth() - 20, 10);
    slider.mouseDown (mouseAt (slider, from, from));
    EXPECT_EQ (slider.getValue(), 20.0);
    int steps = 0;
    // Eight drags of 4 px to the left, 32 px in all. More than five of them must already have
    // written a value below 20, so a page that writes only on release fails.
    for (int dx = -4; dx >= -32; dx -= 4)
    {
        slider.mouseDrag (mouseAt (slider, from + juce::Point<int> (dx, 0), from));
        EXPECT_EQ (t.row (P::RingBrightness), (unsigned) slider.getValue()) << dx;
        steps += t.row (P::RingBrightness) < 20 ? 1 : 0;
    }
    slider.mouseUp (mouseAt (slider, from + juce::Point<int> (-32, 0), from));
    // Had the thumb jumped to the mouse near the right end, the value would lie far above 20; a
    // relative drag ends a little below it.
    EXPECT_GT (slider.getValue(), 0.0);
    EXPECT_LT (slider.getValue(), 20.0);
    EXPECT_GT (steps, 5) << "written while dragging";
}

TEST (LightingOptionPages, AShortPageShrinksItsLowestRows)
{
    LightingOn<MicRig> t;
    SparkleLightingOptionPage page (t.slot);
    auto& speed = Rows::speed (page);
    auto& brightness = Rows::brightness (page);
    struct Case
    {
        int height, brightnessCaption, brightnessSlider;
    };
    // The speed slider ends at 330, the brightness caption starts at 340 and its slider at 360,
    // and 10 px stay free at the bottom. At 388 the slider gets 378 - 360 = 18. At 360 the caption
    // gets 350 - 340 = 10 and the slider nothing.
    for (const auto& c : { Case { 400, 20, 20 }, Case { 388, 20, 18 }, Case { 360, 10, 0 } })
    {
        page.setBounds (0, 0, 790, c.height);
        EXPECT_EQ (speed.slider.getBounds(), juce::Rectangle<int> (10, 310, 300, 20)) << c.height;
        EXPECT_EQ (brightness.caption.getHeight(), c.brightnessCaption) << c.height;
        EXPECT_EQ (brightness.slider.getHeight(), c.brightnessSlider) << c.height;
    }
}

TEST (LightingLook, TheSliderTrackStartsAtTheValueZero)
{
    LightingLookAndFeel look;
    // How many pixels the background track covers in a column, partly covered ones in part.
    const auto coverage = [] (const juce::Image& image, int x) {
        // Adding up alpha counts an edge pixel by the share that is covered, so a track of 5 px
        // measures about 5 wherever it falls on the pixel grid. A transparent pixel also reads as
        // black but adds 0.
        double sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            if (auto c = image.getPixelAt (x, y); c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8)
                sum += c.getFloatAlpha();
        return sum;
    };
    // On -10..10 the zero lies at 15 + 270 / 2 = 150. The value 5 is at 217.5, so the fill runs
    // right from 150; -5 is at 82.5, so it runs left. On 0..100 the zero is the left end, and 50
    // fills from 15 to 150. Samples keep clear of the ends and the thumb.
    struct Case
    {
        double lo, hi, value;
        int filledFrom, filledTo; // x range that must be track-coloured on the centre line
        int emptyAt;              // an x that must show the black background track
    };
    // A 300 x 20 slider: the framework insets the track by the thumb size (15), so it runs 15..285.
    for (const auto& c : { Case { 0, 100, 50, 20, 140, 200 }, Case { -10, 10, 5, 160, 200, 100 }, Case { -10, 10, -5, 90, 140, 200 } })
    {
        SCOPED_TRACE (juce::String (c.lo) + ".." + juce::String (c.hi) + " at " + juce::String (c.value));
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&look);
        slider.setRange (c.lo, c.hi, 1);
        slider.setValue (c.value, juce::dontSendNotification);
        const auto image = renderComponent (slider, 300, 20);
        for (int x = c.filledFrom; x <= c.filledTo; x += 10)
            EXPECT_TRUE (pixelIs (image, x, 10, juce::Colour (0xff5eb9b9), 8)) << x;
        EXPECT_TRUE (pixelIs (image, c.emptyAt, 10, juce::Colours::black, 8));
        const auto thumbX = juce::roundToInt (slider.getPositionOfValue (c.value));
        EXPECT_TRUE (pixelIs (image, thumbX, 10, juce::Colours::white, 8)) << "thumb";
        EXPECT_NEAR (coverage (image, c.emptyAt), 5.0, 0.3) << "min(6, 20 / 4)";
        slider.setLookAndFeel (nullptr);
    }
    // A quarter of 40 would be 10, so this height reaches the upper limit of 6, which the 20 px
    // slider above does not.
    EXPECT_EQ (LightingLookAndFeel::trackWidthFor (40.0f), 6.0f);
}

TEST (LightingLook, EntriesAndRadioRows)
{
    SharedLookAndFeel shared;
    LightingStyleButton entry ("Sparkle", nullptr);
    entry.setLookAndFeel (&shared.lnf);
    entry.setSelected (true);
    auto image = renderComponent (entry, 190, 33);
    // The box starts 10 px in, so x = 15 lies inside it and x = 5 outside, while 188 is almost at
    // the right edge of the 190 px entry.
    EXPECT_TRUE (pixelIs (image, 15, 16, juce::Colour (0xff3a383d))) << "the selected box";
    EXPECT_TRUE (pixelIs (image, 188, 16, juce::Colour (0xff3a383d))) << "up to the entry's right edge";
    EXPECT_FALSE (pixelIs (image, 5, 16, juce::Colour (0xff3a383d))) << "10 px in";
    EXPECT_GT (countPixels (image, juce::Colour (0xffe4e0eb), {}, 30), 20);
    entry.setSelected (false);
    image = renderComponent (entry, 190, 33);
    // Deselecting removes the box altogether and changes the text from the light colour to the
    // grey one.
    EXPECT_EQ (countPixels (image, juce::Colour (0xff3a383d), {}, 2), 0);
    EXPECT_GT (countPixels (image, juce::Colour (0xff7b797f), {}, 30), 20);
    entry.setLookAndFeel (nullptr);

    LightingRadioButton option ("Do Nothing");
    option.setSelected (true);
    image = renderComponent (option, 300, 25);
    // u = (25 - 14) / 2 = 5: the ring fills (5, 5, 15, 15), the disc (8, 8, 9, 9).
    EXPECT_TRUE (pixelIs (image, 12, 12, juce::Colour (0xff5eb9b9), 8)) << "disc";
    // The ring covers x from 5 to 20 and the disc from 8 to 17, so x = 6 meets the ring alone and
    // x = 4 lies just outside. The wide tolerance allows for the blended edge.
    EXPECT_TRUE (pixelIs (image, 6, 12, juce::Colour (0xff7b797f), 40)) << "ring";
    EXPECT_FALSE (pixelIs (image, 4, 12, juce::Colour (0xff7b797f), 40)) << "outside the ring";
    option.setSelected (false);
    image = renderComponent (option, 300, 25);
    EXPECT_FALSE (pixelIs (image, 12, 12, juce::Colour (0xff5eb9b9), 8)) << "no disc";
}
