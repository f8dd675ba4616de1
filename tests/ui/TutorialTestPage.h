#pragma once

#include "ui/EQTutorialInterface.h"
#include "ui/ExpanderTutorialInterface.h"
#include "ui/Tutorial.h"

#include <JuceHeader.h>
#include <memory>
#include <vector>

namespace olvex::test
{

/** A labelled box standing in for one of a page's panels or controls. */
struct StandIn : juce::Component
{
    explicit StandIn (juce::String label = {}, juce::Colour fill = juce::Colour (0xff1e1d1f))
        : text (std::move (label)), colour (fill)
    {
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (colour);
        // Drawn one pixel in, so the border around it stays inside the component and is not
        // clipped.
        g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f);
        g.setColour (juce::Colour (0xff54515a));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.0f);
        g.setColour (juce::Colour (0xffa5a2a9));
        g.setFont (13.0f);
        g.drawText (text, getLocalBounds().reduced (6, 4), juce::Justification::topLeft, true);
    }

    // Can be changed later: PanelStandIn sets its control's label after construction.
    juce::String text;
    juce::Colour colour;
};

/** The voice EQ page as the tutorial meets it: its parts registered under their names, laid out
    as the real page lays them out, and the tutorial hooks recording what they are asked. */
struct EqPageStandIn : StandIn, EQTutorialInterface
{
    EqPageStandIn() : StandIn ({}, juce::Colour (0xff272629))
    {
        Tutorial::addComponent ("EQUI", this);
        for (auto* c : std::initializer_list<juce::Component*> { &plot, &voiceMode, &presetsPanel, &bandEditor, &deesser,
                                                                  &bass, &exciter })
            addAndMakeVisible (c);
        presetsPanel.addAndMakeVisible (presets);
        // The band buttons are children of the editor but get no registered name here; a test that
        // needs them known to the tutorial registers them itself.
        bandEditor.addAndMakeVisible (addBand);
        bandEditor.addAndMakeVisible (removeBand);
        Tutorial::addComponent ("EQUI::eqPlot", &plot);
        Tutorial::addComponent ("EQUI::presetsComboBox", &presets);
        Tutorial::addComponent ("EQUI::voiceModeToggle", &voiceMode);
        Tutorial::addComponent ("EQUI::eqControlPanel", &bandEditor);
        Tutorial::addComponent ("DeesserPanel", &deesser);
        Tutorial::addComponent ("BassEnhancePanel", &bass);
        Tutorial::addComponent ("ExciterPanel", &exciter);

        // Simple mode: bass, mid and treble shown, the other six bands hidden.
        for (int band = 0; band < 9; ++band)
        {
            auto* point = points.add (new StandIn ({}, juce::Colour (0xffef383e)));
            point->setSize (16, 16);
            plot.addChildComponent (point);
            point->setVisible (band < 3);
        }
    }

    // Records the request and changes nothing on the page, so a test that needs more points
    // visible in advanced mode has to show them itself.
    void setAdvancedEQ (bool advanced) override { advancedCalls.push_back (advanced); }

    juce::Array<juce::Component*> getDragControlArray() override
    {
        // Holds all nine points, hidden ones included; the caller has to look at their visibility.
        // Ownership stays with points.
        juce::Array<juce::Component*> all;
        for (auto* p : points)
            all.add (p);
        return all;
    }

    bool isHeadset() const override { return headset; }

    void resized() override
    {
        // The voice EQ page's layout with the plot's 36-pixel text margin.
        const auto w = juce::jmax (0, getWidth() - 10), h = juce::jmax (0, getHeight() - 10);
        // The jmin and jmax calls keep sizes from going negative on a page that is not laid out
        // yet. At 1057 by 447, w is 1047 and h 437, so rest is 331, t is 45 and the plot lies at
        // (5, 50, 1047, 286).
        const auto margin = juce::jmin (w, 36);
        const auto r = juce::jmin (h, 106), rest = h - r, t = juce::jmin (rest, 45);
        voiceMode.setBounds (w / 2 - 127, 23, 264, 23);
        plot.setBounds (5, 5 + t, w, rest - t);
        const auto y0 = 5 + rest + (r - 96) / 2;
        auto x = 5 + margin;
        presetsPanel.setBounds (x, y0, 150, 96);
        presets.setBounds (10, 40, 130, 26);
        bandEditor.setBounds (x + 150, y0, 370, 96);
        addBand.setBounds (250, 10, 80, 24);
        removeBand.setBounds (335, 10, 24, 24);
        // The row of panels runs from left to right: x goes from 41 to 567 for the de-esser, then
        // 702 and 877, and the exciter ends at 1047.
        x += 521 + 5;
        deesser.setBounds (x, y0, 130, 96);
        x += 130 + 5;
        bass.setBounds (x, y0, 170, 96);
        x += 170 + 5;
        exciter.setBounds (x, y0, 170, 96);

        // One entry per band, in plot coordinates, so the list must grow with points. The first
        // three belong to the bands visible at the start.
        const int pointX[] = { 180, 520, 860, 100, 200, 300, 400, 500, 600 };
        for (int band = 0; band < points.size(); ++band)
            points[band]->setTopLeftPosition (pointX[band], plot.getHeight() / 2 - 8);
    }

    StandIn plot { "EQUI::eqPlot", juce::Colour (0xff0e0e11) };
    StandIn voiceMode { "LOW VOICE | MID-RANGE VOICE | HIGH VOICE" };
    StandIn presetsPanel { "Presets" };
    StandIn presets { "EQUI::presetsComboBox", juce::Colour (0xff0e0e11) };
    StandIn bandEditor { "EQUI::eqControlPanel" };
    StandIn addBand { "ADD BAND", juce::Colour (0xff3a383d) };
    StandIn removeBand { "-", juce::Colour (0xff3a383d) };
    StandIn deesser { "DeesserPanel" }, bass { "BassEnhancePanel" }, exciter { "ExciterPanel" };
    // Owned here, while plot only holds them as children. Declared after plot, they are deleted
    // first and leave it while it still exists.
    juce::OwnedArray<StandIn> points;
    std::vector<bool> advancedCalls;
    bool headset = true;
};

/** The expander panel with its threshold slider and the never-shown threshold marker. */
struct ExpanderStandIn : StandIn, ExpanderTutorialInterface
{
    ExpanderStandIn() : StandIn ("ExpanderUI")
    {
        Tutorial::addComponent ("ExpanderUI", this);
        addAndMakeVisible (thresholdSlider);
        Tutorial::addComponent ("ExpanderUI::thresholdSlider", &thresholdSlider);
        // Added without being made visible. A hidden child still has a place in its parent, which
        // is enough to work out an area for the outline.
        addChildComponent (thresholdLine);
        thresholdLine.setComponentID ("tutorialThresholdComponent");
    }

    juce::Component* getThresholdComponent() override
    {
        // Placed at each call from the current width, so the panel must be laid out first: a width
        // of 1016 gives x = 756.
        thresholdLine.setBounds (getWidth() - 260, 90, 28, 18);
        return &thresholdLine;
    }

    void resized() override { thresholdSlider.setBounds (10, 40, 220, 24); }

    StandIn thresholdSlider { "ExpanderUI::thresholdSlider", juce::Colour (0xff0e0e11) };
    StandIn thresholdLine;
};

/** A panel with one registered control inside. */
struct PanelStandIn : StandIn
{
    PanelStandIn (const juce::String& name, const juce::String& controlName, juce::Rectangle<int> controlArea)
        : StandIn (name), area (controlArea)
    {
        Tutorial::addComponent (name, this);
        // Without a name the control is neither added nor registered, as for the compressor panel;
        // setting its bounds in resized() then has no visible effect.
        if (controlName.isNotEmpty())
        {
            control.text = controlName;
            addAndMakeVisible (control);
            Tutorial::addComponent (controlName, &control);
        }
    }

    void resized() override { control.setBounds (area); }

    juce::Rectangle<int> area;
    StandIn control { {}, juce::Colour (0xff0e0e11) };
};

/** The Mic audio page (with its record and play-back panel) or the headset microphone page
    (without), at the size the main window gives a page: hosts a tutorial and registers what the
    real page registers. */
struct MicPageStandIn : juce::Component
{
    static constexpr int width = 1207, height = 773;

    explicit MicPageStandIn (bool withTransportPanel) : hasTransport (withTransportPanel)
    {
        addAndMakeVisible (eq);
        addAndMakeVisible (output);
        if (hasTransport)
        {
            addAndMakeVisible (transport);
            Tutorial::addComponent ("TransportPanel", &transport);
        }

        tabs.setTabBarDepth (30);
        tabs.setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (0xff272629));
        tabs.setColour (juce::TabbedComponent::outlineColourId, juce::Colour (0xff0e0e11));
        // The last argument, false, keeps the tabs from deleting the panel, which is a member of
        // this page.
        tabs.addTab ("MIC SETUP", juce::Colours::grey, &micSetup, false);
        tabs.addTab ("NOISE SUPPRESSION", juce::Colours::grey, &noise, false);
        tabs.addTab ("EXPANDER", juce::Colours::grey, &expander, false);
        tabs.addTab ("COMPRESSOR", juce::Colours::grey, &compressor, false);
        tabs.setCurrentTabIndex (0);
        addAndMakeVisible (tabs);

        tutorial = std::make_shared<Tutorial>();
        tutorial->setHost (this);
        // Keeps the tutorial above siblings added later, such as the level-controls panel a test
        // puts on the page.
        tutorial->setAlwaysOnTop (true);
        addChildComponent (*tutorial);

        Tutorial::addComponent ("AudioTab::tabbedComponent", &tabs);
        // In the order of the addTab() calls above, since name and button are matched by index.
        // The buttons exist only once the tabs have been added.
        const char* tabNames[] = { "MicSetupTab", "NoiseSuppressionTab", "ExpanderTab", "CompressorTab" };
        for (int i = 0; i < 4; ++i)
            Tutorial::addComponent (tabNames[i], tabs.getTabbedButtonBar().getTabButton (i));

        // Has to come after the tutorial is created, because setSize() leads to resized(), which
        // uses it.
        setSize (width, height);
    }

    /** Puts the page in a window of its own, so its controls count as showing. */
    void showOnDesktop()
    {
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff272629)); }

    void resized() override
    {
        const auto w = getWidth(), h = getHeight();
        const auto right = juce::jmin (w, 150), left = w - right;
        // At 1207 by 773 this is 593 / 2 + 30 = 326. The tabs then lie at (41, 447, 1016, 326),
        // and below their 30-pixel bar the content starts at y = 477 with a height of 296.
        const auto tabsHeight = juce::jmin (h, (h - 180) / 2 + 30);
        const auto bottom = juce::jmin (h, 30);
        eq.setBounds (0, 0, left, h - tabsHeight);
        output.setBounds (left, 0, right, h - bottom);
        transport.setBounds (left, h - bottom, right, bottom);
        const auto x = juce::jmin (left, 36 + 5);
        tabs.setBounds (x, h - tabsHeight, left - x, tabsHeight);
        // Called by hand, since nothing in this class sets the tutorial's bounds.
        tutorial->resized();
    }

    /** Starts a scene as a help button does. */
    void help (const juce::String& scene)
    {
        // Set before the scene is entered, since the choice of navigation buttons depends on it.
        tutorial->setStartedFromHelp (true);
        tutorial->setScene (scene);
    }

    bool hasTransport;
    EqPageStandIn eq;
    StandIn output { "MasterOutputUI" };
    StandIn transport { "TransportPanel" };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    PanelStandIn micSetup { "MicSetupUI", "MicSetupUI::micGainSlider", { 40, 30, 40, 200 } };
    PanelStandIn noise { "NoiseSuppressionUI", "NoiseSuppressionUI::amountSlider", { 40, 60, 300, 30 } };
    ExpanderStandIn expander;
    PanelStandIn compressor { "CompressorUI", {}, {} };
    // Declared last, so the page lets go of it before the components it works with are destroyed.
    std::shared_ptr<Tutorial> tutorial;
};

} // namespace olvex::test
