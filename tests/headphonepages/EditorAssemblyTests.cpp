// The headphone EQ page as its hosts build it, and its reload after a device profile was loaded.

#include "EditorTestSupport.h"

#include "common/SettingsFile.h"
#include "micpages/HeadsetEQUI.h"

#include <limits>

using namespace olvex::test;
using Hp = HeadsetAudioParameters;

namespace
{
// Lists direct children only, in z-order; names of deeper descendants are not found.
juce::StringArray childNames (juce::Component& c)
{
    juce::StringArray names;
    for (auto* child : c.getChildren())
        names.add (child->getName());
    return names;
}
} // namespace

// Builds the page for each host, with and without a device, and checks its starting state: which
// panels exist, who their parents are, and that construction only reads from the device.
TEST (EditorAssembly, EachHostGetsItsChildrenAndNothingIsWritten)
{
    struct Case
    {
        const char* what;
        HeadphoneEQHost host;
        bool withDevice;
        int presets;
        bool ampPower;
    };
    // The host alone decides the preset count and the amplifier panel. The missing device in the
    // first case changes neither.
    const Case cases[] = { { "no device", HeadphoneEQHost::Headset, false, 9, false },
                           { "headset", HeadphoneEQHost::Headset, true, 9, false },
                           { "Mic", HeadphoneEQHost::Mic, true, 5, true },
                           { "Studio", HeadphoneEQHost::Studio, true, 5, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorRig rig (c.host, c.withDevice);
        auto& page = rig.make();

        // Both write paths are checked, since building the page must neither send parameters nor
        // ask the device to store anything.
        EXPECT_TRUE (rig.headset->writes.empty());
        EXPECT_TRUE (rig.headset->persisted.isEmpty());
        EXPECT_FALSE (page.isTicking());
        EXPECT_EQ (page.getPresetPanel().getPresets().size(), c.presets);
        EXPECT_EQ (page.getPresetPanel().getComboBox().getNumItems(), c.presets);
        EXPECT_EQ (page.getAmpPowerPanel() != nullptr, c.ampPower);
        if (auto* amp = page.getAmpPowerPanel())
        {
            EXPECT_EQ (amp->getParentComponent(), &page);
        }

        // Both plots answer to the tutorial's one name; nine hidden handles each in slot colours.
        for (auto* plot : { (HeadsetHeadphoneEQPlot*) &page.getLeftPlot(), (HeadsetHeadphoneEQPlot*) &page.getRightPlot() })
        {
            EXPECT_EQ (plot->getComponentID(), "EQUI::topEqPlot");
            EXPECT_EQ (plot->getParentComponent(), &page);
            // Both plots must point to the page's own capture object. The non-null check after the
            // loop keeps this from passing with two null pointers.
            EXPECT_EQ (plot->loopbackCapture, page.getLoopbackCapture());
            EXPECT_FALSE (plot->highlighted);
            EXPECT_EQ (plot->getSideLabel().findColour (juce::Label::textColourId), juce::Colour (0xff89878d));
        }
        EXPECT_NE (page.getLoopbackCapture(), nullptr);
        EXPECT_EQ (page.getLeftPlot().getSideLabel().getText(), "LEFT");
        EXPECT_EQ (page.getRightPlot().getSideLabel().getText(), "RIGHT");
        for (int s = 0; s < HeadsetHeadphoneEQUI::numSlots; ++s)
        {
            EXPECT_EQ (page.getLeftHandle (s).getParentComponent(), &page.getLeftPlot());
            EXPECT_EQ (page.getRightHandle (s).getParentComponent(), &page.getRightPlot());
            // The rig holds no enabled band here, so the handles exist as children of their plots
            // but stay hidden.
            EXPECT_FALSE (page.getLeftHandle (s).isVisible()) << "every band starts disabled";
            EXPECT_EQ (page.getLeftHandle (s).getColour(), juce::Colour (HeadsetEQUI::argbColourTable[(size_t) s]));
            EXPECT_EQ (page.getRightHandle (s).getColour(), juce::Colour (HeadsetEQUI::argbColourTable[(size_t) s]));
            // The page's slot records must equal a default-constructed record for both ears, so
            // nothing is remembered before the user acts.
            EXPECT_EQ (page.getSlotRecord (true, s), EQSlotRecord {});
            EXPECT_EQ (page.getSlotRecord (false, s), EQSlotRecord {});
        }

        // The frames hold their panels; the framed panels leave the frame to them.
        EXPECT_EQ (page.getPresetPanel().getParentComponent(), &page.getEditorContainer());
        EXPECT_EQ (page.getBandEditor().getParentComponent(), &page.getEditorContainer());
        EXPECT_EQ (page.getEditorContainer().leftComponent, &page.getPresetPanel());
        EXPECT_EQ (page.getEditorContainer().rightComponent, &page.getBandEditor());
        EXPECT_FALSE (page.getPresetPanel().drawBackground);
        EXPECT_FALSE (page.getBandEditor().drawBackground);
        EXPECT_EQ (page.getPersonalizationPanel().getParentComponent(), &page.getBinauralPanel());
        EXPECT_FALSE (page.getPersonalizationPanel().isFramed());
        EXPECT_EQ (page.getBinauralPanel().getTitle().getText(), "Binaural Personalization");
        EXPECT_EQ (page.getLinkButton().getToggle().getName(), "MixerLink");
        EXPECT_TRUE (childNames (page.getLevelsPanel()).contains ("headphonesSlider"));
        EXPECT_EQ (page.getSubwooferPanel().getCaption().getText(), "Subwoofer");
        // The button takes the colour of the slot it would fill. With all bands disabled that is
        // the first one.
        EXPECT_EQ (page.getBandEditor().getAddButton().textColour,
                   juce::Colour (HeadsetEQUI::argbColourTable[0]))
            << "Add Band offers slot 0";

        // The page's state as construction leaves it.
        EXPECT_EQ (page.getLinkMode(), HeadsetHeadphoneEQUI::LinkMode::linked);
        EXPECT_FALSE (page.isLinkStateLoaded());
        EXPECT_TRUE (page.isLeftActive());
        EXPECT_TRUE (page.getAppliedHearingProfile().isEmpty());
        EXPECT_EQ (page.getLowZoneMaximum(), 0.0f);
        EXPECT_EQ (page.getHighZoneMaximum(), 0.0f);
        EXPECT_FALSE (page.isProfileReloadInProgress());
        EXPECT_FALSE (page.wasHearingWarningShown());
        EXPECT_FALSE (page.wasDifferentialWarningShown());
        EXPECT_TRUE (page.getWantsKeyboardFocus());
    }
}

TEST (EditorAssembly, TheDevicesBandsBalanceAndOutputModeAreRead)
{
    struct Case
    {
        float balance;
        unsigned mono;
        double slider;
        const char* caption;
    };
    // Balance is held in percent and shown as a fraction limited to 1: -37 gives -0.37 and 150
    // gives 1. A NaN falls back to the centre, 0. Any non-zero output mode, such as 250, reads as
    // Mono.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& c : { Case { 150.0f, 0, 1.0, "Stereo" }, Case { -37.0f, 1, -0.37, "Mono" }, Case { 0.0f, 250, 0.0, "Mono" },
                           Case { nan, 0, 0.0, "Stereo" } })
    {
        EditorRig rig;
        // Device values have to be held before make, because the page reads them while it is
        // built.
        rig.headset->holdF ((unsigned) Hp::Balance, c.balance);
        rig.headset->hold ((unsigned) Hp::OutputMode, c.mono);
        rig.holdBand (0, 2, 4, 5.0f, 1000.0f, 0.7f);
        rig.holdBand (1, 4, 5, -3.0f, 200.0f, 1.0f);
        auto& page = rig.make();
        EXPECT_NEAR (page.getBalancePanel().getSlider().getValue(), c.slider, 1e-6) << c.balance;
        EXPECT_EQ (page.getStereoMonoToggle().getCaption().getText(), c.caption) << c.mono;
        EXPECT_TRUE (page.getLeftHandle (2).isVisible());
        EXPECT_TRUE (page.getRightHandle (4).isVisible());
        // Left slot 2 is the lowest enabled left slot, so it is selected and becomes the band
        // editor's data. The right band in slot 4 is shown but does not compete for the selection.
        EXPECT_TRUE (page.getLeftHandle (2).selected) << "the first enabled left band is selected";
        EXPECT_EQ (page.getBandEditor().getEQControlData(), &page.getLeftHandle (2));
        // Slot 0 is disabled and therefore flat, so an equal b0 would mean the device's band had
        // not reached the handle's coefficients.
        EXPECT_NE (page.getLeftHandle (2).getCoefficients().b0, page.getLeftHandle (0).getCoefficients().b0);
        // The ears hold different bands on purpose: a link applied too early would copy one side
        // to the other and show up as writes.
        EXPECT_TRUE (rig.headset->writes.empty()) << "not linked until shown: nothing copied";
    }
}

TEST (EditorAssembly, TheLaneModeComesFromTheSettingsAndIsWrittenBack)
{
    struct Case
    {
        std::optional<int> stored;
        EQIconMode shown;
        int after;
    };
    // A missing setting becomes games and is stored as 0. An unknown number such as 7 is kept as
    // it is, not replaced by the default, and -1 stands for none.
    const Case cases[] = { { std::nullopt, EQIconMode::games, 0 }, { 7, EQIconMode (7), 7 }, { 2, EQIconMode::media, 2 }, { -1, EQIconMode::none, -1 } };
    for (const auto& c : cases)
    {
        // The setting outlives a page, so the value from the previous case must go before the
        // missing one can be tested.
        SettingsFile::remove (HeadsetHeadphoneEQUI::laneModeKey);
        if (c.stored)
            SettingsFile::set (HeadsetHeadphoneEQUI::laneModeKey, *c.stored);
        EditorRig rig;
        auto& page = rig.make();
        EXPECT_EQ (page.getLeftPlot().laneMode, c.shown) << c.after;
        EXPECT_EQ (page.getRightPlot().laneMode, c.shown) << c.after;
        EXPECT_EQ (page.getLaneModeToggle().selectedMode, c.after);
        EXPECT_TRUE (SettingsFile::contains (HeadsetHeadphoneEQUI::laneModeKey));
        // The fallback 99 is none of the expected values, so a missing or unreadable entry cannot
        // pass for a stored one.
        EXPECT_EQ (SettingsFile::getInt (HeadsetHeadphoneEQUI::laneModeKey, 99), c.after);
        // Of the four modes in the table only games and media produce lanes; none and the unknown
        // 7 leave the plot without them.
        const auto lanesShown = ! page.getLeftPlot().getLanes().empty();
        EXPECT_EQ (lanesShown, c.shown == EQIconMode::games || c.shown == EQIconMode::media) << c.after;
    }

    // A click on the selector sets both plots and the setting.
    EditorRig rig;
    auto& page = rig.make();
    auto& toggle = page.getLaneModeToggle();
    // Calls the selector's callback directly, as the page wired it up. The last case left -1
    // stored, so reading 1 afterwards proves a new write.
    toggle.onModeChanged (1);
    EXPECT_EQ (page.getLeftPlot().laneMode, EQIconMode::music);
    EXPECT_EQ (page.getRightPlot().laneMode, EQIconMode::music);
    EXPECT_EQ (SettingsFile::getInt (HeadsetHeadphoneEQUI::laneModeKey, 99), 1);
}

TEST (EditorAssembly, LayoutAndPicturesOfAHeadsetAndAMicPage)
{
    // A headset page wide enough for the nominal widths: plots above and below the panel row.
    {
        EditorRig rig;
        rig.holdBand (0, 0, 5, 4.0f, 90.0f, 0.7f);
        rig.holdBand (0, 1, 4, -3.0f, 1200.0f, 1.5f);
        rig.holdBand (0, 2, 6, 2.0f, 8000.0f, 0.7f);
        rig.holdBand (1, 0, 5, 4.0f, 90.0f, 0.7f);
        rig.holdBand (1, 3, 3, -6.0f, 4000.0f, 4.0f);
        rig.headset->link = 0;
        auto& page = rig.make (1700, 760);
        // The left plot ends at 50 + 289 = 339, ten pixels above the panel row at 349. The right
        // one runs from 445 to 755, leaving the same 5 pixel margin below as at the sides.
        EXPECT_EQ (page.getLeftPlot().getBounds(), juce::Rectangle<int> (5, 50, 1690, 289));
        // Under the row (349 + 96), not a pixel into it.
        EXPECT_EQ (page.getRightPlot().getBounds(), juce::Rectangle<int> (5, 445, 1690, 310));
        // Caption and lane selector are both centred on the page: 706 + 144 and 718 + 132 both
        // give 850, half of 1700.
        EXPECT_EQ (page.getGuideCaptionArea(), juce::Rectangle<float> (706, 2, 288, 41));
        EXPECT_EQ (page.getLaneModeToggle().getBounds(), juce::Rectangle<int> (718, 18, 264, 23));

        juce::Component* row[] = { &page.getLevelsPanel(), &page.getBalancePanel(), &page.getStereoMonoToggle(),
                                   &page.getSubwooferPanel(), &page.getBinauralPanel(), &page.getEditorContainer() };
        // The nominal widths add up to 1238, or 1263 with the five gaps of 5 pixels. The page is
        // wide enough, so no panel may shrink.
        const int widths[] = { 132, 124, 77, 70, 314, 521 };
        for (size_t i = 0; i < std::size (row); ++i)
        {
            EXPECT_EQ (row[i]->getY(), 349) << i;
            EXPECT_EQ (row[i]->getHeight(), 96) << i;
            EXPECT_EQ (row[i]->getWidth(), widths[i]) << i;
            if (i > 0)
            {
                EXPECT_EQ (row[i]->getX(), row[i - 1]->getRight() + 5) << i;
            }
        }
        EXPECT_EQ (page.getEditorContainer().splitX, 150);
        // Integer arithmetic from left to right: the product is divided by 313 again, which gives
        // exactly 183.
        EXPECT_EQ (page.getBinauralPanel().dividerX, 313 * 183 / 313);
        const auto link = page.getLinkButton().getBounds();
        EXPECT_EQ (link.getY(), 374);
        EXPECT_EQ (link.getWidth(), 40);
        EXPECT_EQ (link.getHeight(), 46);
        // The sum puts the button 1557 pixels right of the levels panel. That panel's row is 1263
        // long, so 294 pixels stay free between the editor frame and the button. Vertically it is
        // centred on the row: 374 + 23 = 349 + 48.
        EXPECT_EQ (link.getX(), page.getLevelsPanel().getX() - 10 + 5 + 1627 - 80 + 15);

        TestWindow window (1700, 760);
        window.window.addAndMakeVisible (page);
        // Moves the activity to the right plot before the picture, since a new page starts with
        // the left one active.
        page.rightPlotClicked();
        window.shot ("headphone-eq-editor-headset-unlinked");
        // The rig owns the page, so it is taken out of the window before either of them is
        // destroyed.
        window.window.removeChildComponent (&page);
    }

    // Narrower than the full row (the page at the window's opening sizes), the panels keep their
    // widths and wrap after the binaural frame; with no height for two rows they shrink in one.
    struct Wrap
    {
        HeadphoneEQHost host;
        int w, h;
        bool wraps;
    };
    // The panels up to the editor frame need 1263 pixels, more than 1058. With the amplifier panel
    // it is 1263 + 5 + 130 = 1398, so a Mic page still wraps at 1332. Two rows take 96 + 5 + 96 =
    // 197 pixels of height, which a 400 pixel page does not grant.
    const Wrap wraps[] = { { HeadphoneEQHost::Headset, 1058, 723, true },
                           { HeadphoneEQHost::Mic, 1058, 673, true },
                           { HeadphoneEQHost::Mic, 1332, 723, true },
                           { HeadphoneEQHost::Headset, 1058, 400, false } };
    for (const auto& c : wraps)
    {
        EditorRig rig (c.host);
        auto& page = rig.make (c.w, c.h);
        const auto where = juce::String (c.w) + " x " + juce::String (c.h);
        juce::Component* first[] = { &page.getLevelsPanel(), &page.getBalancePanel(), &page.getStereoMonoToggle(),
                                     &page.getSubwooferPanel(), &page.getBinauralPanel() };
        const int widths[] = { 132, 124, 77, 70, 314 };
        std::vector<juce::Component*> row (std::begin (first), std::end (first));
        row.push_back (&page.getEditorContainer());
        if (auto* amp = page.getAmpPowerPanel())
            row.push_back (amp);
        // The link button is added last so that the overlap checks cover it too, although it
        // stands beside the rows and not in them.
        row.push_back (&page.getLinkButton());
        for (size_t i = 0; i < row.size(); ++i)
        {
            EXPECT_TRUE (page.getLocalBounds().contains (row[i]->getBounds())) << where << " " << i;
            for (auto* plot : { (juce::Component*) &page.getLeftPlot(), (juce::Component*) &page.getRightPlot() })
                EXPECT_FALSE (plot->getBounds().intersects (row[i]->getBounds())) << where << " " << i;
            // Starting at i + 1 tests each pair once and never a panel against itself. Rectangles
            // that merely touch do not count as intersecting.
            for (size_t j = i + 1; j < row.size(); ++j)
                EXPECT_FALSE (row[i]->getBounds().intersects (row[j]->getBounds())) << where << " " << i << " " << j;
        }
        auto& editor = page.getEditorContainer();
        if (! c.wraps)
        {
            // In the single-row case the widths are not fixed, so only the common top edge is
            // checked and the wrapped layout's checks are skipped.
            EXPECT_EQ (editor.getY(), first[0]->getY()) << where;
            continue;
        }
        for (size_t i = 0; i < std::size (first); ++i)
        {
            EXPECT_EQ (first[i]->getWidth(), widths[i]) << where << " " << i;
            EXPECT_EQ (first[i]->getY(), first[0]->getY()) << where << " " << i;
        }
        // The second row starts under the levels panel at its left edge, 5 pixels lower, and the
        // frame keeps its nominal 521 by 96.
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (first[0]->getX(), first[0]->getBottom() + 5, 521, 96)) << where;
        EXPECT_EQ (editor.splitX, 150) << where;
        if (auto* amp = page.getAmpPowerPanel())
        {
            EXPECT_EQ (amp->getBounds(), juce::Rectangle<int> (editor.getRight() + 5, editor.getY(), 130, 96)) << where;
        }
        EXPECT_EQ (page.getLeftPlot().getBottom() + 10, first[0]->getY()) << where;
        EXPECT_EQ (page.getRightPlot().getY(), editor.getBottom()) << where;
        // The space is shared about equally, not exactly. The wide page above already differs by
        // 310 - 289 = 21 pixels, within this tolerance.
        EXPECT_NEAR (page.getLeftPlot().getHeight(), page.getRightPlot().getHeight(), 25) << where;
        // With two rows the button is centred on the whole block, from the top of the first row to
        // the bottom of the editor frame.
        EXPECT_EQ (page.getLinkButton().getBounds().getCentreY(), (first[0]->getY() + editor.getBottom()) / 2) << where;
    }

    // A Mic page: the amplifier power joins the row, whose widths then shrink to fit.
    for (const auto size : { juce::Point<int> (1700, 760), juce::Point<int> (1100, 600), juce::Point<int> (300, 120) })
    {
        EditorRig rig (HeadphoneEQHost::Mic);
        rig.headset->link = 1;
        rig.holdBand (0, 0, 4, 5.0f, 250.0f, 1.0f);
        auto& page = rig.make (size.x, size.y);
        auto* amp = page.getAmpPowerPanel();
        ASSERT_NE (amp, nullptr);
        for (auto* c : page.getChildren())
        {
            // On a page as small as 300 by 120 there is not room for everything. A child may then
            // collapse to an empty rectangle, but it must not stick out of the page or get a
            // negative width.
            EXPECT_TRUE (page.getLocalBounds().contains (c->getBounds()) || c->getBounds().isEmpty())
                << c->getName() << " " << c->getBounds().toString() << " at " << size.toString();
            EXPECT_GE (c->getWidth(), 0);
        }
        // 130 is the panel's nominal width. Shrinking may reduce it, and spare room never widens
        // it.
        EXPECT_LE (amp->getWidth(), 130);
        if (size.x == 1700)
        {
            EXPECT_GT (amp->getWidth(), 100);
            EXPECT_EQ (amp->getX(), page.getEditorContainer().getRight() + 5);
            TestWindow window (size.x, size.y);
            window.window.addAndMakeVisible (page);
            window.shot ("headphone-eq-editor-mic");
            window.window.removeChildComponent (&page);
        }
    }
}
