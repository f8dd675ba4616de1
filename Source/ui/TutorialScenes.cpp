/*
 * Runs the tutorial's steps from a table whose rows give a scene its tab, veil holes, clickable
 * controls and text layout. On entry a scene sets its navigation buttons, selects the tab and
 * hands the focus and active names to the manager. On layout, resized() places the text, collects
 * outlines from the controls' current bounds and hangs the button row under the text. Steps that
 * depend on the page's state read it in their own enter(), before or after the shared one
 * according to who needs it, and some lay out again afterwards.
 */
#include "ui/TutorialScenes.h"

#include "ui/ExpanderTutorialInterface.h"
#include "ui/TutorialTexts.h"

#include <array>

namespace
{
constexpr int buttonSize = 40;
const juce::Colour outlineColour (0xffffca14);

float heightOfText (const juce::AttributedString& text, float width)
{
    // Callers can arrive with no usable width: with both effect panels unknown, layOutText()
    // computes 0 - 0 - 40 = -40, and the text then takes no height.
    if (width <= 0.0f)
        return 0.0f;
    juce::TextLayout layout;
    layout.createLayout (text, width);
    return layout.getHeight();
}
} // namespace

namespace olvex
{

// One row per scene, in scene order.
const TutorialSceneSetup& tutorialSceneSetup (int scene)
{
    static const juce::StringArray eqPageSet { "EQUI", "DeesserPanel", "BassEnhancePanel", "ExciterPanel",
                                               "TransportPanel" };
    static const juce::StringArray advancedControls { "EQUI::presetsComboBox", "TransportPanel", "EQUI::advancedButton",
                                                      "EQUI::eqPlot",          "EQUI::addBandButton",
                                                      "EQUI::removeBandButton" };
    // The row index is the template argument of the scene classes, so inserting a row shifts the
    // setup of each later class. Rows 2 to 11 have tab -1 and show whatever tab is already
    // selected.
    static const std::array<TutorialSceneSetup, 15> table { {
        // tab, focus, active, place, layout, anchor
        { 0, { "MicSetupUI" }, { "MicSetupUI::micGainSlider" }, TopicPlace::only, SceneLayout::abovePanel, "MicSetupUI" },
        { 1, { "NoiseSuppressionUI" }, { "NoiseSuppressionUI" }, TopicPlace::first, SceneLayout::abovePanel, "NoiseSuppressionUI" },
        { -1, { "NoiseSuppressionUI" }, { "NoiseSuppressionUI" }, TopicPlace::middle, SceneLayout::abovePanel, "NoiseSuppressionUI" },
        { -1, { "NoiseSuppressionUI" }, { "NoiseSuppressionUI" }, TopicPlace::last, SceneLayout::abovePanel, "NoiseSuppressionUI" },
        { -1, eqPageSet, {}, TopicPlace::first, SceneLayout::belowEqPage, {} },
        { -1, eqPageSet, { "EQUI::presetsComboBox" }, TopicPlace::middle, SceneLayout::belowEqPage, {} },
        { -1, eqPageSet, { "EQUI::presetsComboBox", "TransportPanel", "EQUI::advancedButton", "EQUI::eqPlot" },
          TopicPlace::middle, SceneLayout::belowEqPage, {} },
        { -1, eqPageSet, advancedControls, TopicPlace::middle, SceneLayout::belowEqPage, {} },
        { -1, { "EQUI", "DeesserPanel", "BassEnhancePanel", "ExciterPanel" },
          { "EQUI::advancedButton", "EQUI::eqPlot", "EQUI::presetsComboBox", "EQUI::eqControlPanel",
            "EQUI::addBandButton", "EQUI::removeBandButton" },
          TopicPlace::last, SceneLayout::belowEqPage, {} },
        { -1, { "DeesserPanel" }, { "DeesserPanel" }, TopicPlace::only, SceneLayout::belowEffectPanels, {} },
        { -1, { "BassEnhancePanel" }, { "BassEnhancePanel" }, TopicPlace::only, SceneLayout::belowEffectPanels, {} },
        { -1, { "ExciterPanel" }, { "ExciterPanel" }, TopicPlace::only, SceneLayout::belowEffectPanels, {} },
        { 2, { "ExpanderUI" }, { "ExpanderUI" }, TopicPlace::only, SceneLayout::abovePanel, "ExpanderUI" },
        { 3, { "CompressorUI" }, { "CompressorUI" }, TopicPlace::only, SceneLayout::abovePanel, "CompressorUI" },
        { 4, { "HeadsetHpTab" }, { "HeadsetHpTab" }, TopicPlace::noNavigation, SceneLayout::abovePanel, "HeadsetHpTab" },
    } };
    // The index is not checked; it has to be 0 to 14, as the template arguments in the header are.
    return table[(size_t) scene];
}

TutorialTextScene::TutorialTextScene (const juce::String& name, TutorialManager* sceneManager, TutorialSceneSetup sceneSetup)
    : TutorialScene (name, sceneManager), setup (std::move (sceneSetup))
{
    // These settings last until setText(), which replaces the whole AttributedString, settings
    // included.
    text.setLineSpacing (0.0f);
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
}

TutorialTextScene::~TutorialTextScene() = default;

void TutorialTextScene::enter (bool startedFromHelp)
{
    // From a help button the tour is limited to one topic: its first scene loses Prev, its last
    // loses Next and an only scene loses both. The flag is applied both ways, so entering the same
    // object again from the full tour brings the buttons back.
    const auto shown = ! startedFromHelp;
    switch (setup.place)
    {
        case TopicPlace::only:
            prevButton.setVisible (shown);
            nextButton.setVisible (shown);
            break;
        case TopicPlace::first: prevButton.setVisible (shown); break;
        case TopicPlace::last: nextButton.setVisible (shown); break;
        case TopicPlace::middle: break;
        case TopicPlace::noNavigation:
            prevButton.setVisible (false);
            nextButton.setVisible (false);
            break;
    }

    // A tab the bar does not have would deselect every tab and leave the page's tab area blank.
    if (setup.tab >= 0)
        if (auto* tabs = dynamic_cast<juce::TabbedComponent*> (manager->getComponent ("AudioTab::tabbedComponent")))
            if (setup.tab < tabs->getNumTabs())
                tabs->getTabbedButtonBar().setCurrentTabIndex (setup.tab);

    // The names go out after the tab change because the manager's lookup prefers components that
    // are showing. activeNames() is virtual and is called here, so an override's state must be
    // ready before this method runs.
    manager->setComponentsInFocus (setup.focus);
    manager->setActiveComponents (activeNames());
}

void TutorialTextScene::paint (juce::Graphics& g)
{
    text.draw (g, textArea);

    if (highlightVisible)
    {
        g.setColour (outlineColour);
        g.strokePath (highlight, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void TutorialTextScene::resized()
{
    layOutText();
    // addOutlines() only appends to the path, so without this each layout would stack its
    // rectangles on the previous ones.
    highlight.clear();
    addOutlines();
    placeButtons ((int) (textArea.getX() + textArea.getWidth() / 2.0f), (int) (textArea.getBottom() + 20.0f));
    // Comes last so that it corrects whatever placeButtons(), which scenes may override, has set.
    keepButtonsInView();
}

void TutorialTextScene::setText (juce::AttributedString explanation)
{
    text = std::move (explanation);
    // Must follow the move, which brings in the new text's own justification.
    if (setup.layout == SceneLayout::abovePanel)
        text.setJustification (juce::Justification::bottomLeft);
}

void TutorialTextScene::setHelpLink (const juce::URL& address)
{
    helpLinkButton.url = address;
    hasHelpLink = true;
    // Until this call the button has no parent, which is how keepButtonsInView() knows to leave it
    // out of the row.
    addAndMakeVisible (helpLinkButton);
}

void TutorialTextScene::layOutText()
{
    const auto width = (float) getWidth();
    switch (setup.layout)
    {
        case SceneLayout::abovePanel:
        {
            const auto panel = manager->getComponentBounds (setup.anchor);
            // Leaves room for the buttons between text and panel. With the panel at y 500 the
            // height is 320, so the text spans 100 to 420, the buttons 440 to 480, and 20 pixels
            // remain above the panel.
            auto height = (float) (panel.getY() - 180);
            // Without its panel the area would have a negative height and the text would sit
            // out of sight; it then keeps its own height below the top margin.
            if (height < 0.0f)
                height = heightOfText (text, width - 200.0f);
            textArea = { 100.0f, 100.0f, width - 200.0f, height };
            break;
        }
        case SceneLayout::belowEffectPanels:
        {
            const auto deesser = manager->getComponentBounds ("DeesserPanel");
            const auto exciter = manager->getComponentBounds ("ExciterPanel");
            // Insets the text by 20 on both sides of the panels: with the left edge at 30 and the
            // right edge at 930, the width is 860 and the text runs from 50 to 910.
            const auto w = (float) (exciter.getRight() - deesser.getX() - 40);
            textArea = { (float) deesser.getX() + 20.0f, (float) deesser.getBottom() + 20.0f, w, heightOfText (text, w) };
            break;
        }
        case SceneLayout::belowEqPage:
        {
            const auto page = manager->getComponentBounds ("EQUI");
            // Mirrors the page's left margin on the right: in a scene 1000 wide with the page at x
            // 40, the width is 1000 - 2 * 60 = 880. Without the page its bounds are empty at the
            // origin, so the text starts at 20, 20.
            const auto w = width - 2.0f * (float) (page.getX() + 20);
            textArea = { (float) page.getX() + 20.0f, (float) page.getBottom() + 20.0f, w, heightOfText (text, w) };
            break;
        }
    }
}

void TutorialTextScene::placeButtons (int centre, int top)
{
    // Four 40-pixel buttons with 20-pixel gaps: around centre 500 they start at 390, 450, 510 and
    // 570 and end at 610. The slots are fixed, so a hidden button leaves its gap.
    prevButton.setBounds (centre - 110, top, buttonSize, buttonSize);
    nextButton.setBounds (centre - 50, top, buttonSize, buttonSize);
    exitButton.setBounds (centre + 10, top, buttonSize, buttonSize);
    helpLinkButton.setBounds (centre + 70, top, buttonSize, buttonSize);
}

void TutorialTextScene::keepButtonsInView()
{
    // Exit must stay reachable whatever the page's layout: the row moves into the visible area.
    juce::Rectangle<int> row;
    for (auto* button : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &exitButton, &helpLinkButton })
        if (button->isVisible() && button->getParentComponent() == this)
            row = row.isEmpty() ? button->getBounds() : row.getUnion (button->getBounds());

    // Either rectangle can be empty, for instance before the scene has a size, and then there is
    // nothing to fit.
    const auto area = visibleArea();
    if (row.isEmpty() || area.isEmpty())
        return;

    // Only the change of position is used, so the buttons keep their size. A row from y 620 to 660
    // in an area 600 tall gets a shift of -60 and ends at 600.
    const auto shift = row.constrainedWithin (area).getPosition() - row.getPosition();
    if (shift.isOrigin())
        return;
    // The same shift goes to all four, hidden ones included, which keeps their spacing if one is
    // shown later.
    for (auto* button : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &exitButton, &helpLinkButton })
        button->setTopLeftPosition (button->getPosition() + shift);
}

juce::Rectangle<int> TutorialTextScene::visibleArea() const
{
    auto area = getLocalBounds();
    // The window's bounds are converted to scene coordinates, so parts of the scene beyond the
    // window do not count. A scene without a parent is its own top level and keeps its local
    // bounds.
    if (auto* top = getTopLevelComponent(); top != this)
        area = area.getIntersection (getLocalArea (top, top->getLocalBounds()));
    return area;
}

void TutorialTextScene::addOutline (juce::Component* control, OutlineEdges edges)
{
    if (control != nullptr)
        addOutline (manager->getComponentBounds (control), edges);
}

void TutorialTextScene::addOutline (const juce::String& name, OutlineEdges edges)
{
    // An unregistered name would outline a box at the page's corner round nothing.
    addOutline (manager->getComponent (name), edges);
}

void TutorialTextScene::addOutline (juce::Rectangle<int> area, OutlineEdges edges)
{
    auto r = area.expanded (20);
    // withLeft() keeps the right edge: a control from x 12 to 112 grows to -8 to 132 and is cut to
    // 0 to 132, not moved.
    if (edges == OutlineEdges::leftAtZero)
        r = r.withLeft (juce::jmax (0, r.getX()));
    else if (edges == OutlineEdges::withinScene)
        r = r.withRight (juce::jmin (r.getRight(), getWidth())).withBottom (juce::jmin (r.getBottom(), getHeight()));
    highlight.addRectangle (r);
}

void TutorialTextScene::hideHighlight()
{
    // One press can report several clicks, and the flag limits them to one repaint. The path
    // itself stays, and later layouts rebuild it without showing it.
    if (highlightVisible)
    {
        highlightVisible = false;
        repaint();
    }
}

void TutorialTextScene::addControlPointOutlines (EQTutorialInterface* eq)
{
    if (eq == nullptr)
        return;
    for (auto* point : eq->getDragControlArray())
    {
        if (point != nullptr && point->isVisible())
        {
            // The ID must be set before addOutline() asks the manager for the bounds, as it
            // affects how the point is measured.
            point->setComponentID ("controlPoint");
            addOutline (point);
        }
    }
}

EQTutorialInterface* TutorialTextScene::findEqPage() const
{
    // Null both when nothing is registered under the name and when the component lacks the
    // interface, so callers need one check.
    return dynamic_cast<EQTutorialInterface*> (manager->getComponent ("EQUI"));
}

} // namespace olvex

using olvex::TutorialTextScene;





void EqualizerTutorialScene1::enter (bool startedFromHelp)
{
    // Settled before the base enter(), which calls activeNames(), and kept in a member because
    // addOutlines() reads it at later layouts. Without a page the flag is false and the transport
    // panel is included.
    const auto* eq = findEqPage();
    isHeadset = eq != nullptr && eq->isHeadset();
    setText (olvex::tutorialtexts::equalizer1 (isHeadset));
    highlightVisible = true;
    TutorialTextScene::enter (startedFromHelp);
}

juce::StringArray EqualizerTutorialScene1::activeNames() const
{
    auto names = setup.active;
    if (! isHeadset)
        names.add ("TransportPanel");
    return names;
}

void EqualizerTutorialScene1::addOutlines()
{
    addOutline ("EQUI::presetsComboBox", OutlineEdges::leftAtZero);
    if (! isHeadset)
        addOutline ("TransportPanel", OutlineEdges::withinScene);
}

void EqualizerTutorialScene2::enter (bool startedFromHelp)
{
    const auto* eq = findEqPage();
    // The text goes in first because enterMode() ends with a layout that measures it.
    setText (olvex::tutorialtexts::equalizer2 (eq != nullptr && eq->isHeadset()));
    enterMode (startedFromHelp, false);
}

void EqualizerTutorialScene2::addOutlines()
{
    addOutline ("EQUI::advancedButton", OutlineEdges::leftAtZero);
    // eqHooks() is null before the first entry and after the page is deleted, so a layout at such
    // a time adds no control points.
    addControlPointOutlines (eqHooks());
}

void EqualizerTutorialScene3::enter (bool startedFromHelp)
{
    // enterMode() switches the page and only then lays out, so the outlines follow the control
    // points of the advanced mode.
    enterMode (startedFromHelp, true);
}

void EqualizerTutorialScene3::addOutlines()
{
    // The two band buttons share one outline; a missing one adds nothing to it.
    auto* add = manager->getComponent ("EQUI::addBandButton");
    auto* remove = manager->getComponent ("EQUI::removeBandButton");
    if (add != nullptr || remove != nullptr)
    {
        const auto addArea = add != nullptr ? manager->getComponentBounds (add) : juce::Rectangle<int>();
        const auto removeArea = remove != nullptr ? manager->getComponentBounds (remove) : juce::Rectangle<int>();
        // Buttons at x 700 to 730 and 740 to 770 join into 700 to 770, which is outlined from 680
        // to 790.
        addOutline (addArea.getUnion (removeArea), OutlineEdges::asMeasured);
    }
    addControlPointOutlines (eqHooks());
}

// Clicks do not hide this outline, since the class keeps the empty mouseClicked() it inherits.
void EqualizerTutorialScene4::enter (bool startedFromHelp)
{
    highlightVisible = true; // for as long as the scene shows
    TutorialTextScene::enter (startedFromHelp);
}

void EqualizerTutorialScene4::addOutlines()
{
    addOutline ("EQUI::eqControlPanel");
}



void ExpanderTutorialScene::enter (bool startedFromHelp)
{
    highlightVisible = true;
    TutorialTextScene::enter (startedFromHelp);
    // Looked up after the base enter() has selected the panel's tab, so that a showing panel can
    // be preferred. The layout that follows is needed because addOutlines() reads this pointer,
    // and an earlier pass would have used its old value.
    expanderPanel = manager->getComponent ("ExpanderUI");
    resized();
}

void ExpanderTutorialScene::addOutlines()
{
    addOutline ("ExpanderUI::thresholdSlider", OutlineEdges::leftAtZero);
    // The safe pointer turns null if the panel is deleted, and the cast then yields null too,
    // leaving just the slider's outline.
    if (auto* expander = dynamic_cast<ExpanderTutorialInterface*> (expanderPanel.getComponent()))
        addOutline (expander->getThresholdComponent());
}


void HeadsetHeadphonesTutorialScene::placeButtons (int centre, int top)
{
    // Half the button's 40 pixels lie on either side of the centre. Prev and Next need no place
    // because noNavigation hides them on entry.
    exitButton.setBounds (centre - 20, top, buttonSize, buttonSize);
}
