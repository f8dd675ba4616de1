#pragma once

#include "mixerpages/MixDeviceUIInterfaces.h"
#include "screen/LumavoSourceAssignmentVariables.h"
#include "screen/OnDeviceImageProvider.h"

#include <memory>
#include <vector>

/** The source panel of one knob (1..4) on the display: the knob's name on its band, a line in the
    knob's colour and up to two of its sources. Not a component: its texts are labels on the
    renderer (`parent`), and the renderer draws its images with paint() in its own pass. Message
    thread only. */
class LumavoSourceAssignments : public ITitleSourceColourPaneChangeListener
{
public:
    /** The renderer. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Render the panel's region now and send it to the device. */
        virtual void drawSourcePanelToScreen (LumavoSourceAssignments*) {}
        /** A panel changed. */
        virtual void setSourcePanelUIsChanged() {}
    };

    static constexpr juce::uint32 artworkLineColour = 0xff00b1ff;

    LumavoSourceAssignments (std::shared_ptr<OnDeviceImageProvider> provider, int panelIndex, juce::Component* parent, Listener* listener);
    ~LumavoSourceAssignments() override;

    void setListOfSources (std::vector<juce::String> list) override;
    /** A new list with the entry to highlight (-1: all at full strength); an identical list and
        index change nothing and report nothing. */
    void setListOfSources (std::vector<juce::String> list, int highlight) override;
    void setNewKnobName (const juce::String& name) override;
    void setMainColourHighlight (juce::Colour colour) override;
    void drawPaneToScreen() override;

    void resized();
    void buildSourceLabels();
    void buildKnobNameLabel();
    /** After the provider loaded another theme. */
    void handleThemeChange();
    /** The band and the line (or in themes 2 and 3 the outline in the knob's colour). */
    void paint (juce::Graphics& g) const;

    int getPanelIndex() const noexcept { return panelIndex; }
    /** The area the renderer snapshots and sends. */
    juce::Rectangle<int> getPanelRegion() const noexcept { return panelRegion; }
    juce::Colour getMainColour() const noexcept { return mainColour; }
    const juce::Label& getNameLabel() const noexcept { return *nameLabel; }
    const std::vector<std::shared_ptr<juce::Label>>& getSourceLabels() const noexcept { return sourceLabels; }
    const LumavoSourceAssignmentVariables& getVariables() const noexcept { return *variables; }

private:
    void takeVariables();
    void reportChange();

    std::shared_ptr<LumavoSourceAssignmentVariables> variables;
    std::shared_ptr<juce::Label> nameLabel;
    std::vector<juce::String> sources;
    std::vector<std::shared_ptr<juce::Label>> sourceLabels;
    int highlightIndex = -1;
    juce::Colour mainColour { artworkLineColour };
    juce::Drawable* underline = nullptr;
    juce::Drawable* nameBand = nullptr;
    std::shared_ptr<OnDeviceImageProvider> provider;
    juce::Point<int> panelOrigin;
    const int panelIndex;
    juce::Rectangle<int> panelRegion;
    juce::Component* const parent;
    Listener* const listener;

    JUCE_DECLARE_NON_COPYABLE (LumavoSourceAssignments)
};
