#pragma once

#include "micpages/LightingColourHistory.h"

#include <JuceHeader.h>
#include <functional>
#include <memory>
#include <vector>

/** The compact LED colour chooser of the lighting pages: the current colour as a big swatch, a
    row of ten presets and a row of the recent colours of the shared history. A click on the big
    swatch opens the framework's colour selector in a call-out box; closing it records the
    current colour in the history. The picker knows no device: its owner reads the colour in
    onColourChanged and writes it. Message thread only. */
class LightingColourPicker : public juce::Component,
                             public juce::ChangeListener,
                             public juce::ComponentListener,
                             public LightingColourHistory::Listener
{
public:
    LightingColourPicker();
    ~LightingColourPicker() override;

    juce::Colour getCurrentColour() const { return currentColour; }

    /** Shows a colour (for instance one read from a device) without calling onColourChanged. */
    void setCurrentColour (juce::Colour colour);

    /** Called after every change the user makes in this picker. */
    std::function<void()> onColourChanged;

    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void componentBeingDeleted (juce::Component& component) override;
    void colourHistoryChanged() override;

    static constexpr int presetCount = 10;
    static const std::array<juce::uint32, presetCount> s_presetColourTable;
    static constexpr int selectorFlags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                         | juce::ColourSelector::showColourspace;

    // For the owner's layout checks and the tests: the swatches as laid out.
    juce::ShapeButton& getBigSwatch() { return bigSwatch; }
    juce::ShapeButton& getPresetSwatch (int index) { return *presets[(size_t) index]; }
    /** The recent swatch at that position of this picker's row. */
    juce::ShapeButton& getRecentSwatch (int position) { return *recent[(size_t) position]; }
    int getNumRecentSwatches() const { return (int) recent.size(); }
    /** The colour a recent swatch stands for. */
    static juce::Colour swatchColour (const juce::ShapeButton& swatch);

private:
    void changeColour (juce::Colour colour);
    void openSelector();
    void moveRecentToFront (juce::ShapeButton* swatch);

    juce::Colour currentColour;
    juce::ShapeButton bigSwatch;
    std::vector<std::unique_ptr<juce::ShapeButton>> presets;
    std::vector<std::unique_ptr<juce::ShapeButton>> recent; // in this picker's row order
    juce::Component::SafePointer<juce::ColourSelector> openSelectorComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingColourPicker)
};
