/*
 * Shows a current colour with three ways to change it, and links the picker to the shared history.
 * Clicks on presets and recent swatches and changes in the selector all go through changeColour,
 * which calls the owner; setCurrentColour alone only updates the display. The picker adds to the
 * history when its selector is deleted, not on each change, and colourHistoryChanged then
 * recolours the recent row.
 */
#include "micpages/LightingColourPicker.h"

namespace
{
// Marks the selector, so that componentBeingDeleted can recognise it.
const juce::String selectorName ("colourSelector");

void setSwatchColour (juce::ShapeButton& swatch, juce::Colour colour)
{
    swatch.setColours (colour, colour, colour);
    swatch.repaint();
}

// Every swatch is the largest rounded square that fits its bounds, with no outline.
void giveSwatchShape (juce::ShapeButton& swatch)
{
    // A unit square that the button scales to its bounds, keeping its proportions; the corner
    // radius is a fifth of the side.
    juce::Path square;
    square.addRoundedRectangle (0.0f, 0.0f, 1.0f, 1.0f, 0.2f);
    swatch.setShape (square, false, true, false);
}

std::unique_ptr<juce::ShapeButton> makeSwatch (juce::Colour colour)
{
    auto swatch = std::make_unique<juce::ShapeButton> (juce::String(), colour, colour, colour);
    giveSwatchShape (*swatch);
    return swatch;
}
} // namespace

const std::array<juce::uint32, LightingColourPicker::presetCount> LightingColourPicker::s_presetColourTable {
    0xffff0000,
    0xfffdff00,
    0xff3fff00,
    0xff00ff73,
    0xff00f9ff,
    0xff0063ff,
    0xff5000ff,
    0xffb500ff,
    0xffff00df,
    0xffff0049,
};

LightingColourPicker::LightingColourPicker() : bigSwatch (juce::String(), {}, {}, {})
{
    giveSwatchShape (bigSwatch);
    bigSwatch.onClick = [this] { openSelector(); };
    addAndMakeVisible (bigSwatch);

    for (auto argb : s_presetColourTable)
    {
        auto swatch = makeSwatch (juce::Colour (argb));
        swatch->onClick = [this, argb] { changeColour (juce::Colour (argb)); };
        addAndMakeVisible (*swatch);
        presets.push_back (std::move (swatch));
    }

    auto& history = LightingColourHistory::getInstance();
    for (auto colour : history.getColours())
    {
        auto swatch = makeSwatch (colour);
        // The button draws with the colours from setColours and offers no way to read them back,
        // so the colour is also stored under this id for swatchColour.
        swatch->setColour (juce::TextButton::buttonColourId, colour);
        auto* raw = swatch.get();
        // The pointer stays valid when the row is reordered: that moves the owning pointers, not
        // the buttons.
        swatch->onClick = [this, raw] { moveRecentToFront (raw); };
        addAndMakeVisible (*swatch);
        recent.push_back (std::move (swatch));
    }
    // Registered last, when the row that colourHistoryChanged walks is complete.
    history.addListener (this);
}

LightingColourPicker::~LightingColourPicker()
{
    LightingColourHistory::getInstance().removeListener (this);
    // A selector still open must not call back into a picker that is gone.
    if (auto* selector = openSelectorComponent.getComponent())
    {
        selector->removeChangeListener (this);
        selector->removeComponentListener (this);
    }
}

juce::Colour LightingColourPicker::swatchColour (const juce::ShapeButton& swatch)
{
    return swatch.findColour (juce::TextButton::buttonColourId);
}

void LightingColourPicker::setCurrentColour (juce::Colour colour)
{
    currentColour = colour;
    setSwatchColour (bigSwatch, colour);
    repaint();
}

void LightingColourPicker::changeColour (juce::Colour colour)
{
    setCurrentColour (colour);
    if (onColourChanged)
        onColourChanged();
}

void LightingColourPicker::moveRecentToFront (juce::ShapeButton* swatch)
{
    auto it = std::find_if (recent.begin(), recent.end(), [swatch] (auto& s) { return s.get() == swatch; });
    if (it == recent.end())
        return;
    // Clicking C in A B C D gives C A B D. Only this picker's row changes; the shared history
    // keeps its order.
    std::rotate (recent.begin(), it, it + 1);
    resized();
    changeColour (swatchColour (*swatch));
}

void LightingColourPicker::openSelector()
{
    auto selector = std::make_unique<juce::ColourSelector> (selectorFlags);
    selector->setName (selectorName);
    // No change message for the colour it opens with: only the user's changes count.
    selector->setCurrentColour (currentColour, juce::dontSendNotification);
    selector->addChangeListener (this);
    selector->addComponentListener (this);
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);
    // Noted before ownership moves to the call-out box. The pointer turns null when the box
    // deletes the selector.
    openSelectorComponent = selector.get();
    // With no parent component given, the target area has to be in screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (selector), getScreenBounds(), nullptr);
}

void LightingColourPicker::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (source))
        changeColour (selector->getCurrentColour().withAlpha ((juce::uint8) 0xff));
}

void LightingColourPicker::componentBeingDeleted (juce::Component& component)
{
    // Compared by name because this call comes from the base Component destructor, when a cast to
    // ColourSelector would no longer succeed. The colour is offered even if the user changed
    // nothing; addColour ignores one it already has.
    if (component.getName() == selectorName)
        LightingColourHistory::getInstance().addColour (currentColour);
}

void LightingColourPicker::colourHistoryChanged()
{
    const auto colours = LightingColourHistory::getInstance().getColours();
    // Recolours by position, so the row returns to the shared order and any local reordering is
    // lost.
    for (size_t i = 0; i < recent.size(); ++i)
    {
        const auto colour = i < colours.size() ? colours[i] : juce::Colour();
        recent[i]->setColour (juce::TextButton::buttonColourId, colour);
        setSwatchColour (*recent[i], colour);
    }
    repaint();
}

void LightingColourPicker::resized()
{
    auto area = getLocalBounds();
    const int h = getHeight();
    bigSwatch.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), h)));
    area.removeFromLeft (juce::jmin (area.getWidth(), (int) (h * 0.1)));

    // At a height of 100 the swatches are 45 wide with gaps of 10, and the two rows of 45 leave 10
    // between them. Ten swatches need 540 beside the big swatch and its gap; in less width the
    // last ones shrink, down to nothing.
    const int side = (int) (h * 0.45);
    const int gap = (int) (h * 0.1);
    auto layRow = [side, gap] (juce::Rectangle<int> row, auto& swatches) {
        for (auto& swatch : swatches)
        {
            swatch->setBounds (row.removeFromLeft (juce::jmin (side, row.getWidth())));
            row.removeFromLeft (juce::jmin (gap, row.getWidth()));
        }
    };
    const auto topRow = area.removeFromTop (juce::jmin (area.getHeight(), side));
    layRow (topRow, presets);
    // Limited to the height the top row leaves, so the rows cannot overlap.
    layRow (area.removeFromBottom (juce::jmin (h - topRow.getHeight(), side)), recent);
}
