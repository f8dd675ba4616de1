#pragma once

#include "ui/EQTutorialInterface.h"
#include "ui/OlvexYoutubeButton.h"
#include "ui/TutorialScene.h"

#include <JuceHeader.h>

namespace olvex
{

/** A scene's place in its topic, which decides Prev and Next on entry from a help button. */
enum class TopicPlace
{
    only,
    first,
    middle,
    last,
    noNavigation
};

/** Where a scene puts its text: above its anchor panel, below the three effect panels, or below
    the voice EQ page. */
enum class SceneLayout
{
    abovePanel,
    belowEffectPanels,
    belowEqPage
};

struct TutorialSceneSetup
{
    int tab;                  // tab of "AudioTab::tabbedComponent" to select, -1 for none
    juce::StringArray focus;  // shown through the veil
    juce::StringArray active; // take clicks
    TopicPlace place;
    SceneLayout layout;
    juce::String anchor;      // the panel of abovePanel
};

/** A scene with an explanation, a help link and, in some, an amber outline round the controls
    it talks about. */
class TutorialTextScene : public TutorialScene
{
public:
    TutorialTextScene (const juce::String& name, TutorialManager* manager, TutorialSceneSetup setup);
    ~TutorialTextScene() override;

    void enter (bool startedFromHelp) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Replaces the explanation; scenes above a panel keep it at the area's bottom. */
    void setText (juce::AttributedString explanation);
    const juce::AttributedString& getText() const { return text; }
    juce::Rectangle<float> getTextArea() const { return textArea; }

    /** Adds the help link, opening the topic's page. */
    void setHelpLink (const juce::URL& address);
    /** Null in the scene without one. */
    OlvexYoutubeButton* getHelpLink() { return hasHelpLink ? &helpLinkButton : nullptr; }

    const juce::Path& getHighlight() const { return highlight; }
    bool isHighlightVisible() const { return highlightVisible; }

protected:
    enum class OutlineEdges
    {
        asMeasured,
        leftAtZero,  // the left edge stops at the scene's edge, the right one stays
        withinScene  // the right and bottom edges stop at the scene's size
    };

    virtual juce::StringArray activeNames() const { return setup.active; }
    /** Adds the scene's outlines with addOutline; runs at every layout. */
    virtual void addOutlines() {}
    virtual void placeButtons (int centre, int top);

    /** The control's rectangle grown by 20 on every side; nothing for a missing control. */
    void addOutline (juce::Component* control, OutlineEdges edges = OutlineEdges::asMeasured);
    void addOutline (const juce::String& name, OutlineEdges edges = OutlineEdges::asMeasured);
    void addOutline (juce::Rectangle<int> area, OutlineEdges edges);
    /** The first click on an active control takes the outline away. */
    void hideHighlight();
    /** Outlines every visible control point of the voice EQ page, tagging each so that it is
        measured from the page's corner. */
    void addControlPointOutlines (EQTutorialInterface* eq);

    EQTutorialInterface* findEqPage() const;

    const TutorialSceneSetup setup;
    juce::AttributedString text;
    juce::Rectangle<float> textArea;
    juce::Path highlight;
    bool highlightVisible = false;

private:
    void layOutText();
    void keepButtonsInView();
    juce::Rectangle<int> visibleArea() const;

    OlvexYoutubeButton helpLinkButton;
    bool hasHelpLink = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TutorialTextScene)
};

/** The tab, lists, place and layout of scene number `scene` (0 to 14). */
const TutorialSceneSetup& tutorialSceneSetup (int scene);

/** A scene set up from its row of the scene table. */
template <int scene>
class TutorialTableScene : public TutorialTextScene
{
public:
    TutorialTableScene (const juce::String& name, TutorialManager* manager)
        : TutorialTextScene (name, manager, tutorialSceneSetup (scene))
    {
    }
};

/** An equalizer step that switches the voice EQ page to the mode it explains and outlines the
    page's control points until the first click on an active control. */
template <int scene>
class EqualizerModeScene : public TutorialTableScene<scene>
{
public:
    using TutorialTableScene<scene>::TutorialTableScene;

    void mouseClicked (juce::Component*) override { this->hideHighlight(); }

protected:
    void enterMode (bool startedFromHelp, bool advanced)
    {
        auto* eq = this->findEqPage();
        eqPage = dynamic_cast<juce::Component*> (eq);
        this->highlightVisible = true;
        TutorialTextScene::enter (startedFromHelp);

        if (eq != nullptr)
        {
            eq->setAdvancedEQ (advanced);
            this->resized();
        }
    }

    EQTutorialInterface* eqHooks() const { return dynamic_cast<EQTutorialInterface*> (eqPage.getComponent()); }

private:
    juce::Component::SafePointer<juce::Component> eqPage;
};

} // namespace olvex

class MicGainTutorialScene : public olvex::TutorialTableScene<0>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

class NoiseSuppressionTutorialScene0 : public olvex::TutorialTableScene<1>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

class NoiseSuppressionTutorialScene1 : public olvex::TutorialTableScene<2>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

class NoiseSuppressionTutorialScene2 : public olvex::TutorialTableScene<3>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

class EqualizerTutorialScene0 : public olvex::TutorialTableScene<4>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

/** Introduces the preset list and, on pages with one, the record and play-back panel. */
class EqualizerTutorialScene1 : public olvex::TutorialTableScene<5>
{
public:
    using TutorialTableScene::TutorialTableScene;

    void enter (bool startedFromHelp) override;
    void mouseClicked (juce::Component*) override { hideHighlight(); }

private:
    juce::StringArray activeNames() const override;
    void addOutlines() override;

    bool isHeadset = false;
};

/** Simple mode: switches the page to it and outlines its control points. */
class EqualizerTutorialScene2 : public olvex::EqualizerModeScene<6>
{
public:
    using EqualizerModeScene::EqualizerModeScene;

    void enter (bool startedFromHelp) override;

private:
    void addOutlines() override;
};

/** Advanced mode: switches the page to it and outlines the band buttons and control points. */
class EqualizerTutorialScene3 : public olvex::EqualizerModeScene<7>
{
public:
    using EqualizerModeScene::EqualizerModeScene;

    void enter (bool startedFromHelp) override;

private:
    void addOutlines() override;
};

/** The band control panel, outlined for as long as the scene shows. */
class EqualizerTutorialScene4 : public olvex::TutorialTableScene<8>
{
public:
    using TutorialTableScene::TutorialTableScene;

    void enter (bool startedFromHelp) override;

private:
    void addOutlines() override;
};

class DeesserTutorialScene : public olvex::TutorialTableScene<9>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

class BassEnhanceTutorialScene : public olvex::TutorialTableScene<10>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

class ExciterTutorialScene : public olvex::TutorialTableScene<11>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

/** Outlines the threshold slider and the threshold line's arrows. */
class ExpanderTutorialScene : public olvex::TutorialTableScene<12>
{
public:
    using TutorialTableScene::TutorialTableScene;

    void enter (bool startedFromHelp) override;
    void mouseClicked (juce::Component*) override { hideHighlight(); }

private:
    void addOutlines() override;

    juce::Component::SafePointer<juce::Component> expanderPanel;
};

class CompressorTutorialScene : public olvex::TutorialTableScene<13>
{
public:
    using TutorialTableScene::TutorialTableScene;
};

/** The headset's level controls; only Exit, in the middle under the text. */
class HeadsetHeadphonesTutorialScene : public olvex::TutorialTableScene<14>
{
public:
    using TutorialTableScene::TutorialTableScene;

private:
    void placeButtons (int centre, int top) override;
};
