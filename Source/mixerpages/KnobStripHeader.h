#pragma once
// What the header of every mixer page's knob strip shares: the six-dot drag grip, lit while the
// pointer is over its square, by which the page's drop zone reorders the strips, and the header's
// menus. Message thread.
#include <JuceHeader.h>

#include <memory>
#include <vector>

class CustomLookAndFeel;

class KnobStripGrip
{
public:
    static constexpr juce::uint32 darkColour = 0xff3a383d;
    static constexpr juce::uint32 litColour = 0xff23bcba;

    KnobStripGrip();

    /** Lit while the pointer is over the grip's square, dark otherwise. */
    void setLit (bool lit);
    juce::Colour getColour() const noexcept { return colour; }
    void draw (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** Starts dragging the strip ("goose") from the drag container that holds it, unless a drag is on;
        the framework draws a snapshot of the strip. */
    static void startDrag (juce::Component& strip);

private:
    std::unique_ptr<juce::Drawable> image;
    juce::Colour colour { darkColour };
};

namespace knobstripmenus
{
/** The application sub-menu under its title ("Assign App To Device"), one entry per name, ids from 1. */
juce::PopupMenu assignApp (CustomLookAndFeel* look, const juce::String& title, const std::vector<juce::String>& names);
/** The options menu: "Delete Knob" (id 3), enabled or not. */
juce::PopupMenu options (CustomLookAndFeel* look, bool deleteEnabled);
} // namespace knobstripmenus
