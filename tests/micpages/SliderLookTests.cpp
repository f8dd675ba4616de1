/*
 * Checks how the two slider looks draw tracks, fills and thumbs, and how a slider's text box is
 * edited under them. The drawing tests call the look directly on a blank image and sample single
 * pixels or columns, so no window is needed. The text box tests use a fixture with a real slider,
 * a modal component that stands in for keyboard focus, and a manual clock. That clock matters
 * because the text is selected a moment after the editor opens.
 */
#include "MicPagesTestSupport.h"

#include "micpages/CenterSliderLookAndFeel.h"
#include "micpages/SliderLookAndFeel.h"

using namespace olvex::test;

namespace
{
const juce::Colour track (0xff1e1d1f), fill (0xff23bcba), thumb (0xffc1bec7);

/** Draws a linear slider of the given range and value through the look, as the framework would
    for a track from (20, 18) 200 long (horizontal: 4 high; vertical: x 18, 4 wide, y 20..220). */
juce::Image drawSlider (SliderLookAndFeel& look, juce::Slider::SliderStyle style, double lo, double hi, double value)
{
    juce::Slider slider (style, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    // An empty range is not passed on to the slider, and the thumb is drawn at the middle instead,
    // since a value has no proportion of a range without length.
    if (lo < hi)
        slider.setRange (lo, hi);
    slider.setValue (value, juce::dontSendNotification);
    const bool horizontal = style == juce::Slider::LinearHorizontal;
    const auto p = lo < hi ? (float) slider.valueToProportionOfLength (value) : 0.5f;

    // Cleared to transparent, so whatever a test finds in the picture was drawn by the look.
    juce::Image image (juce::Image::ARGB, 240, 240, true);
    juce::Graphics g (image);
    // Value 50 of 0..100 puts the thumb at x = 20 + 0.5 * 200 = 120. Vertical sliders subtract
    // from 220, because y grows downwards while the value grows upwards.
    if (horizontal)
        look.drawLinearSlider (g, 20, 18, 200, 4, 20.0f + p * 200.0f, 0, 0, style, slider);
    else
        look.drawLinearSlider (g, 18, 20, 4, 200, 220.0f - p * 200.0f, 0, 0, style, slider);
    slider.setLookAndFeel (nullptr);
    return image;
}
} // namespace

TEST (SliderLook, ColoursFontAndThumbOfEveryTrack)
{
    SliderLookAndFeel look;
    const std::pair<int, juce::uint32> colours[] = { { juce::Slider::thumbColourId, 0xffc1bec7 },
                                                     { juce::Slider::trackColourId, 0xff23bcba },
                                                     { juce::Slider::textBoxTextColourId, 0xff23bcba },
                                                     { juce::Slider::textBoxOutlineColourId, 0x00000000 },
                                                     { juce::Slider::backgroundColourId, 0xff1e1d1f } };
    for (auto [id, argb] : colours)
        EXPECT_EQ (look.findColour (id).getARGB(), argb) << std::hex << id;

    juce::Label label;
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 18.0f);
    EXPECT_EQ (look.getLabelFont (label).getTypefaceName(), look.boldFont->getTypefaceName());

    // Only 4 px high, so a radius derived from the slider's height would come out far below 16.
    juce::Slider tiny (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    tiny.setSize (200, 4);
    EXPECT_EQ (look.getSliderThumbRadius (tiny), 16) << "the thumb does not shrink with the slider";
}

TEST (SliderLook, AFourPixelSliderGetsAnEightPixelTrackAndASixteenPixelThumb)
{
    SliderLookAndFeel look;
    const auto image = drawSlider (look, juce::Slider::LinearHorizontal, 0, 100, 50);
    saveSnapshot (image, "micpages_slider_track_4px");

    // The thumb is centred on x = 120, so x = 200 lies on the empty part and x = 60 on the filled
    // part. The tight tolerance keeps blended edge rows out of the count.
    EXPECT_EQ (columnCount (image, 200, 0, 40, track, 2), 8) << "unfilled track";
    EXPECT_EQ (columnCount (image, 60, 0, 40, fill, 2), 8) << "value fill";
    // The axis is at y = 20, the middle of the 4 px track that starts at 18. An 8 px reach covers
    // 12 to 28, so rows 13 and 26 are inside and row 29 is outside.
    EXPECT_TRUE (pixelIs (image, 120, 13, thumb)) << "thumb reaches 8 px above the axis";
    EXPECT_TRUE (pixelIs (image, 120, 26, thumb));
    // The wide tolerance makes this stricter: even a colour roughly like the thumb's would fail
    // here.
    EXPECT_FALSE (pixelIs (image, 120, 29, thumb, 40));
    EXPECT_TRUE (pixelIs (image, 20, 20, fill)) << "fill starts at the track's start";
}

TEST (SliderLook, CentreLookFillsFromZero)
{
    CenterSliderLookAndFeel look;
    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        double lo, hi, value;
        juce::Point<int> filled, unfilled;
    };
    // The sample points lie clear of the thumb. For -10..10, zero is at 120 and the value 5 at
    // 170, so 140 is filled and 100 is not. When the range excludes zero, the fill starts at the
    // end nearest to zero: 2..10 at 6 fills 20 to 120, and -10..-2 at -6 fills 120 to 220.
    const Case cases[] = {
        { "-10..10 at 5: middle to the thumb", juce::Slider::LinearHorizontal, -10, 10, 5, { 140, 20 }, { 100, 20 } },
        { "-10..10 at -5: middle leftwards", juce::Slider::LinearHorizontal, -10, 10, -5, { 100, 20 }, { 140, 20 } },
        { "-10..10 at -5 vertical: middle downwards", juce::Slider::LinearVertical, -10, 10, -5, { 20, 140 }, { 20, 100 } },
        { "-10..10 at 5 vertical: middle upwards", juce::Slider::LinearVertical, -10, 10, 5, { 20, 100 }, { 20, 140 } },
        { "2..10: from the start", juce::Slider::LinearHorizontal, 2, 10, 6, { 40, 20 }, { 180, 20 } },
        { "-10..-2: from the far end", juce::Slider::LinearHorizontal, -10, -2, -6, { 180, 20 }, { 60, 20 } },
    };
    for (const auto& c : cases)
    {
        const auto image = drawSlider (look, c.style, c.lo, c.hi, c.value);
        EXPECT_TRUE (pixelIs (image, c.filled.x, c.filled.y, fill)) << c.name;
        EXPECT_TRUE (pixelIs (image, c.unfilled.x, c.unfilled.y, track)) << c.name;
    }

    // The third argument is zero's unclamped proportion of the range. For 2..10 it is (0 - 2) / 8
    // = -0.25 and is held at 0, for -10..-2 it is 1.25 and is held at 1, and for -10..30 it passes
    // through as 0.25. An empty range ignores it.
    EXPECT_EQ (CenterSliderLookAndFeel::proportionOfZero (3, 3, 0.9), 0.5) << "empty range: the middle";
    EXPECT_EQ (CenterSliderLookAndFeel::proportionOfZero (2, 10, -0.25), 0.0);
    EXPECT_EQ (CenterSliderLookAndFeel::proportionOfZero (-10, -2, 1.25), 1.0);
    EXPECT_EQ (CenterSliderLookAndFeel::proportionOfZero (-10, 30, 0.25), 0.25);
}

// A 0..100 percent slider at 50, with its text box below, kept modal-blocked for the whole test so
// that an open editor survives without focus.
struct SliderTextBox : ::testing::Test
{
    SliderTextBox()
    {
        slider.setLookAndFeel (&look);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setRange (0, 100, 1);
        slider.setTextValueSuffix ("%");
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 18);
        slider.setBounds (0, 0, 80, 120);
        slider.setValue (50, juce::dontSendNotification);
        blocker.enterModalState (false); // headless: no focus, which the label would read as a dismissal
    }
    ~SliderTextBox() override
    {
        // Ends the modal state and detaches the look while both components still exist, so neither
        // outlasts the test.
        blocker.exitModalState (0);
        slider.setLookAndFeel (nullptr);
    }

    void doubleClick()
    {
        // Goes through the base class because Label does not make its double-click handler public.
        juce::Component& box = textBoxOf (slider);
        box.mouseDoubleClick (mouseAt (box, { 5, 5 }));
    }

    ManualClock clock;
    SliderLookAndFeel look;
    juce::Slider slider;
    juce::Component blocker;
};

TEST_F (SliderTextBox, OpensOnADoubleClickOnlyWithTheSlidersTextSelected30msLater)
{
    auto& box = textBoxOf (slider);
    juce::Component& clicked = box;
    clicked.mouseDown (mouseAt (box, { 5, 5 }));
    clicked.mouseUp (mouseAt (box, { 5, 5 }));
    EXPECT_EQ (box.getCurrentTextEditor(), nullptr) << "a single click does not open it";

    // Setting the function does not refresh the box by itself, so finding "MAX" in the editor
    // shows that the text is asked from the slider when the editor opens. The suffix is cleared
    // first, or it would be appended.
    slider.setTextValueSuffix ({});
    slider.textFromValueFunction = [] (double) { return juce::String ("MAX"); };
    doubleClick();
    auto* editor = box.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "MAX");
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), box.findColour (juce::Label::textColourId));
    EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());

    // Advancing 29 ms and then 1 ms pins the delay to exactly 30 ms; the range 0 to 3 then covers
    // all of "MAX".
    clock.advance (29);
    EXPECT_TRUE (editor->getHighlightedRegion().isEmpty());
    clock.advance (1);
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 3));
}

TEST_F (SliderTextBox, EditsTheValueWithItsSuffixAndADismissedEditorIsLeftAlone)
{
    auto& box = textBoxOf (slider);
    doubleClick();
    ASSERT_NE (box.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (box.getCurrentTextEditor()->getText(), "50%");

    // Passing true discards the editor's content. This happens before the 30 ms are up, so the
    // selection is still waiting when its editor disappears.
    box.hideEditor (true);
    EXPECT_EQ (box.getCurrentTextEditor(), nullptr);
    clock.advance (30); // the deferred select finds no editor
    // The waiting call has run and was not scheduled again.
    EXPECT_EQ (clock.pendingCalls(), 0);

    // Typed text goes through the slider's own parser.
    typeInto (slider, "72");
    // "72" is typed without the percent sign and accepted; the box adds the suffix when it shows
    // the new value.
    EXPECT_EQ (slider.getValue(), 72.0);
    EXPECT_EQ (box.getText(), "72%");
}
