// The selected-band editor and the two-column frame shared by the voice and headphone EQ pages.

#include "MicPagesTestSupport.h"

#include "micpages/HeadsetHeadphoneEQContainerPanel.h"
#include "micpages/HeadsetHeadphonesEQControlPanel.h"

#include <vector>

using namespace olvex::test;

namespace
{
const juce::Colour grey (0xffa5a2a9);

/** A band held in fields that records what the editor writes. */
struct FakeBand : IControlData
{
    // Enabling leaves no trace in writes, so a test that compares writes would not notice the
    // editor switching the band on or off.
    unsigned getEnable() override { return enable; }
    void setEnable (unsigned v) override { enable = v; }
    void setFrequency (float v) override
    {
        frequency = v;
        writes.add ("frequency");
    }
    void setGain (float v) override
    {
        gain = v;
        writes.add ("gain");
    }
    void setQ (float v) override
    {
        q = v;
        writes.add ("q");
    }
    void setType (unsigned v) override
    {
        type = v;
        writes.add ("type " + juce::String (v));
    }
    float getFrequency() override { return frequency; }
    float getGain() override { return gain; }
    float getQ() override { return q; }
    unsigned getType() override { return type; }
    juce::Colour getColour() override { return colour; }
    bool isTypeReadOnly() override { return typeReadOnly; }
    bool isFrequencyReadOnly() override { return frequencyReadOnly; }
    bool isGainReadOnly() override { return false; }
    bool isQReadOnly() override { return qReadOnly; }

    // The defaults describe an enabled peaking band, since type 4 lights button 0. Tests compare
    // against the texts of 1000 Hz and 3.0 dB, and the red differs from the editor's grey, so a
    // live field and a greyed one can be told apart.
    unsigned enable = 1, type = 4;
    float frequency = 1000.0f, gain = 3.0f, q = 0.7f;
    juce::Colour colour { 0xffef383e };
    bool typeReadOnly = false, frequencyReadOnly = false, qReadOnly = false;
    juce::StringArray writes;
};

struct ButtonListener : HeadsetHeadphonesEQControlPanel::Listener
{
    void addBandButtonClicked() override { calls.add ("add"); }
    void removeBandButtonClicked() override { calls.add ("remove"); }
    juce::StringArray calls;
};

/** A press and release on the component's centre, as the mouse delivers them. */
void click (juce::Component& c)
{
    // The handlers are called directly, with no event dispatch or hit test in between. A disabled
    // button is therefore still handed the click and has to ignore it by itself, which is what the
    // read-only and unbound tests depend on.
    const auto centre = c.getLocalBounds().getCentre();
    c.mouseDown (mouseAt (c, centre, centre));
    c.mouseUp (mouseAt (c, centre, centre));
}

struct BandEditor : ::testing::Test
{
    BandEditor()
    {
        // The expected geometry and the sampled pixels in these tests belong to this size. A test
        // may resize the panel freely, as the next one gets a new fixture.
        panel.setBounds (0, 0, 400, 120);
        panel.onBandChanged = [this] { ++changes; };
    }

    /** Index of the one lit type button; -1 for none, -2 for more than one. */
    int litButton()
    {
        // Takes the first lit index and turns to -2 at the second. A third leaves it at -2,
        // because the value is no longer -1, so a group that fails to clear its old button cannot
        // pass for a single lit one.
        int lit = -1;
        for (int i = 0; i < HeadsetHeadphonesEQControlPanel::numTypeButtons; ++i)
            if (panel.getTypeButton (i).getToggleState())
                lit = lit == -1 ? i : -2;
        return lit;
    }

    juce::Colour textColour (TextSlider& s) { return s.getValueLabel().findColour (juce::Label::textColourId); }

    // The look-and-feel and the listener come before the panel, which receives pointers to both
    // while it is constructed. Members are destroyed in reverse order, so both outlive it.
    SharedLookAndFeel shared;
    ButtonListener listener;
    HeadsetHeadphonesEQControlPanel panel { &listener, &shared.lnf };
    FakeBand band;
    int changes = 0;
};
} // namespace

TEST_F (BandEditor, LayoutAt400By120)
{
    using R = juce::Rectangle<int>;
    // The numbers hang on a margin of 6, a twentieth of the height. The first column is 6 + 90 + 6
    // = 102 wide. The type buttons then take three columns of 51 + 6 = 57, so the second divider
    // falls at 108 + 3 * 57 = 279.
    EXPECT_EQ (panel.getAddButton().getBounds(), R (6, 19, 90, 25));
    EXPECT_EQ (panel.getRemoveButton().getBounds(), R (6, 76, 90, 25));
    EXPECT_EQ (panel.getFirstDividerX(), 102.0f);
    EXPECT_EQ (panel.getSecondDividerX(), 279.0f);
    // Buttons are numbered down each column and then across, so even indices form the top row and
    // odd ones the bottom row, 57 px lower.
    const int xs[] = { 108, 108, 165, 165, 222, 222 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (panel.getTypeButton (i).getBounds(), R (xs[i], i % 2 == 0 ? 6 : 63, 51, 51)) << "button " << i;

    struct Row
    {
        juce::Label& caption;
        TextSlider& slider;
        int y;
    };
    // The three rows share the height between the margins: (120 - 12) / 3 = 36, hence y 6, 42 and
    // 78.
    const Row rows[] = { { panel.getFrequencyCaption(), panel.getFrequencySlider(), 6 },
                         { panel.getGainCaption(), panel.getGainSlider(), 42 },
                         { panel.getQCaption(), panel.getQSlider(), 78 } };
    // 12 + 45 + 85 px do not fit in the 115 right of the divider: the captions start at it and
    // give up their blank part, and the sliders end at the frame's inner edge (394) instead of
    // 15 px past the panel.
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.caption.getBounds(), R (279, r.y, 30, 36)) << r.caption.getText();
        EXPECT_EQ (r.slider.getBounds(), R (309, r.y, 85, 36)) << r.caption.getText();
    }

    // Where the column has room, captions of 45 and sliders of 85 (the 370-wide editor of the
    // pages: sliders inside its 366 inner edge), and a wide panel gives the sliders the rest.
    struct Wide
    {
        int w, h;
        R caption, slider;
    };
    // At 429 the slider ends at 415, 8 px short of the inner edge at 423. At 600 the same 8 px
    // stay free and the slider grows to 594 - 8 - 330 = 256. At 370 the slider keeps its 85 and
    // the caption gives way, from 45 to 35, to end exactly at 366.
    const Wide wides[] = { { 429, 120, R (285, 6, 45, 36), R (330, 6, 85, 36) },
                           { 370, 96, R (246, 4, 35, 29), R (281, 4, 85, 29) },
                           { 600, 120, R (285, 6, 45, 36), R (330, 6, 256, 36) } };
    for (const auto& c : wides)
    {
        panel.setSize (c.w, c.h);
        EXPECT_EQ (panel.getFrequencyCaption().getBounds(), c.caption) << c.w;
        EXPECT_EQ (panel.getFrequencySlider().getBounds(), c.slider) << c.w;
        // The margin is rounded down to whole pixels: 6 for a height of 120, 4 for 96.
        EXPECT_LE (panel.getQSlider().getRight(), c.w - c.h / 20) << c.w;
    }
    // A tiny one never goes negative.
    panel.setSize (10, 10);
    EXPECT_GE (panel.getFrequencySlider().getWidth(), 0);
    EXPECT_EQ (panel.getAddButton().getWidth(), 10);
}

TEST_F (BandEditor, TheBandsTypeLightsItsButton)
{
    struct Case
    {
        unsigned type;
        int lit;
    };
    // Types above 6 are taken as 6.
    const Case cases[] = { { 0, -1 }, { 1, 4 }, { 2, 5 }, { 3, 1 }, { 4, 0 }, { 5, 2 }, { 6, 3 }, { 7, 3 }, { 0xffffffff, 3 } };
    for (const auto& c : cases)
    {
        band.type = c.type;
        // The same pointer is bound on every pass, so binding has to read the type again.
        // Returning early for an unchanged pointer would leave the previous case's button lit.
        panel.setEQControlData (&band);
        EXPECT_EQ (litButton(), c.lit) << "type " << c.type;
    }
    // The two tables must be inverses for the six buttons. Button 3, for example, stands for type
    // 6, and type 6 has to lead back to button 3. Changing one table alone breaks this.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (HeadsetHeadphonesEQControlPanel::buttonOfType[HeadsetHeadphonesEQControlPanel::typeOfButton[(size_t) i]], i);
}

TEST_F (BandEditor, ATypeClickWritesOnlyANewType)
{
    panel.setEQControlData (&band); // peaking: button 0
    click (panel.getTypeButton (0));
    EXPECT_EQ (litButton(), 0) << "the highlight the click took is restored";
    EXPECT_TRUE (band.writes.isEmpty());
    EXPECT_EQ (changes, 0);

    click (panel.getTypeButton (3));
    EXPECT_EQ (band.writes, juce::StringArray ("type 6"));
    EXPECT_EQ (litButton(), 3);
    EXPECT_EQ (changes, 1);

    // Unbound, a click writes nothing (the buttons are disabled as well).
    panel.setEQControlData (nullptr);
    // The log still holds the one entry from the click on button 3, so a size of 1 means that
    // nothing was added.
    click (panel.getTypeButton (1));
    EXPECT_EQ (band.writes.size(), 1);
    EXPECT_EQ (changes, 1);
}

TEST_F (BandEditor, SlidersReachTheirEndsAndWriteTheBand)
{
    panel.setEQControlData (&band);
    struct Case
    {
        TextSlider& slider;
        const char* top;
        const char* bottom;
        // Lambdas without captures convert to plain function pointers, so each row can name the
        // field it reads. The field is read after the drag, not when the table is built.
        float (*value) (const FakeBand&);
        float topValue, bottomValue;
    };
    const Case cases[] = {
        { panel.getFrequencySlider(), "20000Hz", "20Hz", [] (const FakeBand& b) { return b.frequency; }, 20000.0f, 20.0f },
        { panel.getGainSlider(), "12.0dB", "-12.0dB", [] (const FakeBand& b) { return b.gain; }, 12.0f, -12.0f },
        { panel.getQSlider(), "10.0", "0.1", [] (const FakeBand& b) { return b.q; }, 10.0f, 0.1f },
    };
    for (const auto& c : cases)
    {
        const auto centre = c.slider.getLocalBounds().getCentre();
        // Dragging up raises the value. 400 px is more than the whole range needs, so the value
        // has to stop at its limit, and the comparison with that limit is exact.
        pressAndDrag (c.slider, centre, { 0, -400 });
        EXPECT_EQ (c.slider.getValueLabel().getText(), c.top);
        EXPECT_EQ (c.value (band), c.topValue);
        pressAndDrag (c.slider, centre, { 0, 400 });
        EXPECT_EQ (c.slider.getValueLabel().getText(), c.bottom);
        EXPECT_EQ (c.value (band), c.bottomValue);
    }
    // Each drag yields one write and one change callback, although the slider travels far: two
    // drags on three sliders make six.
    EXPECT_EQ (band.writes, juce::StringArray ({ "frequency", "frequency", "gain", "gain", "q", "q" }));
    EXPECT_EQ (changes, 6);

    // The gain moves in tenths.
    auto& gain = panel.getGainSlider();
    // The loop left the gain at its bottom end, so one wheel step up goes from -12.0 to -11.9.
    gain.mouseWheelMove (mouseAt (gain, gain.getLocalBounds().getCentre()), wheel (0, 1));
    EXPECT_EQ (panel.getGainSlider().getValueLabel().getText(), "-11.9dB");
}

TEST_F (BandEditor, ReadOnlyFieldsAreGreyAndInert)
{
    // The gain has no read-only switch in the fake band, which makes it the control case: it keeps
    // its colour and still accepts a drag while its neighbours refuse.
    band.typeReadOnly = band.frequencyReadOnly = band.qReadOnly = true;
    panel.setEQControlData (&band);
    EXPECT_EQ (textColour (panel.getFrequencySlider()), grey);
    EXPECT_EQ (textColour (panel.getQSlider()), grey);
    EXPECT_EQ (textColour (panel.getGainSlider()), band.colour) << "gain is editable: the band's colour";
    EXPECT_FALSE (panel.getTypeButton (2).isEnabled());

    click (panel.getTypeButton (2));
    for (auto* s : { &panel.getFrequencySlider(), &panel.getQSlider() })
        pressAndDrag (*s, { 40, 18 }, { 0, -100 });
    EXPECT_TRUE (band.writes.isEmpty());
    EXPECT_EQ (changes, 0);

    pressAndDrag (panel.getGainSlider(), { 40, 18 }, { 0, -400 });
    EXPECT_EQ (band.writes, juce::StringArray ("gain"));
}

TEST_F (BandEditor, UnboundOrDisabledShowsTheLastBandGreyed)
{
    band.type = 5;
    // An enabled band is bound first so that the editor has values to keep. Without this step
    // there would be no last band to show.
    panel.setEQControlData (&band);
    EXPECT_EQ (textColour (panel.getFrequencySlider()), band.colour);
    EXPECT_EQ (panel.getFrequencySlider().getValueLabel().getText(), "1000Hz");

    // The two causes are tried apart: first no band at all, with the enable flag left on, then a
    // bound band that is switched off. The casts give both list entries one type, which the loop
    // needs to deduce the list.
    for (IControlData* binding : { (IControlData*) nullptr, (IControlData*) &band })
    {
        band.enable = binding == nullptr ? 1u : 0u;
        panel.setEQControlData (binding);
        for (auto* s : { &panel.getFrequencySlider(), &panel.getGainSlider(), &panel.getQSlider() })
        {
            EXPECT_EQ (textColour (*s), grey);
            EXPECT_FALSE (s->isInteractive());
        }
        EXPECT_EQ (panel.getFrequencySlider().getValueLabel().getText(), "1000Hz") << "the last value stays";
        EXPECT_EQ (panel.getGainSlider().getValueLabel().getText(), "3.0dB");
        EXPECT_EQ (litButton(), 2) << "and so does the lit type";
        EXPECT_FALSE (panel.getTypeButton (0).isEnabled());
    }
    auto image = snapshot (panel, 400, 120, "micpages_band_editor_unbound");
    // x 102 is the first divider's position at this size, and y 60 is halfway down, clear of its
    // ends.
    EXPECT_TRUE (pixelIs (image, 102, 60, juce::Colour (0xff0e0e11), 10)) << "first divider";
}

TEST_F (BandEditor, AddAndRemoveReachTheListener)
{
    click (panel.getAddButton());
    click (panel.getRemoveButton());
    // The third click must leave no entry, so the list below ends after the first two.
    panel.getAddButton().enabled = false;
    click (panel.getAddButton());
    EXPECT_EQ (listener.calls, juce::StringArray ({ "add", "remove" }));
    EXPECT_EQ (panel.getAddButton().text, "Add Band");
    EXPECT_EQ (panel.getRemoveButton().text, "Remove Band");

    HeadsetHeadphonesEQControlPanel noListener (nullptr, &shared.lnf);
    click (noListener.getAddButton()); // nobody to tell: nothing happens
}

TEST_F (BandEditor, BoundScreenshot)
{
    panel.setEQControlData (&band);
    auto image = snapshot (panel, 400, 120, "micpages_band_editor_bound");
    // Both samples lie near the top of a type button and level with its centre: x 133 in button 0,
    // which spans 108 to 159, and x 190 in button 2, which spans 165 to 216.
    EXPECT_TRUE (pixelIs (image, 133, 12, juce::Colour (0xff23bcba), 20)) << "peaking lit";
    EXPECT_TRUE (pixelIs (image, 190, 12, juce::Colour (0xff0e0e11))) << "notch unlit";
    EXPECT_GT (countPixels (image, band.colour, { 330, 6, 85, 108 }, 40), 20) << "values in the band's colour";
}

TEST (EQContainer, PlacesTwoPanelsAroundTheDivider)
{
    SharedLookAndFeel shared;
    HeadsetHeadphoneEQContainerPanel frame (&shared.lnf);
    EXPECT_EQ (frame.splitX, 150);
    // Both child pointers are still unset here, so the layout has to check them before use.
    frame.resized(); // no children yet: nothing to place
    juce::Component left, right;
    frame.leftComponent = &left;
    frame.rightComponent = &right;
    frame.addAndMakeVisible (left);
    frame.addAndMakeVisible (right);
    // Setting the bounds runs the layout. The divider takes the single column at splitX, so the
    // right child starts at 151 and gets 400 - 151 = 249.
    frame.setBounds (0, 0, 400, 120);
    EXPECT_EQ (left.getBounds(), juce::Rectangle<int> (0, 0, 150, 120));
    EXPECT_EQ (right.getBounds(), juce::Rectangle<int> (151, 0, 249, 120));

    auto image = snapshot (frame, 400, 120, "micpages_eq_container");
    EXPECT_TRUE (pixelIs (image, 150, 60, juce::Colour (0xff0e0e11), 10)) << "divider";
    EXPECT_TRUE (pixelIs (image, 150, 2, juce::Colour (0xff1e1d1f))) << "the divider stops 6 from the top";

    frame.splitX = 500; // wider than the frame: the right child gets nothing
    // The frame keeps its size, so the layout is run by hand to pick up the new split. The split
    // is held to the frame's width, which keeps the right child's width at 0 instead of -101.
    frame.resized();
    EXPECT_EQ (left.getWidth(), 400);
    EXPECT_EQ (right.getBounds(), juce::Rectangle<int> (400, 0, 0, 120));
}
