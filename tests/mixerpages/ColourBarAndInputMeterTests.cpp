// The knob strips' colour bar (menu, selector, reset, the display's pane) and the input meter that
// reads the page's software mixer, also across a hand-over to another mixer.
#include "ColourBarTestAccess.h"
#include "MixerPagesTestSupport.h"
#include "../systemaudio/MixingManagerTestSupport.h"

#include "mixerpages/MixScreenInputPeakMeter.h"
#include "mixerpages/MixerColourBarComponent.h"

namespace olvex::test
{
namespace
{
// Keeps every highlight in the order it came, so a test can check both the one sent on
// construction and the latest one.
struct Pane : ITitleSourceColourPaneChangeListener
{
    void setMainColourHighlight (juce::Colour c) override { highlights.push_back (c); }
    std::vector<juce::Colour> highlights;
};

struct StripListener : MixerColourBarComponent::Listener
{
    void colourBarColourChanged() override { ++changes; }
    int changes = 0;
};

// Makes a right click without a real mouse, for handing straight to mouseUp(). The press has the
// same place and time as the release and the dragged flag is off, so it counts as a click and not
// as the end of a drag.
juce::MouseEvent rightClick (juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 3.0f },
                             juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             { 5.0f, 3.0f }, now, 1, false);
}

// Looks through the top-level windows only and returns the first of the wanted type, or null. The
// pointer is not owned and goes stale once the window closes, so callers look again each time they
// wait.
template <typename T>
T* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* found = dynamic_cast<T*> (desktop.getComponent (i)))
            return found;
    return nullptr;
}

class ColourBarTest : public MixerPagesTest
{
protected:
    // The bar sits in a real desktop window, since a click on it opens further windows. Its width
    // of 120 is the number the selector's size is checked against.
    void SetUp() override
    {
        MixerPagesTest::SetUp();
        window.setLookAndFeel (&look);
        window.setBounds (100, 100, 200, 120);
        window.addAndMakeVisible (bar);
        bar.setBounds (20, 20, 120, 8);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    // The order matters: first the modal state ends and menus close, then the message loop runs
    // until the call-out has really gone, and only then is the window it belongs to taken down.
    // Stopping earlier would leave the call-out to the next test.
    void TearDown() override
    {
        // The call-out deletes itself when its modal state ends.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::CallOutBox>() == nullptr; })) << "waited for the call-out to go";
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    // Filled in by a lambda run on the spot, because the bar below reads the colour while it is
    // being constructed.
    std::shared_ptr<faderData> fader = [] {
        auto f = std::make_shared<faderData>();
        f->faderColourBarColour = 0xff3366cc;
        return f;
    }();
    Pane pane;
    StripListener strip;
    juce::Component window;
    // Must stay the last member. Its constructor already reports a colour to the pane and takes
    // the strip and the record, so these have to exist before it; on destruction it goes first,
    // before the window it is a child of.
    MixerColourBarComponent bar { &pane, &strip, fader };
};

TEST_F (ColourBarTest, StartsFromTheRecordAndShowsRedWhileTheMuteButtonIsOn)
{
    EXPECT_EQ (bar.getColour(), juce::Colour (0xff3366cc));
    EXPECT_EQ (pane.highlights, (std::vector<juce::Colour> { juce::Colour (0xff3366cc) }));
    // The record is shared with the bar, so setting the flag is enough: getColour() looks at it on
    // each call, and nobody has to be told.
    fader->buttonMuteState = true;
    EXPECT_EQ (bar.getColour(), juce::Colour (0xffff0000));
}

TEST_F (ColourBarTest, WithoutADefaultARightClickOpensTheSelectorWhoseChangesReachStripAndDisplay)
{
    bar.mouseUp (rightClick (bar));
    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::CallOutBox>() != nullptr; })) << "waited for the call-out";
    auto* box = findOnDesktop<juce::CallOutBox>();
    juce::ColourSelector* selector = nullptr;
    // The call-out holds its content as a direct child, so one level of search is enough.
    for (auto* child : box->getChildren())
        if (auto* s = dynamic_cast<juce::ColourSelector*> (child))
            selector = s;
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getCurrentColour(), juce::Colour (0xff3366cc));
    EXPECT_EQ (selector->getWidth(), 120) << "as wide as the bar, square";
    saveSnapshot (box->createComponentSnapshot (box->getLocalBounds()), "colour_bar_selector");

    // The colour is given half transparent on purpose, with an alpha of 0x80; bar and display must
    // both end up with 0xff.
    selector->setCurrentColour (juce::Colour (0x80ff8800)); // notifies asynchronously
    ASSERT_TRUE (runMessageLoopUntil ([&] { return strip.changes == 1; })) << "waited for the selector's change";
    EXPECT_EQ (bar.getColour(), juce::Colour (0xffff8800)) << "opaque";
    EXPECT_EQ (pane.highlights.back(), juce::Colour (0xffff8800));
}

TEST_F (ColourBarTest, WithADefaultTheMenuResetsToIt)
{
    bar.setDefaultColour (juce::Colour (0xff6cc16d));
    // The menu opens at once; looked at before the loop runs, as the menu closes itself when its
    // process loses the focus to another test's window on the shared display.
    bar.mouseUp (rightClick (bar));
    EXPECT_EQ (findOnDesktop<juce::CallOutBox>(), nullptr);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open";
    bool resultRun = false; // the menu's result is posted as it closes: a later message runs after it
    juce::MessageManager::callAsync ([&resultRun] { resultRun = true; });
    ASSERT_TRUE (runMessageLoopUntil ([&] { return resultRun; })) << "waited for the closed menu's result";
    EXPECT_EQ (strip.changes, 0) << "dismissed: nothing";

    // Calls the handler with the menu's result directly, as no click on the real menu is
    // simulated. Unlike the dismissal above, this has to count as exactly one change.
    MixerColourBarTestAccess::menuResult (bar, 2); // "Reset to Default Colour"
    EXPECT_EQ (bar.getColour(), juce::Colour (0xff6cc16d));
    EXPECT_EQ (strip.changes, 1);
    EXPECT_EQ (pane.highlights.back(), juce::Colour (0xff6cc16d));
    bar.setDefaultColour (juce::Colour (0xff6cc16d));

    // The default is current now: straight to the selector.
    bar.mouseUp (rightClick (bar));
    // The call-out is left open here; TearDown() closes it.
    ASSERT_TRUE (runMessageLoopUntil ([] { return findOnDesktop<juce::CallOutBox>() != nullptr; })) << "waited for the call-out";
}

// --- input meter ----------------------------------------------------------------------------------

struct KnobMeterMixer : FakeMixer
{
    explicit KnobMeterMixer (float l) : FakeMixer (HardwareType::MixScreen), level (l) {}
    // Left and right differ, so swapped channels would show, and knobs other than Music read zero,
    // so asking for the wrong one would show as well.
    std::pair<float, float> getStereoMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& k) override
    {
        return k == olvexMixerKnobTypes::Music ? std::pair { level, level / 2 } : std::pair { 0.0f, 0.0f };
    }
    // At a level of 80 this gives 60, which is neither the left channel's 80 nor the right one's
    // 40, so the peak value cannot simply be one of the two channels.
    float getMeterFromZeroToOneHundredForVirtualInputDevice (const olvexMixerKnobTypes& k) override
    {
        return k == olvexMixerKnobTypes::Music ? level * 0.75f : 0.0f;
    }
    float level;
};

TEST (InputPeakMeterTest, ReadsTheKnobFromWhicheverMixerThePageHoldsAndZeroWithout)
{
    // The meter is given the holder, not a mixer. It is built while the holder is still empty and
    // has to notice the mixer that is set later.
    SharedMixerControl mixer;
    MixScreenInputPeakMeter meter ("Music", olvexMixerKnobTypes::Music, mixer);
    EXPECT_EQ (meter.getName(), "Music");
    EXPECT_TRUE (meter.representsThisAudioSource ("Music"));
    EXPECT_FALSE (meter.representsThisAudioSource ("Chat"));
    EXPECT_TRUE (meter.getAudioSourceName().isEmpty());

    // Starting from -1 proves that the meter writes zeros when there is no mixer, and does not
    // just leave the values alone.
    float l = -1, r = -1;
    meter.getChannelsPeaks (l, r);
    EXPECT_EQ (std::pair (l, r), std::pair (0.0f, 0.0f)) << "no mixer";
    EXPECT_EQ (meter.getPeakValue(), 0.0f);

    mixer.set (std::make_shared<KnobMeterMixer> (80.0f));
    meter.getChannelsPeaks (l, r);
    EXPECT_EQ (std::pair (l, r), std::pair (80.0f, 40.0f));
    EXPECT_EQ (meter.getPeakValue(), 60.0f);

    // The hand-over swaps the mixer while a poll thread reads: each read sees one whole mixer.
    std::atomic<bool> done { false };
    // The two mixers can only give 80/40 or 20/10. A mixed pair such as 80/10 would mean that one
    // read had taken its channels from two mixers.
    std::thread poller ([&] {
        while (! done)
        {
            float a = 0, b = 0;
            meter.getChannelsPeaks (a, b);
            EXPECT_TRUE ((a == 80.0f && b == 40.0f) || (a == 20.0f && b == 10.0f));
        }
    });
    // Each turn replaces the mixer while the other thread may be in the middle of a read, so that
    // read has to keep its own mixer alive until it is done.
    for (int i = 0; i < 2000; ++i)
        mixer.set (std::make_shared<KnobMeterMixer> (i % 2 == 0 ? 20.0f : 80.0f));
    // The flag ends the loop, and the join has to come before the function returns, as the thread
    // uses the meter and the flag by reference.
    done = true;
    poller.join();
}

} // namespace
} // namespace olvex::test
