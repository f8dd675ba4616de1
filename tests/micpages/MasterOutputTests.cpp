/*
 * Checks a narrow output panel: how its column is divided at several heights, what its meter
 * draws, that slider moves reach the owner's callback, and how little a meter tick repaints. The
 * tests share a fixture with one panel of 130 x 400 and set its levels directly or through
 * updateMeter. For the repaint test the panel sits in a window that collects the invalidated
 * areas. Painting just those areas over the previous picture must give the same pixels as painting
 * everything, so too small an area fails as surely as one outside the meter.
 */
#include "MicPagesTestSupport.h"

#include "micpages/MasterOutputUI.h"

#include <cstring>
#include <utility>

using namespace olvex::test;

namespace
{
const juce::Colour accent (0xff23bcba);

struct MasterOutput : ::testing::Test
{
    MasterOutput() { panel.setBounds (0, 0, 130, 400); }

    SharedLookAndFeel shared;
    MasterOutputUI panel { &shared.lnf };
};
} // namespace

TEST_F (MasterOutput, ColumnLayout)
{
    // 400 high: title 30, gap 11, lower section 200, an empty 30 px band, the meter takes the rest.
    EXPECT_EQ (panel.getMeterArea(), juce::Rectangle<float> (40, 41, 50, 129));
    EXPECT_EQ (panel.outputGainSlider.getBounds(), juce::Rectangle<int> (0, 235, 130, 147));
    EXPECT_EQ (panel.outputGainSlider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (panel.outputGainSlider.getTextBoxHeight(), 18);

    struct Case
    {
        int h;
        float meter;
        int slider;
    };
    // Title 30, gap 11, empty band 30 and lower section 200 add up to 271, so the meter has no
    // height there and grows by a pixel for each one above: 300 gives 29, 600 gives 329. At 40 the
    // slider has no room either.
    const Case cases[] = { { 40, 0, 0 }, { 271, 0, 147 }, { 300, 29, 147 }, { 600, 329, 147 } };
    for (const auto& c : cases)
    {
        panel.setSize (130, c.h);
        EXPECT_EQ (panel.getMeterArea().getHeight(), c.meter) << c.h;
        EXPECT_EQ (panel.outputGainSlider.getHeight(), c.slider) << c.h;
    }

    panel.setSize (130, 400);
    // The scale spreads 70 dB over the 129 px of the meter. 5 dB is about 9.2 px, and the peak
    // zone ends 1 px short of that, near 49.2; 15 dB ends the talk zone near 68.6.
    const auto zone = panel.getPeakZone();
    EXPECT_EQ (zone.getY(), 41.0f) << "Peak: 0 to -5 dB";
    EXPECT_NEAR (zone.getBottom(), 41.0f + 129.0f * 5.0f / 70.0f - 1.0f, 1e-4);
    EXPECT_NEAR (panel.getTalkZone().getBottom(), 41.0f + 129.0f * 15.0f / 70.0f, 1e-4);
}

TEST_F (MasterOutput, MeterBarAndPeakLine)
{
    // x = 65 is the middle of the meter, which spans 40 to 90.
    auto inMeter = [] (const juce::Image& image, int y0, int y1) { return columnCount (image, 65, y0, y1, accent, 4); };

    // -80 lies below the scale's end at -70 and has to be held at the bottom edge, not drawn
    // beneath it.
    panel.meterLevel = panel.meterPeak = -80.0f;
    auto image = snapshot (panel, 130, 400, "micpages_master_output_silent");
    EXPECT_EQ (inMeter (image, 41, 168), 0) << "no bar";
    // The line is centred on the edge at y = 170 and may be shared between rows 169 and 170, so
    // their green values are added.
    EXPECT_GT (image.getPixelAt (65, 169).getGreen() + image.getPixelAt (65, 170).getGreen(), 0xa0)
        << "the peak line on the bottom edge";

    panel.meterLevel = 0.0f;
    image = snapshot (panel, 130, 400, "micpages_master_output_full");
    EXPECT_EQ (inMeter (image, 41, 169), 128) << "from the top edge to 1 px above the bottom";

    panel.meterLevel = -12.0f;
    panel.meterPeak = -4.0f;
    snapshot (panel, 130, 400, "micpages_master_output_talking");
}

TEST_F (MasterOutput, EveryWayOfMovingTheSliderCallsTheOwner)
{
    int calls = 0;
    panel.outputGainSlider.setValue (1.0, juce::sendNotificationSync); // no callback yet: nothing happens
    panel.onOutputGainChanged = [&] { ++calls; };

    panel.outputGainSlider.setValue (6.5, juce::sendNotificationSync);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (panel.outputGainSlider.getTextFromValue (6.5), "6.5dB");
    EXPECT_EQ (textBoxOf (panel.outputGainSlider).getText(), "6.5dB");

    // One key press moves the slider by its step of 0.1.
    EXPECT_TRUE (panel.outputGainSlider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (calls, 2);
    EXPECT_DOUBLE_EQ (panel.outputGainSlider.getValue(), 6.6);

    typeInto (panel.outputGainSlider, "3.2");
    EXPECT_EQ (calls, 3);
    EXPECT_DOUBLE_EQ (panel.outputGainSlider.getValue(), 3.2);
}

namespace
{
/** The panel as the child of a window that collects the areas its repaints mark. */
struct MarkingWindow final : juce::Component
{
    explicit MarkingWindow (juce::Component& child)
    {
        setBounds (child.getBounds());
        addAndMakeVisible (child);
        setVisible (true);
        // Installed last, so the repaints caused by setting up the window are not collected. JUCE
        // takes ownership of the object.
        setCachedComponentImage (new Marks (*this));
    }
    // Marks refers to this window, so it is removed while marked still exists; the base class
    // would delete it only after that member is gone.
    ~MarkingWindow() override { setCachedComponentImage (nullptr); }

    /** The window as it was, with the marked areas painted again. */
    juce::Image repainted (const juce::Image& before)
    {
        auto image = before.createCopy();
        juce::Graphics g (image);
        if (! marked.isEmpty() && g.reduceClipRegion (marked))
            paintEntireComponent (g, true);
        return image;
    }
    juce::Image whole()
    {
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (image);
        paintEntireComponent (g, true);
        return image;
    }

    juce::RectangleList<int> marked;

    struct Marks final : juce::CachedComponentImage
    {
        explicit Marks (MarkingWindow& w) : window (w) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (window.getLocalBounds()); }
        // Returning false tells JUCE that the repaint is dealt with here, so it is not passed on.
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            window.marked.add (area);
            return false;
        }
        void releaseResources() override {}
        MarkingWindow& window;
    };
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly), y (b, juce::Image::BitmapData::readOnly);
    // Rows are compared one at a time because the bytes between the end of a row and the next are
    // not picture data. Both images must have the same size and pixel format.
    for (int row = 0; row < a.getHeight(); ++row)
        if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (a.getWidth() * x.pixelStride)) != 0)
            return false;
    return true;
}
} // namespace

TEST_F (MasterOutput, ATickRepaintsOnlyTheMeterRowsThatMoved)
{
    MarkingWindow window (panel);
    auto shown = window.whole();
    // One pixel is added on each side because the peak line reaches over the meter's edge.
    const auto column = panel.getMeterArea().expanded (1.0f).getSmallestIntegerContainer();
    // Up at once, the same again (nothing moves), falling, silence drawn down once, up again.
    for (const auto level : { 0.5f, 0.5f, 0.1f, 0.1f, 0.0f, 0.9f })
    {
        SCOPED_TRACE (level);
        window.marked.clear();
        const auto before = std::pair { panel.meterLevel, panel.meterPeak };
        panel.updateMeter (level);
        const auto moved = before != std::pair { panel.meterLevel, panel.meterPeak };
        // Works both ways: a tick that moves neither level nor peak must mark nothing, and one
        // that moves either must mark something.
        EXPECT_EQ (window.marked.isEmpty(), ! moved);
        EXPECT_TRUE (column.contains (window.marked.getBounds()) || window.marked.isEmpty()) << window.marked.getBounds().toString();
        const auto whole = window.whole();
        EXPECT_TRUE (samePixels (window.repainted (shown), whole)) << "the marked rows hold the whole change";
        shown = whole;
    }
}
