// The fifteen tutorial scenes: what each shows, selects, lets through and outlines, their texts,
// and a screenshot of every one (build/snapshots/tutorial_*.png).

#include "TutorialTestPage.h"
#include "UiTestHelpers.h"

#include "common/SettingsFile.h"
#include "support/ComponentImages.h"
#include "ui/TutorialOverlay.h"
#include "ui/TutorialScenes.h"

#include <AppEnvironment/EnvironmentTesting.h>

#include <array>

using olvex::TutorialTextScene;
using olvex::test::MicPageStandIn;
using olvex::test::StandIn;

namespace
{

const juce::Colour amber (0xffffca14);

/** The rectangles a highlight path was built from, one per sub-path. */
std::vector<juce::Rectangle<int>> rectanglesOf (const juce::Path& path)
{
    // Gains one entry per closed sub-path: corners collects the points, and the closePath element
    // turns them into their bounding box. A sub-path left open would add nothing.
    std::vector<juce::Rectangle<int>> found;
    juce::Array<juce::Point<float>> corners;
    for (juce::Path::Iterator it (path); it.next();)
    {
        // The start point is a corner too, so after the reset the same element goes on to the last
        // branch, which stores it. Without the reset a second rectangle would be merged with the
        // first.
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            corners.clearQuick();
        if (it.elementType == juce::Path::Iterator::closePath)
            found.push_back (juce::Rectangle<float>::findAreaContainingPoints (corners.begin(), corners.size()).toNearestInt());
        else
            corners.add ({ it.x1, it.y1 });
    }
    return found;
}

// Gives a control's bounds in page coordinates, however deep it is nested. The preset list, for
// example, sits at (10, 40) in a panel at (41, 341) of an EQ page at (0, 0), which gives (51, 381,
// 130, 26). The control must be inside the page at that moment; a tab's panel is so only while its
// tab is selected.
juce::Rectangle<int> areaIn (juce::Component& page, juce::Component& c)
{
    return page.getLocalArea (&c, c.getLocalBounds());
}

// GoogleTest builds the fixture anew for each test, so the selected tab, the visible control
// points and the recorded calls start from the same state every time.
class TutorialSceneTest : public ::testing::Test
{
protected:
    TutorialSceneTest() { page.showOnDesktop(); }

    TutorialTextScene& start (const juce::String& name, bool fromHelp = true)
    {
        // The help flag is set before the scene is entered, because the navigation buttons offered
        // depend on it. The result of the cast is used unchecked, so name must lead to a
        // TutorialTextScene.
        page.tutorial->setStartedFromHelp (fromHelp);
        page.tutorial->setScene (name);
        return *dynamic_cast<TutorialTextScene*> (page.tutorial->getCurrentScene());
    }

    juce::Array<juce::Component*> lookUp (const juce::StringArray& names)
    {
        // Names without a registered component are skipped, so the expected lists can be written
        // out in full. The order of the rest is kept, and it matters: the arrays are compared
        // element by element.
        juce::Array<juce::Component*> found;
        for (const auto& n : names)
            if (auto* c = page.tutorial->getComponent (n))
                found.add (c);
        return found;
    }

    // Declared before page, so it exists while the page is built and outlives it.
    olvex::test::SharedLookAndFeel lnf;
    // Has the transport panel, yet eq.headset starts as true, so the EQ hooks answer like a
    // headset page until a test sets that flag to false.
    MicPageStandIn page { true };
};

} // namespace

TEST_F (TutorialSceneTest, NavigationFollowsEachScenesPlaceInItsTopic)
{
    struct Row
    {
        const char* scene;
        // Whether the scene has a neighbour inside its own topic: a first step offers only Next, a
        // last step only Previous, and a topic of one scene neither.
        bool prev, next;
    };
    // Started from a help button, as every scene is in use.
    const Row rows[] = {
        { "MicGain", false, false },        { "NoiseSuppression", false, true }, { "NoiseSuppression::1", true, true },
        { "NoiseSuppression::2", true, false }, { "Equalizer", false, true },    { "Equalizer::1", true, true },
        { "Equalizer::2", true, true },     { "Equalizer::3", true, true },      { "Equalizer::4", true, false },
        { "De-Esser", false, false },       { "BassEnhance", false, false },     { "Exciter", false, false },
        { "Expander", false, false },       { "Compressor", false, false },      { "HeadsetHeadphones", false, false },
    };
    for (const auto& row : rows)
    {
        auto& scene = start (row.scene);
        EXPECT_EQ (scene.getPrevButton().isVisible(), row.prev) << row.scene;
        EXPECT_EQ (scene.getNextButton().isVisible(), row.next) << row.scene;
        EXPECT_TRUE (scene.getExitButton().isVisible()) << row.scene;
        EXPECT_EQ (scene.getHelpLink() != nullptr, juce::String (row.scene) != "HeadsetHeadphones") << row.scene;
    }

    // Entered otherwise, a one-scene topic offers both; the headphones scene never does.
    auto& compressor = start ("Compressor", false);
    EXPECT_TRUE (compressor.getPrevButton().isVisible() && compressor.getNextButton().isVisible());
    auto& headphones = start ("HeadsetHeadphones", false);
    EXPECT_FALSE (headphones.getPrevButton().isVisible() || headphones.getNextButton().isVisible());
}

TEST_F (TutorialSceneTest, EachSceneSelectsItsTabAndSetsItsFocusAndActiveLists)
{
    const juce::StringArray eqPageSet { "EQUI", "DeesserPanel", "BassEnhancePanel", "ExciterPanel", "TransportPanel" };
    // The page registers no advanced button and neither of the two band buttons under these names.
    // For Equalizer::4 lookUp() therefore reduces the expected list to the plot, the preset list
    // and the band panel.
    const juce::StringArray eqControls { "EQUI::advancedButton", "EQUI::eqPlot",        "EQUI::presetsComboBox",
                                         "EQUI::eqControlPanel", "EQUI::addBandButton", "EQUI::removeBandButton" };
    struct Row
    {
        const char* scene;
        int tab; // selected afterwards, starting from tab 3 (or 0 for the compressor)
        juce::StringArray focus, active;
    };
    // The second and third noise steps expect tab 3, where the loop put the tabs: only the first
    // step of that topic selects tab 1.
    const Row rows[] = {
        { "MicGain", 0, { "MicSetupUI" }, { "MicSetupUI::micGainSlider" } },
        { "NoiseSuppression", 1, { "NoiseSuppressionUI" }, { "NoiseSuppressionUI" } },
        { "NoiseSuppression::1", 3, { "NoiseSuppressionUI" }, { "NoiseSuppressionUI" } },
        { "NoiseSuppression::2", 3, { "NoiseSuppressionUI" }, { "NoiseSuppressionUI" } },
        { "Equalizer", 3, eqPageSet, {} },
        { "Equalizer::1", 3, eqPageSet, { "EQUI::presetsComboBox", "TransportPanel" } },
        { "Equalizer::2", 3, eqPageSet, { "EQUI::presetsComboBox", "TransportPanel", "EQUI::advancedButton", "EQUI::eqPlot" } },
        { "Equalizer::3", 3, eqPageSet,
          { "EQUI::presetsComboBox", "TransportPanel", "EQUI::advancedButton", "EQUI::eqPlot", "EQUI::addBandButton",
            "EQUI::removeBandButton" } },
        { "Equalizer::4", 3, { "EQUI", "DeesserPanel", "BassEnhancePanel", "ExciterPanel" }, eqControls },
        { "De-Esser", 3, { "DeesserPanel" }, { "DeesserPanel" } },
        { "BassEnhance", 3, { "BassEnhancePanel" }, { "BassEnhancePanel" } },
        { "Exciter", 3, { "ExciterPanel" }, { "ExciterPanel" } },
        { "Expander", 2, { "ExpanderUI" }, { "ExpanderUI" } },
        { "Compressor", 3, { "CompressorUI" }, { "CompressorUI" } },
        // Tab 4 does not exist on these pages: the tabs stay as they are.
        { "HeadsetHeadphones", 3, { "HeadsetHpTab" }, { "HeadsetHpTab" } },
    };
    page.eq.headset = false; // a page with record and play-back, so the transport panel takes part
    for (const auto& row : rows)
    {
        // The starting tab differs from the one a scene selects, so that a switch can be seen. The
        // compressor's own tab is 3, hence its start from 0.
        page.tabs.setCurrentTabIndex (juce::String (row.scene) == "Compressor" ? 0 : 3);
        start (row.scene);
        EXPECT_EQ (page.tabs.getCurrentTabIndex(), row.tab) << row.scene;
        EXPECT_EQ (page.tutorial->getOverlay().getComponentsInFocus(), lookUp (row.focus)) << row.scene;
        EXPECT_EQ (page.tutorial->getActiveComponents(), lookUp (row.active)) << row.scene;
    }
}

TEST_F (TutorialSceneTest, TextSitsAbovePanelBelowEffectPanelsOrBelowTheEqPageWithTheButtonsUnderIt)
{
    const auto width = (float) MicPageStandIn::width;

    auto& micGain = start ("MicGain");
    const auto panel = areaIn (page, page.micSetup);
    // With the panel at y = 477 the text is 297 high and ends at 397. The 80 pixels left above the
    // panel hold a gap of 20, the 40-pixel buttons and another gap of 20.
    EXPECT_EQ (micGain.getTextArea(), juce::Rectangle<float> (100.0f, 100.0f, width - 200.0f, (float) panel.getY() - 180.0f));

    const auto deesser = areaIn (page, page.eq.deesser), exciter = areaIn (page, page.eq.exciter);
    auto& bass = start ("BassEnhance");
    EXPECT_EQ (bass.getTextArea().getPosition(), juce::Point<float> ((float) deesser.getX() + 20, (float) deesser.getBottom() + 20));
    // The text spans all three effect panels, not just the one explained: from the de-esser's left
    // edge at 567 to the exciter's right edge at 1047, less 20 pixels on each side, it is 440
    // wide.
    EXPECT_EQ (bass.getTextArea().getWidth(), (float) (exciter.getRight() - deesser.getX() - 40));
    EXPECT_GT (bass.getTextArea().getHeight(), 60.0f) << "as high as the wrapped text";

    auto& eq = start ("Equalizer::3");
    const auto eqPage = areaIn (page, page.eq);
    const auto area = eq.getTextArea();
    EXPECT_EQ (area.getPosition(), juce::Point<float> ((float) eqPage.getX() + 20, (float) eqPage.getBottom() + 20));
    // The right margin mirrors the left one instead of following the EQ page's own width: 1207 - 2
    // * 20 = 1167.
    EXPECT_EQ (area.getWidth(), width - 2.0f * (float) (eqPage.getX() + 20));

    // Four 40-pixel buttons with gaps of 20 take 220 pixels, so the row starts 110 left of the
    // centre. The centre is 20 + 583.5 = 603.5, cut to 603 by the cast, which puts Previous at x =
    // 493.
    const auto c = (int) (area.getX() + area.getWidth() / 2), top = (int) area.getBottom() + 20;
    EXPECT_EQ (eq.getPrevButton().getBounds(), juce::Rectangle<int> (c - 110, top, 40, 40));
    EXPECT_EQ (eq.getNextButton().getBounds(), juce::Rectangle<int> (c - 50, top, 40, 40));
    EXPECT_EQ (eq.getExitButton().getBounds(), juce::Rectangle<int> (c + 10, top, 40, 40));
    EXPECT_EQ (eq.getHelpLink()->getBounds(), juce::Rectangle<int> (c + 70, top, 40, 40));
}

TEST_F (TutorialSceneTest, EqualizerStepOneDependsOnThePagesRecordAndPlayback)
{
    // Headset: only the preset list, outlined with its left edge kept in the scene.
    auto* scene = &start ("Equalizer::1");
    EXPECT_FALSE (scene->getText().getText().contains ("Record and Playback"));
    EXPECT_EQ (page.tutorial->getActiveComponents(), juce::Array<juce::Component*> { &page.eq.presets });
    // The list's area grows by 20 on each side to (31, 361, 170, 66).
    EXPECT_EQ (scene->getHighlight().getBounds().toNearestInt(), areaIn (page, page.eq.presets).expanded (20));

    // Without the page's hooks it counts as a page with record and play-back: the transport
    // panel is clickable and outlined, clipped to the scene.
    page.eq.headset = false;
    // Going to another scene first makes the next start() a new entry, so that the changed flag is
    // taken into account.
    page.tutorial->setScene ("MicGain");
    scene = &start ("Equalizer::1");
    EXPECT_TRUE (scene->getText().getText().contains ("Record and Playback, highlighted below"));
    EXPECT_EQ (page.tutorial->getActiveComponents(), (juce::Array<juce::Component*> { &page.eq.presets, &page.transport }));
    const auto transport = areaIn (page, page.transport).expanded (20);
    // The transport panel at (1057, 743, 150, 30) would grow to a right edge of 1227 and a bottom
    // of 793, beyond the page, and is cut back to 1207 and 773. Joined with the preset list's
    // outline this gives (31, 361, 1176, 412).
    EXPECT_EQ (scene->getHighlight().getBounds().toNearestInt(),
               areaIn (page, page.eq.presets).expanded (20).getUnion (transport.withRight (MicPageStandIn::width)
                                                                                 .withBottom (MicPageStandIn::height)));

    // Entering again replaces the text rather than adding to it.
    const auto once = scene->getText().getText();
    page.tutorial->setScene ("MicGain");
    start ("Equalizer::1");
    EXPECT_EQ (scene->getText().getText(), once);
    // Text appended a second time would bring further font runs, so the count catches a repeat as
    // well.
    EXPECT_EQ (scene->getText().getNumAttributes(), 3);
}

TEST_F (TutorialSceneTest, SimpleAndAdvancedStepsSwitchThePageAndOutlineItsControlPoints)
{
    const auto visiblePoints = [&] {
        // Worked out afresh at each call, so it follows points shown or hidden between the steps.
        // With the three simple-mode points it gives (165, 165, 736, 56).
        juce::Rectangle<int> all;
        for (auto* p : page.eq.points)
            if (p->isVisible())
                all = all.isEmpty() ? areaIn (page, *p).expanded (20) : all.getUnion (areaIn (page, *p).expanded (20));
        return all;
    };

    auto& simple = start ("Equalizer::2");
    EXPECT_EQ (page.eq.advancedCalls, std::vector<bool> { false });
    for (auto* p : page.eq.points)
        EXPECT_EQ (p->getComponentID(), p->isVisible() ? "controlPoint" : "") << "only shown points are tagged";
    // No page registers an advanced button, so nothing is outlined at the page's corner for it.
    EXPECT_EQ (simple.getHighlight().getBounds().toNearestInt(), visiblePoints());
    EXPECT_TRUE (simple.getText().getText().contains ("Speak into the mic to hear the difference!"));

    page.eq.points[5]->setVisible (true);
    auto& advanced = start ("Equalizer::3");
    EXPECT_EQ (page.eq.advancedCalls, (std::vector<bool> { false, true }));
    EXPECT_EQ (page.eq.points[5]->getComponentID(), "controlPoint");
    EXPECT_EQ (advanced.getHighlight().getBounds().toNearestInt(), visiblePoints());

    // With the band buttons registered they share one outline.
    Tutorial::addComponent ("EQUI::addBandButton", &page.eq.addBand);
    Tutorial::addComponent ("EQUI::removeBandButton", &page.eq.removeBand);
    // Builds the outline again with the two new names, without a second entry into the scene. The
    // buttons at (441, 351, 80, 24) and (526, 351, 24, 24) together give (421, 331, 149, 64).
    advanced.resized();
    const auto buttons = areaIn (page, page.eq.addBand).getUnion (areaIn (page, page.eq.removeBand)).expanded (20);
    EXPECT_EQ (advanced.getHighlight().getBounds().toNearestInt(), visiblePoints().getUnion (buttons));
}

TEST_F (TutorialSceneTest, FirstClickOnAnActiveControlTakesTheOutlineAwayExceptInTheLastEqStep)
{
    for (auto* name : { "Equalizer::1", "Equalizer::2", "Equalizer::3", "Expander" })
    {
        auto& scene = start (name);
        EXPECT_TRUE (scene.isHighlightVisible()) << name;
        // The handler is called directly with the control, so no mouse event is needed. In the EQ
        // steps the first active control is the preset list, in the expander scene it is the whole
        // panel.
        scene.mouseClicked (page.tutorial->getActiveComponents().getFirst());
        EXPECT_FALSE (scene.isHighlightVisible()) << name;
        page.tutorial->setScene ("MicGain");
        EXPECT_TRUE (start (name).isHighlightVisible()) << name << ": shown again at each entry";
    }

    auto& last = start ("Equalizer::4");
    // The band panel at (191, 341, 370, 96) grows to (171, 321, 410, 136).
    EXPECT_EQ (last.getHighlight().getBounds().toNearestInt(), areaIn (page, page.eq.bandEditor).expanded (20));
    last.mouseClicked (&page.eq.bandEditor);
    EXPECT_TRUE (last.isHighlightVisible());
}

TEST_F (TutorialSceneTest, ExpanderOutlinesTheThresholdSliderAndLine)
{
    auto& scene = start ("Expander");
    // Both areas must be read after start(): entering the scene selects the expander tab, which
    // puts the panel into the page, and the threshold marker gets its bounds only when the
    // tutorial asks for it.
    const auto slider = areaIn (page, page.expander.thresholdSlider).expanded (20);
    const auto line = areaIn (page, page.expander.thresholdLine).expanded (20);
    EXPECT_FALSE (line.isEmpty());
    // The slider's (31, 497, 260, 64) and the marker's (777, 547, 68, 58) join to (31, 497, 814,
    // 108). The left edge is held at zero or more; at 31 that changes nothing here.
    EXPECT_EQ (scene.getHighlight().getBounds().toNearestInt(), slider.withLeft (juce::jmax (0, slider.getX())).getUnion (line));
}

TEST_F (TutorialSceneTest, HeadphonesSceneWithoutItsPanelKeepsTextAndExitInView)
{
    // No page registers "HeadsetHpTab": the scene has no anchor, no hole and no active control.
    MicPageStandIn headset (false);
    // Both pages register the same names. Off the desktop, this page's controls no longer count as
    // showing, which leaves only those of the headset page.
    page.removeFromDesktop();
    headset.showOnDesktop();
    headset.help ("HeadsetHeadphones");
    auto& scene = *dynamic_cast<TutorialTextScene*> (headset.tutorial->getCurrentScene());

    EXPECT_EQ (headset.tabs.getCurrentTabIndex(), 0) << "the tabs are left as they were";
    EXPECT_TRUE (headset.tutorial->getActiveComponents().isEmpty());
    EXPECT_GE (scene.getTextArea().getY(), 0.0f);
    EXPECT_GT (scene.getTextArea().getHeight(), 0.0f);

    auto& exit = scene.getExitButton();
    EXPECT_TRUE (headset.getLocalBounds().contains (areaIn (headset, exit)));
    // Being inside the page is not enough for a click: the button must also be the topmost
    // component at its centre, not covered by the text or a panel.
    EXPECT_EQ (headset.getComponentAt (areaIn (headset, exit).getCentre()), &exit);
    exit.onClick();
    EXPECT_FALSE (headset.tutorial->isVisible());

    // With a level-controls panel registered the scene sits above it, its Exit centred below the text.
    StandIn levels ("HeadsetHpTab");
    headset.addAndMakeVisible (levels);
    // The same rectangle a tab's content has below the 30-pixel tab bar, so the text area comes
    // out as it does for the scenes above a tab panel.
    levels.setBounds (41, 477, 1016, 296);
    Tutorial::addComponent ("HeadsetHpTab", &levels);
    headset.help ("HeadsetHeadphones");
    // scene and exit were fetched before the tutorial was closed. Reading them here relies on the
    // tutorial keeping its scene objects and entering the same one again.
    const auto area = scene.getTextArea();
    EXPECT_EQ (area, juce::Rectangle<float> (100.0f, 100.0f, MicPageStandIn::width - 200.0f, 477.0f - 180.0f));
    // The centre 603.5 is cut to 603, so the lone button starts at x = 583, and 20 below the
    // text's end at 397 it starts at y = 417.
    EXPECT_EQ (exit.getBounds(), juce::Rectangle<int> ((int) area.getCentreX() - 20, (int) area.getBottom() + 20, 40, 40));
}

TEST_F (TutorialSceneTest, TextsAreTheirPartsInTheirFontsAndColour)
{
    // The first and last words of every text; scene 12 starts without a title.
    struct Row
    {
        const char* scene;
        const char* begins;
        const char* ends;
    };
    const Row rows[] = {
        { "MicGain", "SETTING UP YOUR MICROPHONE GAIN\n\nSetting up", "don't be shy!" },
        { "NoiseSuppression", "SETTING UP NOISE SUPPRESSION (1/3)\n\nOLVEX Noise", "crisp and clear." },
        { "NoiseSuppression::1", "SETTING UP NOISE SUPPRESSION (2/3)\n\nIncrease / decrease", "AMOUNT between 60 to 83." },
        { "NoiseSuppression::2", "SETTING UP NOISE SUPPRESSION (3/3)\n\nBy default, ADAPTIVE", "in the first place." },
        { "Equalizer", "SETTING UP THE EQUALIZER(1/5)\n\nSetting up your EQ", "get started!\n" },
        { "Equalizer::1", "SETTING UP THE EQUALIZER(2/5)\n\nThe EQ can operate", "perfect / your own." },
        { "Equalizer::2", "SETTING UP THE EQUALIZER(3/5)\n\nIn simple mode", "reset it to zero." },
        { "Equalizer::3", "SETTING UP THE EQUALIZER(4/5)\n\nIn advanced mode", "also known as the Q." },
        { "Equalizer::4", "SETTING UP THE EQUALIZER(5/5)\n\nYou can make", "by a small amount." },
        { "De-Esser", "SETTING UP THE DE-ESSER\n\nIf you notice", "so less is more!" },
        { "BassEnhance", "SETTING UP BASS ENHANCE\n\nThe OLVEX BASS ENHANCE is", "less is more!" },
        { "Exciter", "SETTING UP THE EXCITER\n\nThe OLVEX EXCITER is", "less is more!" },
        { "Expander", "An expander is a natural approach", "but is still audible." },
        { "Compressor", "SETTING UP THE COMPRESSOR\n\nA COMPRESSOR is", "average ATTENUATION meter value." },
        { "HeadsetHeadphones", "HEADPHONES\n\nMIC MONITOR controls", "lock both sliders together." },
    };
    for (const auto& row : rows)
    {
        const auto& text = start (row.scene).getText();
        const auto s = text.getText();
        EXPECT_TRUE (s.startsWith (row.begins)) << row.scene << ": " << s.substring (0, 60);
        EXPECT_TRUE (s.endsWith (row.ends)) << row.scene;
        // Each run is checked, not only the first, because title, counter and key words have runs
        // of their own and one could differ in colour.
        for (int i = 0; i < text.getNumAttributes(); ++i)
            EXPECT_EQ (text.getAttribute (i).colour, juce::Colour (0xffeeeef3)) << row.scene;
        // Above a panel the area has a fixed height that the text may not fill, so it is set at
        // the bottom, close to the buttons. Under the effect panels the area is as high as the
        // wrapped text.
        const auto aboveItsPanel = juce::StringArray { "MicGain", "NoiseSuppression", "NoiseSuppression::1",
                                                       "NoiseSuppression::2", "Expander", "Compressor",
                                                       "HeadsetHeadphones" }
                                       .contains (row.scene);
        EXPECT_EQ (text.getJustification(), aboveItsPanel ? juce::Justification::bottomLeft : juce::Justification::left)
            << row.scene;
    }
    // The texts' own spacing and spelling stay as they are.
    EXPECT_TRUE (start ("NoiseSuppression::1").getText().getText().contains ("AMOUNT , the lower your noise floor"));
    EXPECT_TRUE (start ("Equalizer::3").getText().getText().contains ("selected EQ band.The mouse scroll wheel"));
    EXPECT_TRUE (start ("De-Esser").getText().getText().contains ("words with \"S,\" \"Th,\" or \"Sh\" words"));
    EXPECT_TRUE (start ("Compressor").getText().getText().contains ("closer in level to the quiter parts."));
    EXPECT_TRUE (start ("Expander").getText().getText().contains ("either open of fully closed"));

    // Title, step counter, body and key words in their fonts (the default typeface).
    const auto fontOf = [] (const juce::AttributedString& text, const juce::String& part) {
        // Only the character at which the part begins decides. A part that is not found gives -1,
        // which no range contains, and the default font returned then has a height of 14, matching
        // none of the expected heights.
        const auto at = text.getText().indexOf (part);
        for (int i = 0; i < text.getNumAttributes(); ++i)
            if (text.getAttribute (i).range.contains (at))
                return text.getAttribute (i).font;
        return juce::Font();
    };
    struct FontCase
    {
        const char* scene;
        const char* part;
        float height;
        bool bold;
    };
    // The search is case-sensitive, which keeps the first two rows apart: the title is in
    // capitals, the sentence repeating its words is not.
    const FontCase fonts[] = {
        { "MicGain", "SETTING UP YOUR MICROPHONE GAIN", 25.0f, false },
        { "MicGain", "Setting up your microphone gain", 18.0f, false },
        { "MicGain", "MIC GAIN slider", 18.0f, true },
        { "MicGain", "12dB range", 18.0f, true },
        { "MicGain", " range.", 18.0f, false },
        { "Equalizer", "(1/5)", 15.0f, false },
        { "Expander", "An expander", 18.0f, false },
        { "HeadsetHeadphones", "MIC MONITOR", 18.0f, true },
    };
    for (const auto& f : fonts)
    {
        const auto font = fontOf (start (f.scene).getText(), f.part);
        EXPECT_FLOAT_EQ (font.getHeight(), f.height) << f.scene << ": " << f.part;
        EXPECT_EQ (font.isBold(), f.bold) << f.scene << ": " << f.part;
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << f.scene << ": " << f.part;
    }
    const auto& micGain = start ("MicGain").getText();
    // The title's run takes in both line breaks after it: 31 letters and spaces plus 2 make the
    // range 0 to 33.
    EXPECT_EQ (micGain.getAttribute (0).range, juce::Range<int> (0, juce::String ("SETTING UP YOUR MICROPHONE GAIN\n\n").length()));
}

TEST_F (TutorialSceneTest, HelpLinksOpenOnePagePerTopic)
{
    std::map<juce::String, juce::String> addressOf;
    // Scenes 0 to 13 have a help link. The last one, the headphones scene, returns null and would
    // break the next line but one.
    for (int i = 0; i < 14; ++i)
    {
        auto* scene = dynamic_cast<TutorialTextScene*> (page.tutorial->getScene (i));
        addressOf[scene->getName()] = scene->getHelpLink()->url.toString (true);
    }
    for (auto* name : { "NoiseSuppression::1", "NoiseSuppression::2" })
        EXPECT_EQ (addressOf[name], addressOf["NoiseSuppression"]);
    for (auto* name : { "Equalizer::1", "Equalizer::2", "Equalizer::3", "Equalizer::4" })
        EXPECT_EQ (addressOf[name], addressOf["Equalizer"]);
    // A set drops duplicates, so eight entries at the end mean that no two topics share an
    // address.
    std::set<juce::String> topics;
    for (auto* name : { "MicGain", "NoiseSuppression", "Equalizer", "De-Esser", "BassEnhance", "Exciter", "Expander", "Compressor" })
    {
        EXPECT_TRUE (addressOf[name].startsWith ("https://")) << name;
        topics.insert (addressOf[name]);
    }
    EXPECT_EQ (topics.size(), 8u);

    EXPECT_EQ (addressOf["Exciter"], "https://www.olvex.invalid/help/exciter") << "a placeholder until set";

    // The addresses are settings, read when a page builds its tutorial.
    SettingsFile::set ("helpPageExciter", "https://help.example.org/exciter");
    // Only a page built after the change can show the new address, hence a second page. Scene 11
    // is the exciter, counting from MicGain as 0.
    MicPageStandIn later (true);
    auto* exciter = dynamic_cast<TutorialTextScene*> (later.tutorial->getScene (11));
    EXPECT_EQ (exciter->getHelpLink()->url.toString (true), "https://help.example.org/exciter");

    auto& scene = start ("Exciter");
    olvex::appenv::FakeURLOpener browser;
    // The link reacts to the press itself, and (20, 20) is the centre of its 40 by 40 area. The
    // fake opener has to exist before the press to record the address.
    scene.getHelpLink()->mouseDown (olvex::test::mouseAt (*scene.getHelpLink(), { 20, 20 }));
    // page was built before the setting was changed, so its link still carries the address
    // collected at the start.
    EXPECT_EQ (browser.opened(), std::vector<std::string> { addressOf["Exciter"].toStdString() });
}

TEST_F (TutorialSceneTest, EveryScenesScreenshotShowsItsHolesAndOutlines)
{
    const auto render = [] (MicPageStandIn& p) {
        return olvex::test::renderComponent (p, MicPageStandIn::width, MicPageStandIn::height);
    };
    const auto countAmber = [] (const juce::Image& image, juce::Rectangle<int> outline) {
        // The two-pixel stroke runs along the outline's edges.
        return olvex::test::countPixels (image, amber, outline.expanded (2)) - olvex::test::countPixels (image, amber, outline.reduced (2));
    };

    page.eq.headset = false;
    page.tutorial->setVisible (false);
    // Leaves out the last scene: its only focus component is not registered on this page, so the
    // null check in the loop would end the test.
    for (int i = 0; i < page.tutorial->getNumScenes() - 1; ++i)
    {
        const auto name = page.tutorial->getScene (i)->getName();
        auto& scene = start (name);
        // The hole of the first focus component shows the page unveiled.
        page.tutorial->setVisible (false);
        // Taken after the scene is entered, because entering can change the tab. Both pictures
        // then show the page in the same state and differ only by the tutorial.
        const auto bare = render (page);
        page.tutorial->setVisible (true);
        const auto image = render (page);
        // Two digits keep the pictures in scene order, and the colons go because Windows does not
        // allow them in file names: scene 2 becomes tutorial_02_NoiseSuppression_1.
        olvex::test::saveSnapshot (image, "tutorial_" + juce::String (i).paddedLeft ('0', 2) + "_" + name.replace ("::", "_"));

        auto* first = page.tutorial->getOverlay().getComponentsInFocus().getFirst();
        ASSERT_NE (first, nullptr) << name;
        // Three pixels in from the corner, so that the sample lies inside the hole and not on its
        // edge.
        const auto hole = page.tutorial->getComponentBounds (first).getTopLeft() + juce::Point<int> (3, 3);
        EXPECT_EQ (image.getPixelAt (hole.x, hole.y), bare.getPixelAt (hole.x, hole.y)) << name;

        if (scene.isHighlightVisible())
        {
            const auto outlines = rectanglesOf (scene.getHighlight());
            EXPECT_FALSE (outlines.empty()) << name;
            // Outlines are checked one by one, so a missing one cannot be hidden by the amber of
            // another. More pixels than the outline is wide are required, about half of what the
            // top edge alone gives.
            for (const auto& outline : outlines)
                EXPECT_GT (countAmber (image, outline), outline.getWidth()) << name << ": outline drawn where the controls are";
        }
        else
        {
            EXPECT_EQ (olvex::test::countPixels (image, amber, {}, 4), 0) << name;
        }
        // A lower bound instead of an exact picture, since the shapes of the letters can differ
        // between machines.
        EXPECT_GT (olvex::test::countPixels (image, juce::Colour (0xffeeeef3), scene.getTextArea().toNearestInt(), 30), 200)
            << name << ": text drawn in its area";
    }

    // The headphones scene on the headset page, first as the pages register (no level-controls
    // panel), then with one.
    MicPageStandIn headset (false);
    headset.help ("HeadsetHeadphones");
    olvex::test::saveSnapshot (render (headset), "tutorial_14_HeadsetHeadphones_without_panel");
    StandIn levels ("HeadsetHpTab");
    headset.addAndMakeVisible (levels);
    levels.setBounds (41, 477, 1016, 296);
    Tutorial::addComponent ("HeadsetHpTab", &levels);
    // Leaves the headphones scene, so that the next help() enters it anew and takes the panel just
    // registered into account.
    headset.tutorial->setScene ("MicGain");
    headset.help ("HeadsetHeadphones");
    olvex::test::saveSnapshot (render (headset), "tutorial_14_HeadsetHeadphones");
}
