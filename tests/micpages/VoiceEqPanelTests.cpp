// The de-esser, bass-enhance and exciter panels, and the voice presets on a recording device.

#include "MicPagesTestSupport.h"
#include "VoiceEqTestSupport.h"

#include "micpages/BassEnhancePanel.h"
#include "micpages/DeesserPanel.h"
#include "micpages/ExciterPanel.h"
#include "micpages/HeadsetEQPreset.h"

#include <bit>

using namespace olvex::test;
using RH = RecordingHeadset;

// One table drives the three panels through references to their base, EffectPanel, so a rule
// checked here holds for the three alike. The maximum is the one limit that differs by kind: 10
// for the bass panel, 100 for the other two.
TEST (EffectPanels, EachRegistersItselfAndItsHelpOpensItsScene)
{
    SharedLookAndFeel shared;
    DeesserPanel deesser (&shared.lnf);
    BassEnhancePanel bass (&shared.lnf);
    ExciterPanel exciter (&shared.lnf);
    struct Case
    {
        olvex::micpages::EffectPanel& panel;
        const char* registryName;
        const char* title;
        const char* scene;
        double maximum;
    };
    const Case cases[] = { { deesser, "DeesserPanel", "DE-ESSER", "De-Esser", 100.0 },
                           { bass, "BassEnhancePanel", "BASS ENHANCE", "BassEnhance", 10.0 },
                           { exciter, "ExciterPanel", "EXCITER", "Exciter", 100.0 } };
    for (const auto& c : cases)
    {
        c.panel.setSize (170, 96);
        EXPECT_EQ (c.panel.getComponentID(), c.registryName);
        EXPECT_EQ (c.panel.titleLabel.getText(), c.title);
        int calls = 0;
        c.panel.onAmountChanged = [&calls] { ++calls; };
        // Asks for 5 beyond the top, so 105 has to end at 100 and 15 at 10. The message loop does
        // not run before calls is checked, so the report must arrive while setValue is still
        // running.
        c.panel.amountPot.setValue (c.maximum + 5.0, juce::sendNotification);
        EXPECT_EQ (c.panel.amountPot.getValue(), c.maximum) << c.title;
        EXPECT_EQ (calls, 1) << c.title;

        HelpHost host (c.panel);
        c.panel.tutorial = host.tutorial;
        EXPECT_TRUE (host.startedFromHelp (c.panel.helpButton, c.scene)) << c.title;
    }
}

TEST (EffectPanels, BassStylesAreOneRadioGroupReportedOnEveryClick)
{
    SharedLookAndFeel shared;
    BassEnhancePanel panel (&shared.lnf);
    panel.setSize (170, 96);
    EXPECT_EQ (panel.selectedStyle, 0);
    EXPECT_TRUE (panel.styleButtons[0].getToggleState());

    std::vector<int> reported;
    // Reads selectedStyle at the moment of the report, so the panel has to store the new style
    // before it calls onStyleChanged; the other way round, the first entry would be 0 instead of
    // 2.
    panel.onStyleChanged = [&] { reported.push_back (panel.selectedStyle); };
    // triggerClick delivers its click through the message loop, which is why the loop is pumped
    // before anything is checked. The second click lands on the button that is already on: a
    // report sent only on a change of toggle state would leave one entry here, not two.
    panel.styleButtons[2].triggerClick();
    runMessageLoopUntil ([&] { return ! reported.empty(); }, 2000);
    panel.styleButtons[2].triggerClick();
    runMessageLoopUntil ([&] { return reported.size() == 2; }, 2000);
    EXPECT_EQ (reported, (std::vector<int> { 2, 2 }));
    EXPECT_TRUE (panel.styleButtons[2].getToggleState()) << "the selected one stays selected";
    EXPECT_FALSE (panel.styleButtons[0].getToggleState());

    // Narrow: the row half as high again and, where one line would run under the help button,
    // the title on two lines; between, one line left of the button. The exciter only heightens it.
    ExciterPanel exciter (&shared.lnf);
    struct Width
    {
        int w;
        const char* title;
        int titleWidth, height;
    };
    // At 140 the title gives up 25 px for the help button (115 = 140 - 25) and still fits on one
    // line. At 120 it breaks in two and takes the full width again. The row is 19 px high at 170
    // and 28 px at both narrower widths.
    for (auto [w, text, titleWidth, height] : { Width { 170, "BASS ENHANCE", 170, 19 }, Width { 140, "BASS ENHANCE", 115, 28 },
                                                Width { 120, "BASS \n ENHANCE", 120, 28 } })
    {
        SCOPED_TRACE (w);
        panel.setSize (w, 96);
        exciter.setSize (w, 96);
        const auto& title = panel.titleLabel;
        EXPECT_EQ (title.getText(), text);
        EXPECT_EQ (title.getWidth(), titleWidth);
        EXPECT_EQ (title.getHeight(), height);
        // Measured for one-line titles alone, since the width of a text with a line break says
        // nothing about its lines. The label's border is taken off first, because the text has
        // just the inside to itself.
        if (! title.getText().containsChar ('\n'))
        {
            EXPECT_LE (title.getFont().getStringWidthFloat (title.getText()),
                       (float) title.getBorderSize().subtractedFrom (title.getLocalBounds()).getWidth())
                << "whole, not squeezed";
        }
        // Over the three widths this pins narrowestWidth (96) between two bounds: one line at 140
        // means it is at most 140, two lines at 120 means it is above 120.
        EXPECT_EQ (panel.narrowestWidth (96) <= w, ! title.getText().containsChar ('\n'));
        EXPECT_EQ (exciter.titleLabel.getHeight(), height);
        EXPECT_EQ (exciter.titleLabel.getText(), "EXCITER");
    }
    snapshot (panel, 170, 96, "micpages_voice_eq_bass_enhance");
}

TEST (EffectPanels, TheDeesserTitleStaysClearOfItsHelpButton)
{
    SharedLookAndFeel shared;
    DeesserPanel panel (&shared.lnf);
    // One width on either side of the change: at 130 the label keeps the whole width, at 95 it is
    // cut to 70, which is 25 less, to make room for the button.
    for (int w : { 130, 95 })
    {
        panel.setSize (w, 96);
        const auto& title = panel.titleLabel;
        // Text wider than the label's inside is drawn narrower (squeezed) to fit it.
        const auto text = juce::jmin (title.getFont().getStringWidthFloat (title.getText()),
                                      (float) (title.getWidth() - title.getBorderSize().getLeftAndRight()));
        // The text is centred in its label, so its right edge is the label's middle plus half the
        // drawn width. The label itself may run under the button at full width; what must stay
        // clear of it is the text.
        const auto right = (float) title.getX() + (float) title.getWidth() / 2.0f + text / 2.0f;
        EXPECT_LE (right, (float) panel.helpButton.getX()) << w;
        EXPECT_EQ (title.getWidth(), w == 130 ? 130 : w - 25) << w << ": full width where it fits";
    }
}

TEST (EffectPanels, TheExciterFrequencyIsClampedAndReported)
{
    SharedLookAndFeel shared;
    ExciterPanel panel (&shared.lnf);
    // A small panel keeps the field a control: its arrows shown and its number readable (it
    // once dropped the arrows under a knob of 75 px and shrank the number to the knob's square).
    for (auto [w, h] : { std::pair { 170, 96 }, { 260, 130 } })
    {
        panel.setSize (w, h);
        auto& field = panel.frequencySlider;
        EXPECT_TRUE (field.getDecrementButton().isVisible() && field.getIncrementButton().isVisible()) << w << " x " << h;
        EXPECT_GE (field.getValueLabel().getFont().getHeight(), 9.0f) << w << " x " << h;
        EXPECT_GT (field.getX(), panel.amountPot.getRight()) << "beside the knob, in the right half";
        EXPECT_LE (field.getRight(), w);
    }

    // The range is 600 to 5000: 1200 passes, 100 is raised to 600 and 9000 is lowered to 5000.
    // Each result differs from the one before it, so three entries make three reports; an entry
    // that clamps to the value already held would not show whether it is reported.
    int calls = 0;
    panel.onFrequencyChanged = [&] { ++calls; };
    for (auto [typed, expected] : { std::pair { "1200", 1200.0 }, { "100", 600.0 }, { "9000", 5000.0 } })
        EXPECT_EQ (typeIntoLabel (panel.frequencySlider, panel.frequencySlider.getValueLabel(), typed), expected);
    EXPECT_EQ (calls, 3);
    snapshot (panel, 260, 130, "micpages_voice_eq_exciter");
}

namespace
{
// Starts each test with the headset's preset list and an empty device, where an id not yet held
// reads 0. The tests then apply presets to the device and ask which one it now matches.
struct Presets : ::testing::Test
{
    Presets() { HeadsetEQPreset::buildPresets (list, HeadphoneEQHost::Headset); }

    // Throws on an unknown name, so a mistyped preset fails the test with that name instead of
    // handing on a null pointer.
    const HeadsetEQPreset& named (const char* name)
    {
        for (auto* p : list)
            if (p->name == name)
                return *p;
        throw std::runtime_error (name);
    }

    /** The name matching shows: the first preset that matches, else "Select EQ Preset". */
    juce::String shown()
    {
        for (auto* p : list)
            if (p->matches (device))
                return p->name;
        return "Select EQ Preset";
    }

    juce::OwnedArray<HeadsetEQPreset> list;
    RecordingHeadset device;
};
} // namespace

TEST_F (Presets, ApplyingWritesEachBandInOrderAndDisablesTheRest)
{
    // The presets match in mode 1, which is id 18. It is held and not set, so the list of writes
    // begins with the preset's own.
    device.hold (18, 1);
    named ("High Pitched Voice").applyTo (device);
    ASSERT_EQ (device.writes.size(), 4u * 5u + 5u);
    // A band takes five ids from 64 + 5 * band: enable, type, gain, frequency, Q. The writes do
    // not follow the ids: frequency (67) goes out before gain (66). Four bands in use give 4 * 5
    // writes, and the five others get one each.
    EXPECT_EQ (std::vector<RH::Write> (device.writes.begin(), device.writes.begin() + 5),
               (std::vector<RH::Write> { RH::u (64, 1), RH::u (65, 2), RH::f (67, 125.0f), RH::f (66, 0.0f),
                                         RH::f (68, 0.7f) }));
    // Writes 15 to 19 belong to band 3, whose ids start at 64 + 5 * 3 = 79 and end with its Q at
    // 83.
    EXPECT_EQ (device.writes[15], RH::u (79, 1));
    EXPECT_EQ (device.writes[19], RH::f (83, 0.7f));
    // A band not in use gets its enable cleared and nothing else: band 4 is write 20 on id 84,
    // band 8 is write 24 on id 104.
    for (int b = 4; b < 9; ++b)
        EXPECT_EQ (device.writes[(size_t) (20 + b - 4)], RH::u (64 + 5 * (unsigned) b, 0));
    EXPECT_EQ (shown(), "High Pitched Voice");

    // matches has to look at the bands a preset leaves off as well, or an extra band switched on
    // would go unnoticed.
    device.hold (84, 1); // a fifth band
    EXPECT_EQ (shown(), "Select EQ Preset");
    device.hold (84, 0);
    EXPECT_EQ (shown(), "High Pitched Voice");

    named ("Deep Low Pitched Voice").applyTo (device);
    EXPECT_EQ (shown(), "Deep Low Pitched Voice");
    device.holdF (68, 0.71f);
    EXPECT_EQ (shown(), "Select EQ Preset");

    named ("No EQ").applyTo (device);
    EXPECT_EQ (shown(), "No EQ");
    device.hold (18, 0);
    EXPECT_EQ (shown(), "Select EQ Preset") << "every preset is of mode 1";
}

TEST_F (Presets, TheTwoTablesDifferInTheirDefaultCurve)
{
    ASSERT_EQ (list.size(), 7);
    const char* names[] = { "No EQ", "Default Curve", "Deep Low Pitched Voice", "Low Pitched Voice",
                            "Mid Pitched Voice", "High Pitched Voice", "Higher Pitched Voice" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (list[i]->name, names[i]);

    device.hold (18, 1);
    named ("Default Curve").applyTo (device);
    // Id 74 is the enable of band 2 (64 + 5 * 2), the first band on which the two default curves
    // differ.
    EXPECT_EQ (device.getParameterU (HeadsetAudioParameters (74)), 0u) << "headset: bands 2 to 8 off";
    EXPECT_EQ (device.valueF (67), 65.0f);

    juce::OwnedArray<HeadsetEQPreset> mic;
    HeadsetEQPreset::buildPresets (mic, HeadphoneEQHost::Mic);
    RecordingHeadset micDevice (HeadphoneEQHost::Mic);
    micDevice.hold (18, 1);
    mic[1]->applyTo (micDevice);
    EXPECT_EQ (micDevice.getParameterU (HeadsetAudioParameters (74)), 1u) << "Mic: bands 0 to 2 on";
    // Compared as raw bits, since a rounded decimal would be another float: below, 36.949f on the
    // same id is enough to break the match.
    EXPECT_EQ (micDevice.values[67], 0x4213CBC5u);
    EXPECT_EQ (micDevice.values[66], 0xC04027F6u);
    EXPECT_TRUE (mic[1]->matches (micDevice));
    micDevice.holdF (67, 36.949f); // the decimal shown is not the stored float
    EXPECT_FALSE (mic[1]->matches (micDevice));
}

#include "micpages/EQGuideContainer.h"
#include "micpages/PanelKit.h"

TEST (EQGuideContainer, DrawsItsCaptionCentredAndInsideTheArea)
{
    SharedLookAndFeel shared;
    const auto font = olvex::micpages::boldFont (shared.lnf, 13.2f);
    const auto textWidth = juce::roundToInt (juce::TextLayoutCompat::getStringWidth (font, "EQ GUIDES"));
    const auto captionPixels = [] (const juce::Image& image, juce::Rectangle<int> area)
    { return countPixels (image, juce::Colour (0xffa5a2a9), area, 60); };

    struct Case
    {
        int areaX, areaWidth;
    };
    for (auto c : { Case { 20, 288 }, Case { 10, 50 } })
    {
        // Starts transparent, so a pixel of the caption's colour can only come from draw. The
        // inner scope ends the Graphics before the pixels are read, so that its drawing is
        // complete.
        juce::Image image (juce::Image::ARGB, 340, 60, true);
        {
            juce::Graphics g (image);
            EQGuideContainer::draw (g, juce::Rectangle<int> (c.areaX, 7, c.areaWidth, 41).toFloat(), "EQ GUIDES", font, 14.0f);
        }
        const juce::Rectangle<int> area (c.areaX, 7, c.areaWidth, 41);
        // The place where the caption may appear: the text plus 12 px, centred, but kept 6 px
        // inside the area's sides. For the area at x 10 and 50 wide that leaves at most x 16 to
        // 54, the case of a caption too long for its area.
        const auto box = juce::Rectangle<int> (area.getCentreX() - (textWidth + 12) / 2, 7, textWidth + 12, 14)
                             .getIntersection (area.reduced (6, 0));
        EXPECT_GT (captionPixels (image, box), 10) << c.areaWidth;
        // The count over the whole image equals the count in the box, so nothing is drawn outside
        // it. One pixel of margin allows for smoothed edges.
        EXPECT_EQ (captionPixels (image, image.getBounds()), captionPixels (image, box.expanded (1))) << c.areaWidth;
    }
}
