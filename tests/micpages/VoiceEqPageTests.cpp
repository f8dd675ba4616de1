// The voice EQ page over a recording headset, a Mic-shaped device through the adapter and a Mic
// of the simulated bus: bands, selection, keys, mode, presets, effects, spectrum, tutorial.

#include "../devices/DeviceTestSupport.h"
#include "MicPagesTestSupport.h"
#include "VoiceEqTestSupport.h"

#include "common/SettingsFile.h"
#include "micpages/HeadsetEQUI.h"
#include "micpages/MicVoiceEQParameterAdapter.h"
#include "ui/TutorialScenes.h"

using namespace olvex::test;
using RH = RecordingHeadset;
using olvex::TutorialTextScene;

namespace
{
// The add button's colour when no band is free.
const juce::Colour grey (0xffa5a2a9);

/** The page as a headset page owns it, with its tutorial, shown at w x h. */
struct PageRig
{
    explicit PageRig (std::shared_ptr<HeadsetParameterInterface> d = nullptr, IEQFftSource* source = nullptr,
                      int w = 1300, int h = 480)
        : slot (d)
    {
        // Built on the member slot, which outlives the page, and not on the parameter d, which is
        // gone once the constructor returns.
        page = std::make_unique<HeadsetEQUI> (slot, source, &shared.lnf);
        host.setSize (w, h);
        // addChildComponent leaves the page hidden, so a test can prepare the device first and
        // then trigger the work done on showing.
        host.addChildComponent (*page);
        page->setBounds (host.getLocalBounds());
        tutorial->setHost (&host);
        tutorial->setAlwaysOnTop (true);
        host.addChildComponent (*tutorial);
        page->setTutorial (tutorial);
    }

    // Cuts the links from page to tutorial and from tutorial to host while all three exist. The
    // members then go in reverse order: page, the rig's hold on the tutorial, host, slot,
    // look-and-feel.
    ~PageRig()
    {
        page->setTutorial (nullptr);
        tutorial->setHost (nullptr);
    }

    // Does its work on the change from hidden to visible; a page that is already shown has to be
    // hidden first, or this call has no effect.
    void show() { page->setVisible (true); }
    HeadsetEQDragControl& band (int b) { return page->getHandle (b); }
    juce::Colour addColour() { return page->getBandEditor().getAddButton().textColour; }
    juce::Colour removeColour() { return page->getBandEditor().getRemoveButton().textColour; }
    // Calls the handler directly, without a window or a message loop, so the effect can be checked
    // on the next line.
    void click (juce::Component& c) { c.mouseDown (mouseAt (c, { 3, 3 })); }

    SharedLookAndFeel shared;
    std::shared_ptr<HeadsetParameterInterface> slot;
    juce::Component host;
    std::shared_ptr<Tutorial> tutorial = std::make_shared<Tutorial>();
    // Declared last so that it is destroyed first, while the slot, the host and the look-and-feel
    // it was given are still there.
    std::unique_ptr<HeadsetEQUI> page;
};

// Fills bands of set 1 whatever the mode, so a test can start in mode 0 and find them once the
// page has switched. Band b gets type 4, gain 2, Q 1 and 200 * (b + 1) Hz, which is 800 Hz for
// band 3. Bands not listed stay off.
std::shared_ptr<RecordingHeadset> headsetWith (std::initializer_list<int> enabledBands, unsigned mode = 1)
{
    auto headset = std::make_shared<RecordingHeadset>();
    headset->hold (18, mode);
    for (int b : enabledBands)
        headset->holdBand (1, b, 1, 4, 2.0f, 200.0f * (float) (b + 1), 1.0f);
    return headset;
}
} // namespace

TEST (HeadsetEQUI, AddingAndRemovingBandsMovesSelectionAndButtonColours)
{
    auto headset = headsetWith ({ 0, 1 });
    PageRig rig (headset);
    rig.show();
    EXPECT_TRUE (rig.band (0).isSelected()) << "the first enabled band";
    EXPECT_EQ (rig.addColour(), juce::Colour (0xffffca14)) << "band 2's colour";

    // Drops the writes made while the page was built and shown.
    headset->writes.clear();
    rig.click (rig.page->getBandEditor().getAddButton());
    // Band 2 of set 1 starts at 64 + 10 = 74, so its type is 75, gain 76, frequency 77 and Q 78.
    // Enable goes last, after the values the band is to start with.
    EXPECT_EQ (headset->writes, (std::vector<RH::Write> { RH::u (75, 4), RH::f (77, 1000.0f), RH::f (78, 0.7f),
                                                          RH::u (74, 1) }))
        << "type, (gain, already 0,) frequency, Q, enable";
    EXPECT_TRUE (rig.band (2).isSelected());
    EXPECT_FALSE (rig.band (0).isSelected());
    EXPECT_EQ (rig.page->getBandEditor().getEQControlData(), &rig.band (2));
    // The add button has moved on to the next free band, 3, while the remove button takes the
    // colour of band 2, now selected.
    EXPECT_EQ (rig.addColour(), juce::Colour (0xff6c44f3));
    EXPECT_EQ (rig.removeColour(), juce::Colour (0xffffca14));
    EXPECT_TRUE (rig.band (2).isVisible());

    // Removing leaves the band selected and bound, its handle hidden.
    rig.click (rig.page->getBandEditor().getRemoveButton());
    // Id 74 is the enable field of band 2.
    EXPECT_EQ (headset->getParameterU (HeadsetAudioParameters (74)), 0u);
    EXPECT_TRUE (rig.band (2).isSelected());
    EXPECT_EQ (rig.page->getBandEditor().getEQControlData(), &rig.band (2));
    EXPECT_EQ (rig.removeColour(), juce::Colour (0xffffca14));
    EXPECT_FALSE (rig.band (2).isVisible());

    // Delete or Backspace without modifiers remove the selected band; with one they do nothing.
    rig.page->eqDragControlChanged (&rig.band (1));
    struct Key
    {
        int code;
        juce::ModifierKeys mods;
        bool used;
    };
    // The order matters: the keys that must do nothing come first, while band 1 is still on.
    // Delete comes last and switches it off, and with it id 69 = 64 + 5.
    const Key keys[] = { { juce::KeyPress::deleteKey, juce::ModifierKeys::commandModifier, false },
                         { juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, false },
                         { 'x', {}, false },
                         { juce::KeyPress::deleteKey, {}, true } };
    for (const auto& k : keys)
    {
        EXPECT_EQ (rig.page->keyPressed (juce::KeyPress (k.code, k.mods, 0)), k.used) << k.code;
        EXPECT_EQ (headset->getParameterU (HeadsetAudioParameters (69)), k.used ? 0u : 1u) << k.code;
    }
    // Band 1 is already off by now, so this checks just that Backspace is claimed by the page.
    EXPECT_TRUE (rig.page->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));

    // All nine on: the add button is grey and does nothing.
    auto full = headsetWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8 });
    PageRig fullRig (full);
    fullRig.show();
    EXPECT_EQ (fullRig.addColour(), grey);
    full->writes.clear();
    fullRig.click (fullRig.page->getBandEditor().getAddButton());
    EXPECT_TRUE (full->writes.empty());
}

TEST (HeadsetEQUI, ShowingWritesModeOneReloadsTheEffectsAndAttachesTheSpectrum)
{
    // Mode 0 with band 3 filled in set 1: the band can appear selected below because the page has
    // switched the mode.
    auto headset = headsetWith ({ 3 }, 0);
    headset->holdBand (1, 3, 1, 6, 4.0f, 9000.0f, 0.7f);
    // The styles are numbered 0 to 3 on the page's buttons, so 7 is out of range.
    headset->hold (124, 7);
    headset->holdF (122, 40.0f);
    headset->holdF (125, 6.0f);
    headset->holdF (127, 30.0f);
    headset->holdF (128, 2000.0f);
    TestSpectrumSource source (8192, 8192, 48000.0f);
    // An inactive source must still be attached when the page is shown.
    source.active = false;
    PageRig rig (headset, &source);
    EXPECT_EQ (headset->getParameterU (HeadsetAudioParameters::VoiceEqMode), 1u) << "already at construction";
    // Puts mode 0 back after the constructor has written 1, so the check after show() proves a
    // second write.
    headset->hold (18, 0);

    rig.show();
    EXPECT_EQ (headset->getParameterU (HeadsetAudioParameters::VoiceEqMode), 1u);
    EXPECT_TRUE (rig.band (3).isSelected());
    EXPECT_EQ (rig.page->getDeesserPanel().amountPot.getValue(), 40.0);
    EXPECT_EQ (rig.page->getBassEnhancePanel().selectedStyle, 3) << "style 7 shows as 3";
    EXPECT_TRUE (rig.page->getBassEnhancePanel().styleButtons[3].getToggleState());
    EXPECT_EQ (headset->getParameterU (HeadsetAudioParameters::BassEnhancerStyle), 3u) << "and is written back";
    // The bass range starts at the frequency held in 125 to 128 only where the style says so: with
    // style 3 it runs from 30 to 150 Hz.
    EXPECT_EQ (rig.page->getPlot().getBassStartIndex(), HeadsetEQUI::gridIndexOf (30.0f));
    EXPECT_EQ (rig.page->getPlot().getBassEndIndex(), HeadsetEQUI::gridIndexOf (150.0f));
    EXPECT_EQ (rig.page->getExciterPanel().frequencySlider.getValue(), 2000.0);
    EXPECT_EQ (rig.page->getPlot().getExciterStartIndex(), HeadsetEQUI::gridIndexOf (2000.0f));
    EXPECT_EQ (source.attaches, 1);

    rig.page->setVisible (false);
    EXPECT_EQ (source.detaches, 1);

    // Values that are not finite show as each control's lowest and are written back so.
    headset->holdF (122, std::numeric_limits<float>::quiet_NaN());
    // Infinity also falls to the slider's lowest value, 600, and not to its top.
    headset->holdF (128, std::numeric_limits<float>::infinity());
    // Showing the page again after hiding it is what reloads the effects from the device.
    rig.show();
    EXPECT_EQ (rig.page->getDeesserPanel().amountPot.getValue(), 0.0);
    EXPECT_EQ (headset->valueF (122), 0.0f);
    EXPECT_EQ (headset->valueF (128), 600.0f);
    EXPECT_EQ (rig.page->getPlot().getExciterStartIndex(), HeadsetEQUI::gridIndexOf (600.0f));

    // Without a source nothing is attached, and without a device nothing is written.
    PageRig bare;
    bare.show();
    bare.page->setVisible (false);
    EXPECT_EQ (bare.page->getPresetsComboBox().getText(), "Select EQ Preset");
    EXPECT_EQ (bare.page->getBandEditor().getEQControlData(), nullptr);
    for (int b = 0; b < 9; ++b)
        EXPECT_FALSE (bare.band (b).isVisible());
}

TEST (HeadsetEQUI, EffectCallbacksWriteTheirParameters)
{
    auto headset = headsetWith ({});
    PageRig rig (headset);
    rig.show();
    auto& deesser = rig.page->getDeesserPanel();
    auto& bass = rig.page->getBassEnhancePanel();
    auto& exciter = rig.page->getExciterPanel();
    // Widened so that the slider lets 12 and -1 through, and the limit of 0 to 10 seen in the
    // writes has to come from the page's callback.
    bass.amountPot.setRange (-5.0, 20.0, 1.0); // a knob reporting beyond the device's range

    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::vector<RH::Write> writes;
    };
    // The cases run in order on one page, each from the value the last one left; a JUCE slider
    // reports nothing when set to the value it has, so 50 precedes 0. The writes are compared in
    // order too: the de-esser sends its amount before its switch, bass and exciter the switch
    // first. The de-esser's switch goes to 0 with the amount, while the bass switch stays at 1.
    const Case cases[] = {
        { "de-esser 50", [&] { deesser.amountPot.setValue (50.0, juce::sendNotification); }, { RH::f (122, 50.0f), RH::u (121, 1) } },
        { "de-esser 0", [&] { deesser.amountPot.setValue (0.0, juce::sendNotification); }, { RH::f (122, 0.0f), RH::u (121, 0) } },
        { "bass 12", [&] { bass.amountPot.setValue (12.0, juce::sendNotification); }, { RH::u (123, 1), RH::f (125, 10.0f) } },
        { "bass -1", [&] { bass.amountPot.setValue (-1.0, juce::sendNotification); }, { RH::u (123, 1), RH::f (125, 0.0f) } },
        { "bass 0", [&] { bass.amountPot.setValue (0.0, juce::sendNotification); }, { RH::u (123, 1), RH::f (125, 0.0f) } },
        { "exciter 0", [&] { exciter.amountPot.setValue (0.0, juce::sendNotification); }, {} },
        { "exciter 25", [&] { exciter.amountPot.setValue (25.0, juce::sendNotification); }, { RH::u (126, 1), RH::f (127, 25.0f) } },
        { "exciter 3000 Hz", [&] { exciter.frequencySlider.setValue (3000.0, juce::sendNotification); }, { RH::f (128, 3000.0f) } },
    };
    for (const auto& c : cases)
    {
        headset->writes.clear();
        c.act();
        EXPECT_EQ (headset->writes, c.writes) << c.what;
    }
    EXPECT_EQ (rig.page->getPlot().getExciterStartIndex(), HeadsetEQUI::gridIndexOf (3000.0f));

    headset->writes.clear();
    // triggerClick posts the click instead of running it, so the message loop has to run before a
    // write can appear.
    bass.styleButtons[1].triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! headset->writes.empty(); }, 2000)) << "the style click";
    EXPECT_EQ (headset->writes, (std::vector<RH::Write> { RH::u (124, 1) }));
    // Style 1 covers 40 to 105 Hz, so the click has moved both ends of the range in the plot.
    EXPECT_EQ (rig.page->getPlot().getBassStartIndex(), HeadsetEQUI::gridIndexOf (40.0f));
    EXPECT_EQ (rig.page->getPlot().getBassEndIndex(), HeadsetEQUI::gridIndexOf (105.0f));

    struct Grid
    {
        float hz;
        int index;
    };
    // Low frequencies stop at index 0, but the top end does not stop at 399: 20001 Hz gives 400,
    // one past the index of 20000 Hz, so a caller must not use the result as an array index
    // unchecked. The pair 1000 and 1010 Hz pins the rounding between two neighbouring points.
    for (auto g : { Grid { 10.0f, 0 }, Grid { 1000.0f, 226 }, Grid { 1010.0f, 227 }, Grid { 20000.0f, 399 }, Grid { 20001.0f, 400 } })
        EXPECT_EQ (HeadsetEQUI::gridIndexOf (g.hz), g.index) << g.hz;
}

TEST (HeadsetEQUI, TheVoiceToggleStoresItsModeAndMovesTheLanes)
{
    // Stored before the page is built, which then comes up with no voice range chosen and so
    // without lanes.
    SettingsFile::set ("micEQVoiceMode", -1);
    auto headset = headsetWith ({ 0 });
    PageRig rig (headset);
    rig.show();
    auto& plot = rig.page->getPlot();
    EXPECT_EQ (rig.page->getVoiceModeToggle().selectedMode, -1);
    EXPECT_TRUE (plot.getLanes().empty());

    auto& toggle = rig.page->getVoiceModeToggle();
    // A press near the right end picks range 2; the one near the left end further down picks 0.
    toggle.mouseDown (mouseAt (toggle, { toggle.getWidth() - 10, toggle.getHeight() / 2 }));
    EXPECT_EQ (toggle.selectedMode, 2);
    EXPECT_EQ (plot.getVoiceMode(), 2) << "at once";
    EXPECT_EQ (plot.getLaneStyle(), -1) << "until the next mode refresh";
    EXPECT_TRUE (plot.getLanes().empty());
    // The fallback 1 differs from the value expected here and from the 0 expected at the end, so a
    // value that was not stored cannot pass.
    EXPECT_EQ (SettingsFile::getInt ("micEQVoiceMode", 1), 2) << "stored at once";

    // This call refreshes the mode, and with it the lane style goes from -1 to 0 and the lanes
    // appear. The argument does not bring the simple mode back.
    rig.page->setAdvancedEQ (false);
    EXPECT_EQ (plot.getLaneStyle(), 0);
    EXPECT_FALSE (plot.getLanes().empty());
    EXPECT_EQ (headset->getParameterU (HeadsetAudioParameters::VoiceEqMode), 1u) << "advanced whatever is asked";

    // With lanes shown, another range moves them at once: the high voice's fundamental starts
    // at 220 Hz, the low voice's at 85 Hz.
    const auto fundamentalLeft = [&]
    {
        for (const auto& lane : plot.getLanes())
            if (lane.label == "FUNDAMENTAL")
                return lane.lowHz;
        return 0.0f;
    };
    EXPECT_EQ (fundamentalLeft(), 220.0f);
    toggle.mouseDown (mouseAt (toggle, { 10, toggle.getHeight() / 2 }));
    EXPECT_EQ (fundamentalLeft(), 85.0f);
    EXPECT_EQ (SettingsFile::getInt ("micEQVoiceMode", 1), 0);
}

TEST (HeadsetEQUI, APresetIsWrittenInOrderAndNamedOnlyOnAnExactMatch)
{
    // Six bands are on so that the preset has to switch some off; band 5 has its enable field at
    // 64 + 25 = 89.
    auto headset = headsetWith ({ 0, 1, 2, 3, 4, 5 });
    PageRig rig (headset);
    rig.show();
    auto& combo = rig.page->getPresetsComboBox();
    EXPECT_EQ (combo.getText(), "Select EQ Preset");

    headset->writes.clear();
    combo.setSelectedId (3, juce::sendNotificationSync); // "Deep Low Pitched Voice"
    // Guards the range of five writes copied from the start of the vector below.
    ASSERT_GE (headset->writes.size(), 5u);
    // Enable is sent although band 0 already held 1, unlike the band setters, which stay silent on
    // an unchanged value. Frequency, 67, goes out before gain, 66.
    EXPECT_EQ (std::vector<RH::Write> (headset->writes.begin(), headset->writes.begin() + 5),
               (std::vector<RH::Write> { RH::u (64, 1), RH::u (65, 2), RH::f (67, 70.0f), RH::f (66, 0.0f),
                                         RH::f (68, 0.7f) }));
    EXPECT_EQ (headset->getParameterU (HeadsetAudioParameters (89)), 0u) << "band 5 switched off";
    EXPECT_EQ (combo.getText(), "Deep Low Pitched Voice");
    EXPECT_TRUE (rig.band (0).isSelected());

    // An edit in the band editor that leaves the preset: the combo says so.
    rig.page->getBandEditor().getQSlider().setValue (0.8, juce::sendNotification);
    EXPECT_EQ (headset->valueF (68), 0.8f);
    EXPECT_EQ (combo.getText(), "Select EQ Preset");

    // The Mic's table through the adapter: its "Default Curve" holds the exact high-pass floats.
    auto mic = std::make_shared<RecordingMic>();
    // Has to outlive the rig, since the adapter works through this pointer and does not follow the
    // local mic.
    std::shared_ptr<MicParameterInterface> micSlot = mic;
    PageRig micRig (std::make_shared<MicVoiceEQParameterAdapter> (micSlot));
    micRig.show();
    micRig.page->getPresetsComboBox().setSelectedId (2, juce::sendNotificationSync);
    // Row 44 is the Mic's first band row, 19 + 25, and 45 more leads to set 1, so these are the
    // frequency, row 92, and the gain, row 91, of band 0. The words are about 36.949 Hz and
    // -3.002.
    EXPECT_EQ (mic->rows[44 + 45 + 3], 0x4213CBC5u);
    EXPECT_EQ (mic->rows[44 + 45 + 2], 0xC04027F6u);
    EXPECT_EQ (micRig.page->getPresetsComboBox().getText(), "Default Curve");
    // 36.949f has the bits 0x4213CBC7, two steps above the preset's 0x4213CBC5. So small a
    // difference must already lose the name, which rules out a comparison with tolerance.
    mic->rows[44 + 45 + 3] = std::bit_cast<std::uint32_t> (36.949f);
    // The row was changed behind the page's back, so the page has to be asked to compare again.
    micRig.page->updatePresetsComboBox();
    EXPECT_EQ (micRig.page->getPresetsComboBox().getText(), "Select EQ Preset");
}

TEST (HeadsetEQUI, APresetNameReadsWholeAndTheRowStaysOnThePage)
{
    // 877: the page at the window's opening size with the profiles drawer open.
    for (int width : { 877, 1300 })
    {
        auto mic = std::make_shared<RecordingMic>();
        std::shared_ptr<MicParameterInterface> micSlot = mic;
        PageRig rig (std::make_shared<MicVoiceEQParameterAdapter> (micSlot), nullptr, width);
        rig.show();
        auto& combo = rig.page->getPresetsComboBox();
        combo.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_EQ (combo.getText(), "Default Curve");
        juce::Label* text = nullptr;
        // A JUCE combo box shows its text in a child Label, found here by its type.
        for (auto* child : combo.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                text = label;
        ASSERT_NE (text, nullptr);
        // The width left for text inside the label's border. The check compares it with the
        // unsqueezed width of the name, since a label may otherwise squeeze or shorten its text to
        // fit.
        const auto room = text->getBorderSize().subtractedFrom (text->getLocalBounds()).getWidth();
        EXPECT_LE (text->getFont().getStringWidthFloat (combo.getText()), (float) room) << "page " << width;
        EXPECT_LE (rig.page->getExciterPanel().getBounds().getRight(), width) << "page " << width;
    }
}

TEST (HeadsetEQUI, TheEffectBoxesShareANarrowRowSoEachTitleReadsWholeOnOneLine)
{
    // 908: the page at the window's opening size with the profiles drawer open; 1182: closed.
    for (int width : { 908, 1182 })
    {
        // Adds the page width to the message of a failure in this pass.
        SCOPED_TRACE (width);
        auto mic = std::make_shared<RecordingMic>();
        std::shared_ptr<MicParameterInterface> micSlot = mic;
        PageRig rig (std::make_shared<MicVoiceEQParameterAdapter> (micSlot), nullptr, width);
        rig.show();
        auto& page = *rig.page;
        // Listed from left to right; the gap check below compares neighbours and relies on this
        // order.
        const olvex::micpages::EffectPanel* boxes[] { &page.getDeesserPanel(), &page.getBassEnhancePanel(), &page.getExciterPanel() };
        for (auto* box : boxes)
        {
            const auto& title = box->titleLabel;
            EXPECT_FALSE (title.getText().containsChar ('\n')) << box->getName();
            EXPECT_LE (title.getFont().getStringWidthFloat (title.getText()),
                       (float) title.getBorderSize().subtractedFrom (title.getLocalBounds()).getWidth())
                << box->getName() << ": whole, not squeezed";
            const auto text = title.getFont().getStringWidthFloat (title.getText());
            // The right edge of a centred text is x + (width + text) / 2: a title at 10, 200 wide,
            // with 100 of text ends at 160. The label itself may reach under the button as long as
            // the text does not.
            EXPECT_LE ((float) title.getX() + ((float) title.getWidth() + text) / 2.0f, (float) box->helpButton.getX())
                << box->getName() << ": clear of the help button";
        }
        // Starts at 1 because each box is compared with the one before it.
        for (size_t i = 1; i < std::size (boxes); ++i)
            EXPECT_GT (boxes[i]->getX(), boxes[i - 1]->getRight()) << "a gap between the frames";
        // The field's text may shrink in a narrow row, but not below this height.
        EXPECT_GE (page.getExciterPanel().frequencySlider.getValueLabel().getFont().getHeight(), ExciterPanel::leastFieldText);
        EXPECT_LE (page.getExciterPanel().getRight(), width);
    }
}

TEST (HeadsetEQUI, TheSpectrumRisesAtOnceAndFallsATenthOfTheGapATick)
{
    TestSpectrumSource source (8192, 8192, 48000.0f);
    PageRig rig (headsetWith ({}), &source);
    rig.show();
    // Maps -140 to 12 dB onto the plot's scale of -12 to 12, so -30 dB gives about 5.37 and -90 dB
    // about -4.11.
    const auto levelOf = [] (float db) { return (db + 140.0f) * 24.0f / 152.0f - 12.0f; };
    // The same level in all bins, so it does not matter which bins plot point 50 is made from.
    source.fill (-30.0f);
    rig.page->update (0.0f, 0.0f);
    EXPECT_FLOAT_EQ (rig.page->getPlot().getSpectrumLevels()[50], levelOf (-30.0f));
    source.fill (-90.0f);
    rig.page->update (0.0f, 0.0f);
    rig.page->update (0.0f, 0.0f);
    // From 5.37 the first falling tick closes a tenth of the gap of 9.47 and reaches 4.42. The
    // second takes a tenth of what is left, 8.53, and reaches 3.57, so the fall slows down as it
    // nears the target.
    const auto once = levelOf (-30.0f) + (levelOf (-90.0f) - levelOf (-30.0f)) * 0.1f;
    EXPECT_FLOAT_EQ (rig.page->getPlot().getSpectrumLevels()[50], once + (levelOf (-90.0f) - once) * 0.1f);
    // One fetch for each of the three updates.
    EXPECT_EQ (source.fetches, 3);
}

TEST (HeadsetEQUI, TheEqualizerScenesFindTheirTargetsOnThePage)
{
    auto headset = headsetWith ({ 0, 2 });
    PageRig rig (headset);
    rig.host.setVisible (true);
    // Gives the host a window, without which JUCE does not count its children as showing.
    rig.host.addToDesktop (0);
    rig.show();
    rig.page->resized();

    rig.tutorial->setStartedFromHelp (true);
    rig.tutorial->setScene ("Equalizer::3");
    auto* scene = dynamic_cast<TutorialTextScene*> (rig.tutorial->getCurrentScene());
    ASSERT_NE (scene, nullptr);
    const auto outline = scene->getHighlight().getBounds().toNearestInt();
    // Brings a component's area into the host's coordinates, the ones the outline is compared in.
    const auto areaOf = [&] (juce::Component& c) { return rig.host.getLocalArea (&c, c.getLocalBounds()); };
    EXPECT_TRUE (outline.contains (areaOf (rig.page->getBandEditor().getAddButton())));
    EXPECT_TRUE (outline.contains (areaOf (rig.page->getBandEditor().getRemoveButton())));
    EXPECT_TRUE (outline.contains (areaOf (rig.band (2))));

    rig.tutorial->setScene ("Equalizer::4");
    // Fetched again, because the earlier pointer belongs to scene 3.
    scene = dynamic_cast<TutorialTextScene*> (rig.tutorial->getCurrentScene());
    EXPECT_TRUE (scene->getHighlight().getBounds().toNearestInt().contains (areaOf (rig.page->getBandEditor())));

    // Cleared so that the help button itself has to set the flag again.
    rig.tutorial->setStartedFromHelp (false);
    rig.page->getHelpButton().mouseDown (mouseAt (rig.page->getHelpButton(), { 7, 7 }));
    EXPECT_TRUE (rig.tutorial->isStartedFromHelp());
    EXPECT_EQ (rig.tutorial->getCurrentScene()->getName(), "Equalizer");
    // Closes the window while the host and its children are still whole.
    rig.host.removeFromDesktop();
}

TEST (HeadsetEQUI, Screenshots)
{
    TestSpectrumSource source (8192, 8192, 48000.0f);
    // Ripples between -55 and -80 dB and sinks by about 49 dB towards the last bin, so the drawn
    // curve has a visible shape.
    for (size_t k = 0; k < source.spectrum.size(); ++k)
        source.spectrum[k] = -55.0f - 25.0f * std::abs (std::sin ((float) k * 0.02f)) - (float) k * 0.006f;

    // A headset with a preset, its third band selected, over a spectrum; narrow and wide.
    auto headset = headsetWith ({});
    // Both sizes share one headset, so the second page starts from what the first one wrote; the
    // preset is chosen again in each.
    for (auto [w, h, name] : { std::tuple { 1300, 480, "wide" }, { 1000, 420, "narrow" } })
    {
        PageRig rig (headset, &source, w, h);
        rig.show();
        rig.page->getPresetsComboBox().setSelectedId (5, juce::sendNotificationSync);
        rig.page->eqDragControlChanged (&rig.band (2));
        rig.page->update (2.0f, 1.0f);
        const auto image = snapshot (rig.host, w, h, juce::String ("micpages_voice_eq_page_headset_") + name);
        // Guards against an empty picture by asking for more than 300 pixels of one exact colour.
        EXPECT_GT (countPixels (image, juce::Colour (0xffeeeef3)), 300) << name;
    }

    // A Mic of the simulated bus through the adapter, in each voice range.
    MicOnBus bus;
    bus.open();
    auto& table = MicDeviceAccess::table (*bus.device);
    table.initializeParameters();
    // Rows 89 to 93 are enable, type, gain, frequency and Q of band 0 in set 1, and row 43 is the
    // mode. They are set before the device is filed, so the first read finds them; the floats go
    // in as raw bits.
    bus.mic->setDeviceValue (table.addressOf (43), 1);
    bus.mic->setDeviceValue (table.addressOf (89), 1);
    bus.mic->setDeviceValue (table.addressOf (90), 4);
    bus.mic->setDeviceValue (table.addressOf (91), std::bit_cast<std::uint32_t> (6.0f));
    bus.mic->setDeviceValue (table.addressOf (92), std::bit_cast<std::uint32_t> (300.0f));
    bus.mic->setDeviceValue (table.addressOf (93), std::bit_cast<std::uint32_t> (1.0f));
    ASSERT_TRUE (bus.fileAndWaitUntilReady()) << "the Mic's first read";
    std::shared_ptr<MicParameterInterface> micSlot = bus.device;
    PageRig rig (std::make_shared<MicVoiceEQParameterAdapter> (micSlot), &source, 1300, 480);
    for (int mode = 0; mode < 3; ++mode)
    {
        SettingsFile::set ("micEQVoiceMode", mode);
        // Hidden first, so that show() is a real change and the page runs its work on showing for
        // this range.
        rig.page->setVisible (false);
        // Set by hand to agree with the stored value, as no click on the toggle takes place here.
        rig.page->getVoiceModeToggle().selectedMode = mode;
        rig.show();
        rig.page->update (0.0f, 0.0f);
        EXPECT_TRUE (rig.band (0).isVisible());
        EXPECT_FALSE (rig.page->getPlot().getLanes().empty());
        snapshot (rig.host, 1300, 480, "micpages_voice_eq_page_mic_voice_" + juce::String (mode));
    }
}
