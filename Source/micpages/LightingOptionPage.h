#pragma once

#include "devices/MicParameterInterface.h"
#include "micpages/CenterSliderLookAndFeel.h"
#include "micpages/LightingColourPicker.h"
#include "micpages/LightingKit.h"
#include "micpages/LightingRadioButtons.h"
#include "micpages/SliderLookAndFeel.h"

#include <JuceHeader.h>
#include <memory>

/** The editor of one LED style. It acts on the lighting page's device slot, read at each use:
    with an empty slot every operation and control does nothing. */
class LightingOptionPage : public juce::Component
{
public:
    explicit LightingOptionPage (std::shared_ptr<MicParameterInterface>& deviceSlot);
    ~LightingOptionPage() override;

    /** Shows the device's values without notifications: nothing is written back. */
    virtual void refreshParameters() = 0;

    /** The user picked this style: writes its LED mode, then refreshes. */
    virtual void select() = 0;

    void paint (juce::Graphics&) override;

protected:
    MicParameterInterface* device() const { return slot.get(); }
    std::shared_ptr<MicParameterInterface>& deviceSlot() const { return slot; }

    /** The content area: the page inset by 10 px. */
    juce::Rectangle<int> contentArea() const { return getLocalBounds().reduced (10); }

    /** A gap between groups. */
    static void gap (juce::Rectangle<int>& area) { olvex::micpages::lighting::takeTop (area, 10); }

    /** The look of the page's captions and plain sliders. */
    SliderLookAndFeel& sliderLookAndFeel() { return sliderLook; }

private:
    std::shared_ptr<MicParameterInterface>& slot;
    // Each page owns its slider looks; they outlive the sliders, which are detached first.
    SliderLookAndFeel sliderLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LightingOptionPage)
};

namespace olvex::micpages::lighting
{
/** A silver caption of an option page. */
void makeOptionCaption (juce::Label& label, const juce::String& text, juce::LookAndFeel& look);

/** Caption over a picker that writes its colour word to one parameter. */
struct ColourRow
{
    ColourRow (const juce::String& text, LightingTabParameters parameter);
    void addTo (juce::Component& page, juce::LookAndFeel& look, std::shared_ptr<MicParameterInterface>& slot);
    void layOut (juce::Rectangle<int>& area, int captionWidth = -1);
    void refreshFrom (MicParameterInterface& device);

    juce::Label caption;
    LightingColourPicker picker;
    const juce::String text;
    const LightingTabParameters parameter;
};

/** Caption over a linear slider with its text box to the left; it drags relatively and writes
    every step. */
struct SliderRow
{
    enum class Kind
    {
        brightness,  // 0..100, row 255
        speed,       // -10..10, row 256, centre look
        sensitivity, // 1..10, row 257 as a float
    };

    SliderRow (const juce::String& text, Kind kind);
    ~SliderRow();
    void addTo (juce::Component& page, juce::LookAndFeel& captionLook, juce::LookAndFeel& sliderLook,
                juce::Slider::Listener& listener);
    void layOut (juce::Rectangle<int>& area, int captionWidth = -1);
    void refreshFrom (MicParameterInterface& device);
    /** Writes the slider's value when it is this row's slider. */
    bool writeIfMine (juce::Slider* changed, MicParameterInterface& device);

    juce::Label caption;
    juce::Slider slider;
    const juce::String text;
    const Kind kind;
};

/** "Meter Sensitivity" over its slider at the left, "Meter Source" over its combo box at x 330. */
struct MeterRow
{
    MeterRow();
    void addTo (juce::Component& page, juce::LookAndFeel& look, juce::Slider::Listener& listener,
                std::shared_ptr<MicParameterInterface>& slot);
    void layOut (juce::Rectangle<int>& area);
    void refreshFrom (MicParameterInterface& device);

    SliderRow sensitivity { "Meter Sensitivity", SliderRow::Kind::sensitivity };
    juce::Label sourceCaption;
    juce::ComboBox source;
};

/** What the two meter styles share: their primary and secondary colours and the meter row, with
    a gap between the groups. */
struct MeterColourRows
{
    void addTo (juce::Component& page, juce::LookAndFeel& look, juce::Slider::Listener& listener,
                std::shared_ptr<MicParameterInterface>& slot);
    void layOut (juce::Rectangle<int>& area);
    void refreshFrom (MicParameterInterface& device);

    ColourRow primary { "Primary Colour", LightingTabParameters::PrimaryColour };
    ColourRow secondary { "Secondary Colour", LightingTabParameters::SecondaryColour };
    MeterRow meter;
};

/** "Behaviour" over a radio list of sub-variants. */
struct BehaviourRow
{
    explicit BehaviourRow (const juce::StringArray& options);
    void addTo (juce::Component& page, juce::LookAndFeel& look, bool shown);
    void layOut (juce::Rectangle<int>& area);

    juce::Label caption;
    LightingRadioButtons list;
};

/** The width of a slider's text box: "100" in the 18-px default font, plus 5. */
int sliderTextBoxWidth();
} // namespace olvex::micpages::lighting
