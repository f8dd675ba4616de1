/*
 * Runs the voice EQ page by keeping the device's parameters, the nine band handles, the curve, the
 * band editor and the preset combo in agreement. A change from a handle, the editor, a button or a
 * preset reaches the device first; then the curve is redrawn and the combo is matched against the
 * device again. updateEqDragControlArray is the full resynchronisation, and it also resets the
 * selection to the first enabled band. Becoming visible reloads everything from the device and
 * attaches the microphone capture, and hiding detaches it. The effect panels write their
 * parameters through callbacks set in the constructor.
 */
#include "micpages/HeadsetEQUI.h"

#include "common/SettingsFile.h"
#include "micpages/EQGuideContainer.h"
#include "micpages/PanelKit.h"
#include "ui/Tutorial.h"

#include <cmath>

using namespace olvex::micpages;

namespace
{
const juce::Colour grey (0xffa5a2a9);
const char* const voiceModeKey = "micEQVoiceMode";
const char* const noPresetText = "Select EQ Preset";
} // namespace

const std::array<juce::uint32, 9> HeadsetEQUI::argbColourTable { 0xffef383e, 0xff644a9f, 0xffffca14,
                                                                 0xff6c44f3, 0xffff006f, 0xff7b9c23,
                                                                 0xff83f3b4, 0xff9005c6, 0xfff67c73 };

const std::array<HeadsetEQUI::BassEnhanceRange, 4> HeadsetEQUI::bassEnhanceStyleLUT { {
    { 10.0f, 102.0f },
    { 40.0f, 105.0f },
    { 30.0f, 160.0f },
    { 30.0f, 150.0f },
} };

// The grid has 133 steps per decade from 20 Hz, so index 399 is 20 kHz. For 600 Hz, log10 (600 /
// 20) * 133 is about 196.5, so the result is 197. Anything below 20 Hz gives 0. The result can
// equal numPoints, one past the last point.
int HeadsetEQUI::gridIndexOf (float hz)
{
    for (int i = 0; i < EQPlotCalculator::numPoints; ++i)
        if (std::pow (10.0, std::log10 (20.0) + i * 3.0 / 399.0) > (double) hz)
            return i;
    return EQPlotCalculator::numPoints;
}

HeadsetEQUI::HeadsetEQUI (std::shared_ptr<HeadsetParameterInterface>& d, IEQFftSource* source, CustomLookAndFeel* lnf)
    : device (d), spectrumSource (source), lookAndFeel (lnf)
{
    Tutorial::addComponent ("EQUI", this);
    setWantsKeyboardFocus (true);
    if (lnf != nullptr)
        setLookAndFeel (lnf);
    auto& laf = getLookAndFeel();

    // The handles come before the plot, which is given a pointer to their array and to the
    // calculator.
    for (int b = 0; b < (int) argbColourTable.size(); ++b)
    {
        auto* handle = handles.add (new HeadsetEQDragControl (device, &calculator, b));
        handle->setBandColour (juce::Colour (argbColourTable[(size_t) b]));
    }

    plot = std::make_unique<HeadsetEQPlot> (&calculator, &handles, lnf, source);
    plot->addListener (this);
    addAndMakeVisible (*plot);
    Tutorial::addComponent ("EQUI::eqPlot", plot.get());

    presetsLabel = std::make_unique<juce::Label> ("presetsLabel", "Presets");
    makeCaption (*presetsLabel, "Presets", laf, juce::Justification::centred);
    // The host is asked once, here: the list stays the same if the owner's device variable later
    // refers to another device. With no device the headset's list is used.
    HeadsetEQPreset::buildPresets (presets, device != nullptr ? device->getHeadphoneEQHost() : HeadphoneEQHost::Headset);
    presetsCombo = std::make_unique<juce::ComboBox> ("presetsComboBox");
    // Ids start at 1 because a juce::ComboBox uses 0 for no selection; applyChosenPreset subtracts
    // the 1 again.
    for (int i = 0; i < presets.size(); ++i)
        presetsCombo->addItem (presets[i]->name, i + 1);
    presetsCombo->setColour (juce::ComboBox::backgroundColourId, colours::frame);
    presetsCombo->setColour (juce::ComboBox::textColourId, colours::caption);
    presetsCombo->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    // Reached when an item is chosen. updatePresetsComboBox sets the text without notification, so
    // naming a preset does not apply it.
    presetsCombo->onChange = [this]
    {
        presetsCombo->setTooltip (presetsCombo->getText());
        applyChosenPreset();
    };
    Tutorial::addComponent ("EQUI::presetsComboBox", presetsCombo.get());

    voiceModeToggle = std::make_unique<OlvexMicEQModeToggle> (lnf);
    voiceModeToggle->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    voiceModeToggle->onModeChanged = [this] (int mode) { voiceModeChanged (mode); };
    addAndMakeVisible (*voiceModeToggle);
    Tutorial::addComponent ("EQUI::voiceModeToggle", voiceModeToggle.get());

    bandEditor = std::make_unique<HeadsetHeadphonesEQControlPanel> (this, lnf);
    // The editor has changed the selected band, so the curve is out of date and the bands may have
    // stopped, or started, matching a preset.
    bandEditor->onBandChanged = [this]
    {
        plot->eqControlDataChanged (false);
        updatePresetsComboBox();
    };
    bandEditor->drawBackground = false;
    Tutorial::addComponent ("EQUI::eqControlPanel", bandEditor.get());
    // The equalizer scenes outline these two; nothing else names them.
    Tutorial::addComponent ("EQUI::addBandButton", &bandEditor->getAddButton());
    Tutorial::addComponent ("EQUI::removeBandButton", &bandEditor->getRemoveButton());

    presetsPanel = std::make_unique<HeadsetEQPresetsPanel> (*presetsLabel, *presetsCombo);
    editorContainer = std::make_unique<HeadsetHeadphoneEQContainerPanel> (lnf);
    editorContainer->leftComponent = presetsPanel.get();
    editorContainer->rightComponent = bandEditor.get();
    editorContainer->addAndMakeVisible (*presetsPanel);
    editorContainer->addAndMakeVisible (*bandEditor);
    addAndMakeVisible (*editorContainer);

    deesserPanel = std::make_unique<DeesserPanel> (lnf);
    // The amount doubles as the switch: 0 turns the de-esser off, anything above turns it on.
    deesserPanel->onAmountChanged = [this]
    {
        if (device == nullptr)
            return;
        const auto amount = (float) deesserPanel->amountPot.getValue();
        device->setParameterF (HeadsetAudioParameters::DeEsserAmount, amount);
        device->setParameterU (HeadsetAudioParameters::DeEsserOn, amount > 0.0f ? 1u : 0u);
    };
    bassEnhancePanel = std::make_unique<BassEnhancePanel> (lnf);
    bassEnhancePanel->onStyleChanged = [this]
    {
        if (device == nullptr)
            return;
        device->setParameterU (HeadsetAudioParameters::BassEnhancerStyle, (unsigned) bassEnhancePanel->selectedStyle);
        setBassStyleMarks (bassEnhancePanel->selectedStyle);
    };
    // The on flag is written as 1 whatever the amount, 0 included, and the amount is held to
    // 0..10.
    bassEnhancePanel->onAmountChanged = [this]
    {
        if (device == nullptr)
            return;
        device->setParameterU (HeadsetAudioParameters::BassEnhancerOn, 1);
        device->setParameterF (HeadsetAudioParameters::BassEnhancerAmount,
                               juce::jlimit (0.0f, 10.0f, (float) bassEnhancePanel->amountPot.getValue()));
    };
    exciterPanel = std::make_unique<ExciterPanel> (lnf);
    exciterPanel->onAmountChanged = [this]
    {
        if (device == nullptr)
            return;
        const auto amount = (float) exciterPanel->amountPot.getValue();
        device->setParameterU (HeadsetAudioParameters::ExciterOn, amount > 0.0f ? 1u : 0u);
        device->setParameterF (HeadsetAudioParameters::ExciterAmount, amount);
    };
    // Besides the device, the plot's exciter mark has to follow the slider.
    exciterPanel->onFrequencyChanged = [this]
    {
        if (device == nullptr)
            return;
        const auto hz = (float) exciterPanel->frequencySlider.getValue();
        device->setParameterF (HeadsetAudioParameters::ExciterFrequency, hz);
        plot->setExciterStart (gridIndexOf (hz));
    };
    // The casts give the braced list a single element type; three different panel pointers would
    // not deduce one.
    for (juce::Component* panel : { (juce::Component*) deesserPanel.get(), (juce::Component*) bassEnhancePanel.get(),
                                    (juce::Component*) exciterPanel.get() })
        addAndMakeVisible (panel);

    helpButton = std::make_unique<OlvexQuestionmarkButton>();
    helpButton->onClick = [this] { openHelp (tutorial, "Equalizer"); };
    addAndMakeVisible (*helpButton);

    // Restores the mode that voiceModeChanged stored, 1 if there is none. Assigning the field does
    // not go through onModeChanged, so the setting is not written back; repaint is then needed to
    // show the change.
    const auto storedMode = SettingsFile::getInt (voiceModeKey, 1);
    if (std::exchange (voiceModeToggle->selectedMode, storedMode) != storedMode)
        voiceModeToggle->repaint();

    updateEqDragControlArray();
    refreshMode();
}

// The plot must still exist when the listener is removed, so this happens before the members are
// destroyed. The look and feel is cleared because a JUCE component must not keep one that may be
// deleted.
HeadsetEQUI::~HeadsetEQUI()
{
    plot->removeListener (this);
    setLookAndFeel (nullptr);
}

void HeadsetEQUI::setTutorial (std::shared_ptr<Tutorial> t)
{
    tutorial = t;
    deesserPanel->tutorial = t;
    bassEnhancePanel->tutorial = t;
    exciterPanel->tutorial = t;
}

// Puts the device in mode 1, the one the presets are matched in, and hands the toggle's mode to
// the plot. Mode -1 selects lane style -1, every other mode style 0.
void HeadsetEQUI::refreshMode()
{
    if (device == nullptr)
        return;
    device->setParameterU (HeadsetAudioParameters::VoiceEqMode, 1);
    voiceModeToggle->setVisible (true);
    const auto mode = voiceModeToggle->selectedMode;
    // Both setters run before the test. Written directly into the || the second would be skipped
    // whenever the first reports a change.
    const auto voiceChanged = plot->setVoiceMode (mode);
    const auto styleChanged = plot->setLaneStyle (mode == -1 ? -1 : 0);
    if (voiceChanged || styleChanged)
    {
        plot->rebuildLanes();
        plot->repaint();
    }
}

void HeadsetEQUI::setAdvancedEQ (bool) { refreshMode(); }

juce::Array<juce::Component*> HeadsetEQUI::getDragControlArray()
{
    juce::Array<juce::Component*> all;
    for (auto* h : handles)
        all.add (h);
    return all;
}

// Keeps at most one handle selected and points the band editor at it; null clears both. Button
// colours are left to the caller, so recolourRemoveButton should follow.
void HeadsetEQUI::selectOnly (HeadsetEQDragControl* control)
{
    for (auto* h : handles)
        h->setSelected (false);
    if (control != nullptr)
        control->setSelected (true);
    bandEditor->setEQControlData (control);
}

// The button takes the selected band's colour, so it shows which band it would remove; grey means
// none is selected.
void HeadsetEQUI::recolourRemoveButton()
{
    auto& remove = bandEditor->getRemoveButton();
    remove.textColour = grey;
    for (auto* h : handles)
        if (h->isSelected())
        {
            remove.textColour = h->getColour();
            break;
        }
    remove.repaint();
}

// Uses the same search as addBandButtonClicked, first disabled band in order, so the colour
// announces the band that would be added. Grey means all nine are on.
void HeadsetEQUI::recolourAddButton()
{
    auto& add = bandEditor->getAddButton();
    add.textColour = grey;
    for (auto* h : handles)
        if (h->getEnable() == 0)
        {
            add.textColour = h->getColour();
            break;
        }
    add.repaint();
}

// Every handle is refreshed before anything is drawn or matched. The previous selection is lost,
// which is why callers that want a particular band selected call selectOnly again afterwards.
void HeadsetEQUI::updateEqDragControlArray()
{
    HeadsetEQDragControl* firstEnabled = nullptr;
    for (auto* h : handles)
    {
        h->refresh();
        if (firstEnabled == nullptr && h->getEnable() != 0)
            firstEnabled = h;
    }
    selectOnly (firstEnabled);
    recolourRemoveButton();
    plot->eqControlDataChanged (false);
    recolourAddButton();
    updatePresetsComboBox();
}

// Takes the first disabled band and starts it as a flat peak at 1 kHz; with all nine on nothing
// happens. If bands 0 and 2 are on, band 1 is used: the resynchronisation selects band 0, and the
// selectOnly after it moves the selection to band 1.
void HeadsetEQUI::addBandButtonClicked()
{
    HeadsetEQDragControl* band = nullptr;
    for (auto* h : handles)
        if (h->getEnable() == 0)
        {
            band = h;
            break;
        }
    if (band == nullptr)
        return;
    band->setType (EQPlotCalculator::peak);
    band->setGain (0.0f);
    band->setFrequency (1000.0f);
    band->setQ (0.7f);
    // Enabled last, once its type, gain, frequency and Q have been set.
    band->setEnable (1);
    updateEqDragControlArray();
    selectOnly (band);
    recolourRemoveButton();
    recolourAddButton();
}

// Acts on the selected band and does nothing without one.
void HeadsetEQUI::removeBandButtonClicked()
{
    HeadsetEQDragControl* band = nullptr;
    for (auto* h : handles)
        if (h->isSelected())
        {
            band = h;
            break;
        }
    if (band == nullptr)
        return;
    band->setEnable (0);
    updateEqDragControlArray();
    // The removed band stays selected and editable until another is chosen.
    selectOnly (band);
    recolourRemoveButton();
    recolourAddButton();
}

// Only the curve and combo are brought up to date. The full resynchronisation would move the
// selection from this control to the first enabled band.
void HeadsetEQUI::eqDragControlChanged (HeadsetEQDragControl* control)
{
    selectOnly (control);
    recolourRemoveButton();
    plot->eqControlDataChanged (false);
    updatePresetsComboBox();
}

// The first match in list order wins. When the text is none of the items, the combo's selected id
// becomes 0, so choosing the same preset again later counts as a change.
void HeadsetEQUI::updatePresetsComboBox()
{
    juce::String shown (noPresetText);
    if (device != nullptr)
        for (auto* p : presets)
            if (p->matches (*device))
            {
                shown = p->name;
                break;
            }
    presetsCombo->setText (shown, juce::dontSendNotification);
    // The panel is narrower than most names: the whole name is in the tooltip.
    presetsCombo->setTooltip (shown);
}

void HeadsetEQUI::applyChosenPreset()
{
    if (device == nullptr)
        return;
    const auto id = presetsCombo->getSelectedId();
    // Rejects id 0, which the combo has while it shows the "Select EQ Preset" text.
    if (id < 1 || id > presets.size())
        return;
    presets[id - 1]->applyTo (*device);
    // Must come before the resynchronisation: applyTo does not set VoiceEqMode, and matches fails
    // unless it is 1, so the combo would not name the preset just applied.
    refreshMode();
    updateEqDragControlArray();
}

void HeadsetEQUI::voiceModeChanged (int mode)
{
    if (plot->setVoiceMode (mode))
    {
        plot->rebuildLanes();
        plot->repaint();
    }
    // Stored even when the plot reports no change, for the constructor to restore.
    SettingsFile::set (voiceModeKey, mode);
}

// An out-of-range style is clamped to 0..3 before it indexes the table. Style 0 covers 10 to 102
// Hz: 10 lies below the grid and gives index 0, 102 gives 95.
void HeadsetEQUI::setBassStyleMarks (int style)
{
    const auto& range = bassEnhanceStyleLUT[(size_t) juce::jlimit (0, 3, style)];
    plot->setBassRange (gridIndexOf (range.lowHz), gridIndexOf (range.highHz));
}

// Needs a device; visibilityChanged checks for one before calling.
void HeadsetEQUI::reloadEffectPanels()
{
    // A value that is not finite (a broken profile) shows as the control's lowest.
    const auto read = [this] (HeadsetAudioParameters id, float lowest)
    { return finiteOr (device->getParameterF (id), lowest); };

    deesserPanel->amountPot.setValue (read (HeadsetAudioParameters::DeEsserAmount, 0.0f), juce::sendNotification);

    // The minimum is taken while the value is still unsigned, so a huge value becomes 3 and cannot
    // turn negative in the cast.
    const auto style = (int) juce::jmin (device->getParameterU (HeadsetAudioParameters::BassEnhancerStyle), 3u);
    bassEnhancePanel->showStyle (style);
    bassEnhancePanel->amountPot.setValue (read (HeadsetAudioParameters::BassEnhancerAmount, 0.0f),
                                          juce::sendNotification);
    // Writes the clamped style back so that device, panel and plot marks agree.
    device->setParameterU (HeadsetAudioParameters::BassEnhancerStyle, (unsigned) style);
    setBassStyleMarks (style);

    const auto frequency = read (HeadsetAudioParameters::ExciterFrequency, 600.0f);
    exciterPanel->amountPot.setValue (read (HeadsetAudioParameters::ExciterAmount, 0.0f), juce::sendNotification);
    exciterPanel->frequencySlider.setValue (frequency, juce::sendNotification);
    // The slider may have limited the value to its own range, so its result, not the one read,
    // goes to the device and the plot.
    const auto shown = (float) exciterPanel->frequencySlider.getValue();
    device->setParameterF (HeadsetAudioParameters::ExciterFrequency, shown);
    plot->setExciterStart (gridIndexOf (shown));
}

void HeadsetEQUI::visibilityChanged()
{
    if (! isVisible())
    {
        if (spectrumSource != nullptr)
            spectrumSource->detachMicCapture();
        return;
    }

    // Focus is requested in a later message, by which time the page may have been deleted or
    // hidden; the SafePointer and isShowing cover both.
    juce::MessageManager::callAsync (
        [page = juce::Component::SafePointer<HeadsetEQUI> (this)]
        {
            if (page != nullptr && page->isShowing())
                page->grabKeyboardFocus();
        });
    // The mode is set first because the preset match inside updateEqDragControlArray depends on
    // it.
    refreshMode();
    updateEqDragControlArray();
    if (device != nullptr)
        reloadEffectPanels();
    if (spectrumSource != nullptr)
        spectrumSource->attachMicCapture();
}

// The repaint comes last, after the amounts, the sum path and the spectrum have been updated.
void HeadsetEQUI::update (float bassAmplitude, float exciterAmplitude)
{
    plot->setDecorationAmounts (bassAmplitude, exciterAmplitude);
    plot->calculateEQSumPath();
    plot->updateSpectrum();
    plot->repaintCurves();
}

// Handles Delete or Backspace without modifiers, and only while a band is selected. Returning
// false lets JUCE offer the key to the parent components.
bool HeadsetEQUI::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const auto bare = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    if (! bare || (code != juce::KeyPress::deleteKey && code != juce::KeyPress::backspaceKey))
        return false;
    for (auto* h : handles)
        if (h->isSelected())
        {
            removeBandButtonClicked();
            return true;
        }
    return false;
}

void HeadsetEQUI::paint (juce::Graphics& g)
{
    g.fillAll (colours::page);
    // The area is empty until resized has run.
    if (! guideArea.isEmpty())
        EQGuideContainer::draw (g, guideArea, "EQ GUIDES", boldFont (getLookAndFeel(), 13.2f), 14.0f);
}

// Splits the height into a guide strip of up to 45, the plot, and a bottom strip of up to 106,
// inside a margin of 5. A page 600 high gives h 590 and rest 484: the plot starts at 50 and is 439
// high, and the bottom row starts at 494. On a low page the bottom strip is served first, then the
// guide strip, and the plot gets the remainder.
void HeadsetEQUI::resized()
{
    const auto w = juce::jmax (0, getWidth() - 10), h = juce::jmax (0, getHeight() - 10);
    const auto margin = juce::jmin (w, HeadsetEQPlot::getMagnitudeTextMargin());
    const auto r = juce::jmin (h, 106);
    const auto rest = h - r;
    const auto t = juce::jmin (rest, 45);

    guideArea = juce::Rectangle<int> (w / 2 - 139, 7, 288, 41).toFloat();
    // Lies inside the guide area, 12 in from its left and right edges.
    voiceModeToggle->setBounds (w / 2 - 127, 23, 264, 23);
    plot->setBounds (5, 5 + t, w, rest - t);

    // The bottom row starts where the graph does. The band editor and the presets panel keep
    // their widths, so a preset's name reads whole. Where the page is narrower than the row, each
    // effect box keeps the width it reads whole at (its title on one line) and the boxes and gaps
    // share what is left by one factor of what they have beyond it; narrower still, all shrink by
    // one factor (each box lays itself out at any width).
    constexpr int rowHeight = 96;
    const auto y0 = 5 + rest + (r - rowHeight) / 2;
    auto x = 5 + margin;
    const auto room = juce::jmax (0, w + 5 - x);
    constexpr int editorWidth = 371 + 150, gap = 5, leastGap = 2;
    struct Slot
    {
        olvex::micpages::EffectPanel* box; // none for a gap
        int nominal, least;
    };
    const auto slot = [] (olvex::micpages::EffectPanel& box, int nominal) {
        // The least width is capped at the nominal one, so a slot never grows as the page narrows.
        return Slot { &box, nominal, juce::jmin (nominal, box.narrowestWidth (rowHeight)) };
    };
    const Slot slots[] { { nullptr, gap, leastGap }, slot (*deesserPanel, 130), { nullptr, gap, leastGap },
                         slot (*bassEnhancePanel, 170), { nullptr, gap, leastGap }, slot (*exciterPanel, 170) };
    int nominal = 0, least = 0;
    for (auto& s : slots)
    {
        nominal += s.nominal;
        least += s.least;
    }
    const auto share = juce::jmax (0, room - editorWidth);
    // The nominal widths add up to 485. Suppose the least widths add up to 385 and share is 435:
    // half of the slack is available, so a box of nominal 130 and least 110 gets 120, and a gap
    // gets 2 + 3 * 50 / 100 = 3. Division rounds down, so the slots together never exceed share.
    const auto widthOf = [&] (const Slot& s) {
        if (share >= nominal)
            return s.nominal;
        if (share >= least && nominal > least)
            return s.least + (s.nominal - s.least) * (share - least) / (nominal - least);
        return s.nominal * share / nominal;
    };
    auto left = room;
    // Hands out slices from left to right and returns width 0 once the room is used up. The editor
    // takes its slice first, so the effect boxes give way before it does.
    const auto take = [&] (int n)
    {
        const auto slice = juce::jmin (n, left);
        left -= slice;
        const auto at = x;
        x += slice;
        return std::pair { at, slice };
    };

    editorContainer->splitX = 150;
    {
        const auto [at, slice] = take (editorWidth);
        editorContainer->setBounds (at, y0, slice, rowHeight);
    }
    // setBounds calls resized only when the size changes; the explicit call applies splitX in
    // either case.
    editorContainer->resized();
    for (auto& s : slots)
    {
        const auto [at, slice] = take (widthOf (s));
        if (s.box != nullptr)
            s.box->setBounds (at, y0, slice, rowHeight);
    }

    // Sits over the lower left of the presets panel, and is visible there because it was added to
    // the page after the container.
    helpButton->setBounds (editorContainer->getX() + 10, y0 + 74, 15, 15);
}
