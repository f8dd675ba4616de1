// The tutorial's registry, geometry, veil, click filter and scene switching.

#include "TutorialTestPage.h"
#include "UiTestHelpers.h"

#include "support/ComponentImages.h"
#include "ui/TutorialOverlay.h"
#include "ui/TutorialScenes.h"

using olvex::test::MicPageStandIn;
using olvex::test::StandIn;

namespace
{

/** Holds the left mouse button down, in the global modifier state, for its lifetime. */
struct LeftButtonHeld
{
    // A hit test is given a position and no mouse event, so code that must tell a press from a
    // hover has to read this global state.
    LeftButtonHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    // Clears the modifiers instead of restoring earlier ones, so two of these must not overlap:
    // the end of the inner one would release the button for the outer.
    ~LeftButtonHeld() { juce::ModifierKeys::currentModifiers = juce::ModifierKeys(); }
};

// Needs a current scene that is a TutorialTextScene: the cast result is dereferenced unchecked, so
// call it after a help() or setScene() that entered one.
olvex::TutorialTextScene& sceneOf (Tutorial& tutorial)
{
    return *dynamic_cast<olvex::TutorialTextScene*> (tutorial.getCurrentScene());
}

// Maps through the whole parent chain, so a control nested in a panel gives a point that fits both
// page.getComponentAt() and a picture of the page.
juce::Point<int> centreIn (juce::Component& page, juce::Component& c)
{
    return page.getLocalArea (&c, c.getLocalBounds()).getCentre();
}

class TutorialTest : public ::testing::Test
{
protected:
    // Lookups prefer a component that is showing, which in JUCE needs a visible parent chain
    // ending in a desktop window. Merely building the page would not do.
    TutorialTest() { page.showOnDesktop(); }

    /** The click lands on the tutorial's scene, not on the page. */
    bool swallowed (juce::Point<int> p)
    {
        // getComponentAt() runs the hit tests and returns the deepest taker, which may be a button
        // inside the scene; hence the parent check, which works at any depth. A null hit counts as
        // not swallowed.
        auto* hit = page.getComponentAt (p);
        return hit != nullptr && (hit == &tutorial || tutorial.isParentOf (hit));
    }

    // Member order matters: the look and feel is installed before the page is built, and outlives
    // it because members are destroyed in reverse.
    olvex::test::SharedLookAndFeel lnf;
    MicPageStandIn page { true };
    Tutorial& tutorial = *page.tutorial;
};

} // namespace

TEST_F (TutorialTest, RegistryPrefersShowingInstanceAndForgetsDestroyedOnes)
{
    EXPECT_EQ (page.micSetup.getComponentID(), "MicSetupUI");
    EXPECT_EQ (tutorial.getComponent ("nothing registered"), nullptr);
    EXPECT_EQ (tutorial.getComponentBounds ("nothing registered"), juce::Rectangle<int>());

    // A second page registers the same names; it is not on screen.
    {
        // Registered later and not on the desktop. A registry where the latest entry simply
        // replaced the earlier one would now return this page's panel.
        MicPageStandIn other (true);
        EXPECT_EQ (tutorial.getComponent ("MicSetupUI"), &page.micSetup) << "the showing one, though registered first";
        EXPECT_EQ (other.tutorial->getComponent ("CompressorUI"), &page.compressor) << "every tutorial shares the registry";

        page.setVisible (false);
        EXPECT_EQ (tutorial.getComponent ("MicSetupUI"), &page.micSetup) << "none showing: the first registered";
        page.setVisible (true);

        // A name that only a short-lived component carries.
        juce::Component extra;
        Tutorial::addComponent ("onlyOnOtherPage", &extra);
        EXPECT_EQ (tutorial.getComponent ("onlyOnOtherPage"), &extra);
    }
    // Nothing was unregistered by hand: `extra` and the other page simply went out of scope, so
    // the registry itself has to notice that they are gone.
    EXPECT_EQ (tutorial.getComponent ("onlyOnOtherPage"), nullptr) << "a destroyed component is never returned";
    EXPECT_EQ (tutorial.getComponent ("MicSetupUI"), &page.micSetup);
}

TEST_F (TutorialTest, ComponentsAreMeasuredFromTheHostCornerUnlessUnnamed)
{
    // The page sits inside a window at (30, 40) behind a parent that is moved and scaled.
    juce::Component window, frame;
    page.removeFromDesktop();
    window.setBounds (0, 0, 1400, 900);
    window.addAndMakeVisible (frame);
    frame.setBounds (30, 40, MicPageStandIn::width, MicPageStandIn::height);
    frame.addAndMakeVisible (page);
    page.setTopLeftPosition (0, 0);

    const auto panel = page.getLocalArea (&page.micSetup, page.micSetup.getLocalBounds());
    // Name and pointer must agree, and the frame's (30, 40) must not show up, because a component
    // with an ID is measured from its host's corner.
    EXPECT_EQ (tutorial.getComponentBounds ("MicSetupUI"), panel);
    EXPECT_EQ (tutorial.getComponentBounds (&page.micSetup), panel);

    StandIn unnamed;
    page.micSetup.addAndMakeVisible (unnamed);
    unnamed.setBounds (5, 6, 20, 10);
    EXPECT_EQ (tutorial.getComponentBounds (&unnamed), panel.translated (30 + 5, 40 + 6).withSize (20, 10))
        << "no component ID: measured in the window's space";

    // A scaled parent moves origins (truncated to whole pixels) but never scales sizes.
    frame.setTransform (juce::AffineTransform::scale (0.5f));
    // The cast drops the fraction: 35 becomes 17.5 and then 17. Offsets are added up before
    // halving, as halving the parts separately could lose a pixel.
    const auto halved = [] (juce::Point<int> p) { return juce::Point<int> ((int) (p.x * 0.5f), (int) (p.y * 0.5f)); };
    const auto unnamedAt = panel.getPosition() + juce::Point<int> (30 + 5, 40 + 6);
    EXPECT_EQ (tutorial.getComponentBounds (&unnamed), juce::Rectangle<int> (20, 10).withPosition (halved (unnamedAt)));
    // JUCE applies the transform after the frame's position, so the host corner moves from (30,
    // 40) to (15, 20). A panel 41 px into the page would sit at 71, truncate to 35, and come out
    // at 20 once 15 is taken off.
    EXPECT_EQ (tutorial.getComponentBounds ("MicSetupUI"),
               panel.withPosition (halved (panel.getPosition() + juce::Point<int> (30, 40)) - halved ({ 30, 40 })));
}

TEST_F (TutorialTest, TutorialCoversItsHostWhereverTheHostSits)
{
    juce::Component window;
    page.removeFromDesktop();
    window.setBounds (0, 0, 1400, 900);
    window.addAndMakeVisible (page);
    page.setTopLeftPosition (60, 80);

    page.help ("MicGain");
    EXPECT_EQ (tutorial.getBounds(), page.getLocalBounds());
    EXPECT_EQ (tutorial.getOverlay().getBounds(), page.getLocalBounds());
    EXPECT_EQ (tutorial.getCurrentScene()->getBounds(), page.getLocalBounds());

    // The hole lies exactly over the panel: its inside shows the page, just outside is veiled.
    const auto image = olvex::test::renderComponent (page, MicPageStandIn::width, MicPageStandIn::height);
    const auto panel = page.getLocalArea (&page.micSetup, page.micSetup.getLocalBounds());
    page.tutorial->setVisible (false);
    const auto bare = olvex::test::renderComponent (page, MicPageStandIn::width, MicPageStandIn::height);
    // getBottomRight() is one past the last pixel: for a panel spanning 10 to 14 it is 15.
    // Subtracting 1 gives the last pixel inside, and the unshifted corner serves below as the
    // first one outside.
    for (auto p : { panel.getTopLeft(), panel.getBottomRight() - juce::Point<int> (1, 1) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y));
    for (auto p : { panel.getTopLeft() - juce::Point<int> (1, 1), panel.getBottomRight() })
        EXPECT_NE (image.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y));
}

TEST_F (TutorialTest, VeilDarkensEverythingButTheFocusHolesAndOverlapsTwice)
{
    page.help ("Equalizer::4"); // the EQ page and the three effect panels inside it
    const auto image = olvex::test::renderComponent (page, MicPageStandIn::width, MicPageStandIn::height);
    page.tutorial->setVisible (false);
    const auto bare = olvex::test::renderComponent (page, MicPageStandIn::width, MicPageStandIn::height);

    const auto veiled = [&] (juce::Point<int> p) {
        // 0xcc is 204 of 255, or 80% black, so a channel of 200 drops to 40. sameColour() allows 2
        // per channel for rounding in the blend.
        return olvex::test::sameColour (image.getPixelAt (p.x, p.y),
                                        bare.getPixelAt (p.x, p.y).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0xcc)));
    };
    const auto plot = centreIn (page, page.eq.plot);
    EXPECT_EQ (image.getPixelAt (plot.x, plot.y), bare.getPixelAt (plot.x, plot.y)) << "inside one hole: clear";
    // The de-esser panel lies inside the EQ page, so two holes cover it and cancel out, as in an
    // even-odd fill.
    EXPECT_TRUE (veiled (centreIn (page, page.eq.deesser))) << "inside two holes: dark again";
    EXPECT_TRUE (veiled (centreIn (page, page.output))) << "outside every hole";

    EXPECT_EQ (tutorial.getOverlay().getComponentsInFocus(),
               (juce::Array<juce::Component*> { &page.eq, &page.eq.deesser, &page.eq.bass, &page.eq.exciter }));
}

TEST_F (TutorialTest, ClickFilterPassesOnlyActiveControlsAndTellsTheScene)
{
    page.help ("Expander"); // active: the expander panel; outlined until the first click on it
    auto& scene = sceneOf (tutorial);
    // A child of the active panel, not the panel itself, so the filter must let descendants
    // through too.
    const auto inPanel = centreIn (page, page.expander.thresholdSlider);
    const auto elsewhere = centreIn (page, page.output);

    // Hover: passes through, the outline stays.
    EXPECT_EQ (page.getComponentAt (inPanel), &page.expander.thresholdSlider);
    EXPECT_TRUE (scene.isHighlightVisible());
    EXPECT_TRUE (swallowed (elsewhere)) << "outside the active panel the page gets nothing";

    {
        LeftButtonHeld held;
        EXPECT_EQ (page.getComponentAt (inPanel), &page.expander.thresholdSlider);
        EXPECT_FALSE (scene.isHighlightVisible()) << "a press on an active control takes the outline away";
        EXPECT_EQ (page.getComponentAt (inPanel), &page.expander.thresholdSlider) << "repeated hit tests are harmless";
    }
    EXPECT_EQ (tutorial.getCurrentSceneIndex(), 12) << "a click never changes scene";
}

TEST_F (TutorialTest, WithNoActiveControlsEveryClickIsSwallowedButTheButtonsWork)
{
    page.help ("Equalizer");
    ASSERT_TRUE (tutorial.getActiveComponents().isEmpty());
    auto& scene = *tutorial.getCurrentScene();

    for (auto* c : std::initializer_list<juce::Component*> { &page.eq.plot, &page.eq.presets, &page.transport, &page.micSetup })
        EXPECT_TRUE (swallowed (centreIn (page, *c))) << c->getComponentID();

    auto& next = scene.getNextButton();
    ASSERT_TRUE (next.isVisible());
    EXPECT_EQ (page.getComponentAt (centreIn (page, next)), &next);
    next.onClick();
    EXPECT_EQ (tutorial.getCurrentSceneIndex(), 5);
}

TEST_F (TutorialTest, ExitStaysClickableOverAnActiveControl)
{
    page.help ("MicGain");
    auto& exit = tutorial.getCurrentScene()->getExitButton();
    // Stretch the active slider under the scene's button row.
    page.micSetup.area = page.micSetup.getLocalArea (&exit, exit.getLocalBounds()).expanded (30);
    // `area` is a plain field, so assigning it moves nothing until the layout is run by hand.
    page.micSetup.resized();
    const auto onExit = centreIn (page, exit);
    // Proves that the slider really is under the button; otherwise the exit check would pass
    // without any contest.
    ASSERT_TRUE (tutorial.getComponentBounds (&page.micSetup.control).contains (onExit));

    EXPECT_EQ (page.getComponentAt (onExit), &exit);
    exit.onClick();
    EXPECT_FALSE (tutorial.isVisible());
}

TEST_F (TutorialTest, SceneSwitchingMovesWithinRangeAndEndsCleanly)
{
    EXPECT_FALSE (tutorial.isVisible());
    EXPECT_EQ (tutorial.getNumScenes(), 15);
    EXPECT_EQ (tutorial.getCurrentSceneIndex(), -1);

    page.help ("MicGain");
    EXPECT_TRUE (tutorial.isVisible());
    EXPECT_EQ (page.tabs.getCurrentTabIndex(), 0);

    // Previous on the first scene resolves to it and does not enter it again (which would
    // select its tab once more).
    page.tabs.setCurrentTabIndex (2);
    tutorial.setScene (TutorialManager::SceneOption::previous);
    EXPECT_EQ (tutorial.getCurrentSceneIndex(), 0);
    // The tab moved by hand to 2 is the marker: entering the scene again would have set it back to
    // 0.
    EXPECT_EQ (page.tabs.getCurrentTabIndex(), 2);

    tutorial.setScene ("no such scene");
    EXPECT_EQ (tutorial.getCurrentSceneIndex(), 0);

    // A help button while another scene shows switches straight to its scene.
    page.help ("Equalizer::1");
    auto* scene = tutorial.getScene (5);
    EXPECT_EQ (tutorial.getCurrentScene(), scene);
    EXPECT_EQ (tutorial.getScene (0)->getParentComponent(), nullptr) << "the scene left is no longer a child";
    // The vanished outline serves as a marker in the same way: entering the scene afresh would
    // show it, so its absence after setScene() proves that nothing was entered again.
    scene->mouseClicked (&page.eq.presets);
    EXPECT_FALSE (sceneOf (tutorial).isHighlightVisible());
    tutorial.setScene ("Equalizer::1");
    EXPECT_FALSE (sceneOf (tutorial).isHighlightVisible()) << "the current scene's own name does nothing";

    // Next on the last scene does not enter it again (which would refill the active list).
    StandIn levels;
    page.addAndMakeVisible (levels);
    levels.setBounds (41, 500, 600, 200);
    // Gives the last scene something to activate, so its active list starts filled and emptying it
    // by hand leaves a trace to check.
    Tutorial::addComponent ("HeadsetHpTab", &levels);
    tutorial.setScene ("HeadsetHeadphones");
    ASSERT_EQ (tutorial.getActiveComponents(), juce::Array<juce::Component*> { &levels });
    tutorial.setActiveComponents ({});
    tutorial.setScene (TutorialManager::SceneOption::next);
    EXPECT_EQ (tutorial.getCurrentSceneIndex(), 14);
    EXPECT_TRUE (tutorial.getActiveComponents().isEmpty());

    tutorial.setScene (TutorialManager::SceneOption::exit);
    EXPECT_FALSE (tutorial.isVisible());
    EXPECT_EQ (tutorial.getCurrentSceneIndex(), -1);
    EXPECT_FALSE (tutorial.isStartedFromHelp());
    EXPECT_EQ (tutorial.getScene (14)->getParentComponent(), nullptr);

    // Exit with nothing current only hides.
    tutorial.setVisible (true);
    tutorial.setScene (TutorialManager::SceneOption::exit);
    EXPECT_FALSE (tutorial.isVisible());
}

TEST_F (TutorialTest, NothingDestroyedIsTouchedWhileAScenePointsAtIt)
{
    auto doomed = std::make_unique<StandIn> ("DeesserPanel");
    page.eq.addAndMakeVisible (*doomed);
    doomed->setBounds (page.eq.deesser.getBounds());
    page.eq.deesser.setVisible (false); // the stand-in is now the showing "DeesserPanel"
    Tutorial::addComponent ("DeesserPanel", doomed.get());

    page.help ("De-Esser");
    ASSERT_EQ (tutorial.getActiveComponents(), juce::Array<juce::Component*> { doomed.get() });
    const auto where = centreIn (page, *doomed);
    doomed.reset();

    // With the button down, the hit test takes the press path, where the scene would be told about
    // an active control under the point.
    LeftButtonHeld held;
    EXPECT_TRUE (tutorial.getActiveComponents().isEmpty());
    EXPECT_TRUE (tutorial.getOverlay().getComponentsInFocus().isEmpty());
    // With the active list empty nothing may pass, so the tutorial claims the point itself.
    EXPECT_TRUE (tutorial.hitTest (where.x, where.y));
    page.resized();
    tutorial.repaint();
    // The page's own panel is still hidden, yet it is now the one left under this name, so the
    // lookup falls back to it.
    EXPECT_EQ (tutorial.getComponent ("DeesserPanel"), &page.eq.deesser);
}
