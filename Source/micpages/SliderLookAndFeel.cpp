/*
 * Gives linear sliders their colours, sizes and value text box. When the box opens its editor, the
 * callback installed by createSliderTextBox styles and fills it at once and leaves focus and
 * selection to a delayed call.
 */
#include "micpages/SliderLookAndFeel.h"

SliderLookAndFeel::SliderLookAndFeel()
{
    // These are defaults: a colour set on a slider itself wins, which is how a panel can grey out
    // its sliders.
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffc1bec7));
    setColour (juce::Slider::trackColourId, juce::Colour (0xff23bcba));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff23bcba));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff1e1d1f));
}

SliderLookAndFeel::~SliderLookAndFeel() = default;

juce::Font SliderLookAndFeel::getLabelFont (juce::Label&)
{
    return boldFont->withHeight (18.0f);
}

int SliderLookAndFeel::getSliderThumbRadius (juce::Slider&)
{
    return thumbDiameter;
}

juce::Label* SliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // Opens on a double-click, not a single one; losing the focus keeps the typed text.
    label->setEditable (false, true, false);

    // The pending select lives in the callback, so it goes with the label.
    auto pending = std::make_shared<std::unique_ptr<olvex::ScheduledCall>>();
    juce::Component::SafePointer<juce::Slider> owner (&slider);
    // The label owns this callback, so its raw pointer stays valid here, while the slider is
    // checked before use. Storing a new call destroys the previous one and thereby cancels it.
    label->onEditorShow = [label, owner, pending] {
        if (auto* s = owner.getComponent())
            *pending = labelOnEditorShow (*s, *label);
    };
    return label;
}

std::unique_ptr<olvex::ScheduledCall> SliderLookAndFeel::labelOnEditorShow (juce::Slider& slider, juce::Label& label)
{
    auto* editor = label.getCurrentTextEditor();
    if (editor == nullptr)
        return nullptr;

    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // Taken from the label, so the typed text keeps the colour the value had.
    editor->setColour (juce::TextEditor::textColourId, label.findColour (juce::Label::textColourId));
    editor->setJustification (juce::Justification::centred);
    editor->setText (slider.getTextFromValue (slider.getValue()), true);

    // The editor may close during the delay; the safe pointer then turns null and the step does
    // nothing.
    juce::Component::SafePointer<juce::TextEditor> safe (editor);
    return olvex::Clock::get().callAfter (selectDelayMs, [safe] {
        if (auto* e = safe.getComponent())
        {
            e->grabKeyboardFocus();
            e->setHighlightedRegion ({ 0, e->getTotalNumChars() });
        }
    });
}

void SliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    drawLinearSliderTrack (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider, trackWidth);
}
