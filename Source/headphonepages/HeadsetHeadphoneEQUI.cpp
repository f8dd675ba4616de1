/*
 * Runs the headphone EQ page, where two plots, a preset list, a band editor, level panels and the
 * hearing personalisation work on one set of band slots per ear. A gesture on a handle or an edit
 * in the band editor redraws the curves, then copies the band to the other ear when linked or
 * applies the 4 dB rule when unlinked. Changes to many bands end in updateEqDragControlArray,
 * which brings handles, plots and preset box in step with the bands. Slots marked for
 * personalisation are left out of mirroring, linking and presets. A timer feeds the hearing test,
 * the sliders and the live spectrum.
 */
#include "headphonepages/HeadsetHeadphoneEQUI.h"

#include "common/SettingsFile.h"
#include "headphonepages/HeadphoneOutputSpectrum.h"
#include "headphonepages/HeadphonePanelKit.h"
#include "micpages/EQGuideContainer.h"
#include "micpages/HeadsetEQUI.h"
#include "ui/CustomLookAndFeel.h"
#include "ui/OlvexToast.h"
#include "ui/Tutorial.h"

#include <cmath>

using namespace olvex::headphonepages;
using Hp = HeadsetAudioParameters;

namespace
{
const juce::Colour highlightedCaption (0xff23bcba);
const juce::Colour plainCaption (0xff89878d);
const juce::Colour neutralButton (0xffa5a2a9);
const juce::Colour pageBackground (0xff272629);

// The first argument of headphoneEqId is the ear: 0 left, 1 right.
Hp leftId (int slot, HeadsetEqField field) { return headphoneEqId (0, slot, field); }
Hp rightId (int slot, HeadsetEqField field) { return headphoneEqId (1, slot, field); }

/** Restores a flag when the scope ends, an exception included. */
struct FlagRestorer
{
    // The old value is kept rather than assumed false, so scopes can nest: an inner one that finds
    // the flag already true puts back true.
    FlagRestorer (bool& f, bool value) : flag (f), previous (std::exchange (f, value)) {}
    ~FlagRestorer() { flag = previous; }
    bool& flag;
    bool previous;
};
} // namespace

// The order of creation matters: plots and handles keep the calculator's raw pointer, and each
// handle gets its plot as listener, so the calculator comes first, then the plot, then its
// handles. The plot is given the address of a handle list that is still empty and sees the handles
// as they are added.
HeadsetHeadphoneEQUI::HeadsetHeadphoneEQUI (std::shared_ptr<HeadsetParameterInterface>& d, CustomLookAndFeel* lnf)
    : device (d), lookAndFeel (lnf)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setWantsKeyboardFocus (true);
    createPersonalization();
    calculator = std::make_unique<EQPlotCalculator>();

    leftPlot = std::make_unique<HeadsetHeadphoneEQPlotLeft> (calculator.get(), &leftHandleList, static_cast<HeadsetHeadphoneEQPlotLeft::Listener*> (this), lnf);
    leftPlot->setLookAndFeel (lnf);
    addAndMakeVisible (*leftPlot);
    Tutorial::addComponent ("EQUI::topEqPlot", leftPlot.get());
    for (int slot = 0; slot < numSlots; ++slot)
    {
        // leftHandles owns the handle; leftHandleList holds the same pointer without owning it,
        // for the plot to read. Both must keep slot order, as a handle's index is its band slot.
        auto* handle = leftHandles.add (new HeadsetHeadphonesEQDragControlLeft (device, calculator.get(), slot, leftPlot.get()));
        handle->recomputeCoefficients();
        leftHandleList.add (handle);
    }
    // Handles are added hidden; the plot's updateDragPosition shows those whose band is enabled
    // and not managed.
    for (auto* handle : leftHandles)
        leftPlot->addChildComponent (handle);

    rightPlot = std::make_unique<HeadsetHeadphoneEQPlotRight> (calculator.get(), &rightHandleList, static_cast<HeadsetHeadphoneEQPlotRight::Listener*> (this), lnf);
    rightPlot->setLookAndFeel (lnf);
    addAndMakeVisible (*rightPlot);
    // Both plots answer to the one name the tutorial highlights.
    Tutorial::addComponent ("EQUI::topEqPlot", rightPlot.get());
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto* handle = rightHandles.add (new HeadsetHeadphonesEQDragControlRight (device, calculator.get(), slot, rightPlot.get()));
        handle->recomputeCoefficients();
        rightHandleList.add (handle);
    }
    for (auto* handle : rightHandles)
        rightPlot->addChildComponent (handle);

    // Both plots read one capture, each its own channel. The page owns it, so the plots' pointers
    // are cleared before it is released.
    loopbackCapture = olvex::ISpectrumCaptureFactory::get().createHeadphoneLoopbackCapture();
    leftPlot->loopbackCapture = loopbackCapture.get();
    rightPlot->loopbackCapture = loopbackCapture.get();

    subwooferPanel = std::make_unique<SubwooferPanel> (lnf, static_cast<SubwooferPanel::Listener*> (this));
    addAndMakeVisible (*subwooferPanel);

    levelsPanel = std::make_unique<HeadsetHeadphoneEQLevelsPanel> (device, lnf);
    addAndMakeVisible (*levelsPanel);

    balancePanel = std::make_unique<HeadsetHeadphoneEQBalancePanel> (device, lnf);
    addAndMakeVisible (*balancePanel);

    stereoMonoToggle = std::make_unique<HeadsetHeadphoneEQStereoMonoToggle> (device, lnf);
    addAndMakeVisible (*stereoMonoToggle);

    laneModeToggle = std::make_unique<OlvexEQModeToggle> (lnf);
    laneModeToggle->selectedMode = 0;
    laneModeToggle->hoveredSegment = -1;
    laneModeToggle->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    laneModeToggle->onModeChanged = [this] (int mode) { laneModeChanged (mode); };
    addAndMakeVisible (*laneModeToggle);

    presetPanel = std::make_unique<HeadsetHeadphonesEQPresetPanel> (device, lnf, this);
    presetPanel->drawBackground = false;

    // The hearing-profile picker takes the binaural frame's left column, without its own frame.
    hearingCurvePanel = std::make_unique<HeadsetHearingCurvePanel> (lnf, static_cast<HeadsetHearingCurvePanel::Listener*> (this), device);
    hearingCurvePanel->setFramed (false);

    personalizationPanel = std::make_unique<HeadsetHeadphonePersonalizationPanel> (lnf, static_cast<HeadsetHeadphonePersonalizationPanel::Listener*> (this));
    personalizationPanel->setFramed (false);

    binauralPanel = std::make_unique<HeadsetBinauralPersonalizationContainerPanel> (lnf);
    binauralPanel->dividerX = 120;
    binauralPanel->setContentPanels (hearingCurvePanel.get(), personalizationPanel.get());
    addAndMakeVisible (*binauralPanel);

    // For the headset itself, or without a device, this panel stays null, and layout and show code
    // test for that.
    if (device != nullptr && device->getHeadphoneEQHost() != HeadphoneEQHost::Headset)
    {
        ampPowerPanel = std::make_unique<HeadsetHeadphoneEQAmpPowerPanel> (device, lnf);
        addAndMakeVisible (*ampPowerPanel);
    }

    linkButton = std::make_unique<HeadsetHeadphonesUILinkButton> (static_cast<HeadsetHeadphonesUILinkButton::Listener*> (this), lnf);
    addAndMakeVisible (*linkButton);

    bandEditor = std::make_unique<HeadsetHeadphonesEQControlPanel> (static_cast<HeadsetHeadphonesEQControlPanel::Listener*> (this), lnf);
    bandEditor->onBandChanged = [this] { bandEditedInEditor(); };
    bandEditor->drawBackground = false;

    editorContainer = std::make_unique<HeadsetHeadphoneEQContainerPanel> (lnf);
    editorContainer->leftComponent = presetPanel.get();
    editorContainer->rightComponent = bandEditor.get();
    editorContainer->addAndMakeVisible (*presetPanel);
    editorContainer->addAndMakeVisible (*bandEditor);
    editorContainer->resized();
    addAndMakeVisible (*editorContainer);

    // This call redraws the plots, binds the band editor and refreshes the preset box, so it has
    // to wait until those parts exist.
    updateEqDragControlArray();
    refreshCaptions();
    updateEqDragControlArray();

    // With nothing stored the mode is 0. The toggle's field is set directly, so laneModeChanged is
    // called by hand to bring the plots to the same mode.
    const auto storedMode = SettingsFile::getInt (laneModeKey, 0);
    laneModeToggle->selectedMode = storedMode;
    laneModeChanged (storedMode);
    laneModeToggle->repaint();
}

// Teardown runs from users to used. The timer stops first so that no tick meets a half-dismantled
// page, the handles go before the plots they report to, and the calculator goes last because plots
// and handles hold its raw pointer.
HeadsetHeadphoneEQUI::~HeadsetHeadphoneEQUI()
{
    stopTimer();
    // A test that still holds the device gets it back, as hiding the page would.
    releaseHearingTest();
    // The editor may be bound to one of the handles deleted below, so it is unbound first.
    bandEditor->setEQControlData (nullptr);
    // The plots reach the handles through these lists; emptying them first means a plot asked for
    // its handles finds none instead of deleted ones.
    leftHandleList.clear();
    rightHandleList.clear();
    leftHandles.clear();
    rightHandles.clear();
    personalization.reset();
    // The container points at the preset panel and the band editor, so it goes before them; the
    // binaural panel below likewise goes before its two content panels.
    editorContainer.reset();
    bandEditor.reset();
    linkButton.reset();
    binauralPanel.reset();
    personalizationPanel.reset();
    hearingCurvePanel.reset();
    presetPanel.reset();
    laneModeToggle.reset();
    stereoMonoToggle.reset();
    balancePanel.reset();
    ampPowerPanel.reset();
    levelsPanel.reset();
    leftPlot->loopbackCapture = nullptr;
    rightPlot->loopbackCapture = nullptr;
    loopbackCapture.reset();
    subwooferPanel.reset();
    for (auto* plot : { (juce::Component*) rightPlot.get(), (juce::Component*) leftPlot.get() })
        plot->setLookAndFeel (nullptr);
    rightPlot.reset();
    leftPlot.reset();
    calculator.reset();
}

//==============================================================================
// Reload

void HeadsetHeadphoneEQUI::profileChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    personalization->reapplyPersistedProfile();
}

//==============================================================================
// Lookups

int HeadsetHeadphoneEQUI::leftSlotOf (const IControlData* band) const
{
    // The match is by identity, with both sides taken as IControlData pointers. A null band or one
    // of the other ear gives -1, which callers use to tell the ears apart.
    for (int slot = 0; slot < leftHandles.size(); ++slot)
        if (static_cast<const IControlData*> (leftHandles[slot]) == band)
            return slot;
    return -1;
}

int HeadsetHeadphoneEQUI::rightSlotOf (const IControlData* band) const
{
    for (int slot = 0; slot < rightHandles.size(); ++slot)
        if (static_cast<const IControlData*> (rightHandles[slot]) == band)
            return slot;
    return -1;
}

// The handle is itself the band's data, so bandAt and handleAt reach the same object.
HeadsetHeadphonesEQControlData& HeadsetHeadphoneEQUI::bandAt (bool left, int slot) const { return handleAt (left, slot); }

HeadsetHeadphonesEQDragControl& HeadsetHeadphoneEQUI::handleAt (bool left, int slot) const
{
    if (left)
        return *leftHandles[slot];
    return *rightHandles[slot];
}

bool HeadsetHeadphoneEQUI::isSlotFreeOfPersonalisation (int slot) const
{
    // A mark on either ear blocks the slot for both, because mirroring and the unlinked rule treat
    // a slot as a pair. If just the right band of slot 3 belongs to personalisation, the left band
    // of slot 3 is not mirrored either.
    return ! leftSlots[(size_t) slot].personalisation && ! rightSlots[(size_t) slot].personalisation
           && ! leftHandles[slot]->managed && ! rightHandles[slot]->managed;
}

HeadsetHeadphonesEQDragControl* HeadsetHeadphoneEQUI::firstSelectedHandle() const
{
    // The left ear is searched first. When linked, both bands of a pair are selected, so the left
    // one is returned and edits and removals start from it.
    for (auto* h : leftHandles)
        if (h->selected)
            return h;
    for (auto* h : rightHandles)
        if (h->selected)
            return h;
    return nullptr;
}

bool HeadsetHeadphoneEQUI::isManagedSlot (int slot) const
{
    // The range is checked before indexing, so a slot of -1 simply counts as not managed. Unlike
    // isSlotFreeOfPersonalisation, this looks at the slot records and not at the handles' managed
    // flag.
    if (slot < 0 || slot >= numSlots)
        return false;
    return leftSlots[(size_t) slot].personalisation || rightSlots[(size_t) slot].personalisation;
}

//==============================================================================
// Selection and rebuilding

void HeadsetHeadphoneEQUI::setSelectedDragControl (IControlData* band)
{
    // Both ears are cleared whatever the link mode, as the previous selection may have been a
    // pair. Only handles that were selected are repainted.
    for (auto* h : rightHandles)
        if (std::exchange (h->selected, false))
            h->repaint();
    for (auto* h : leftHandles)
        if (std::exchange (h->selected, false))
            h->repaint();

    auto left = true;
    auto slot = leftSlotOf (band);
    if (slot < 0)
    {
        left = false;
        slot = rightSlotOf (band);
    }

    IControlData* target = band;
    if (slot >= 0)
    {
        // A personalisation band can be marked as selected, but the editor gets null instead of
        // the band, so its values cannot be edited there.
        if (recordAt (left, slot).personalisation)
            target = nullptr;
        const auto mark = [] (HeadsetHeadphonesEQDragControl& h) {
            h.selected = true;
            h.repaint();
        };
        if (linkMode == LinkMode::unlinked)
            mark (handleAt (left, slot));
        else
        {
            // When linked, the pair is marked together and the editor is bound to the left band
            // even if the right one was chosen. Picking the right handle of slot 2 marks both
            // handles of slot 2 and edits leftHandles[2].
            mark (*leftHandles[slot]);
            mark (*rightHandles[slot]);
            if (target != nullptr)
                target = leftHandles[slot];
        }
    }

    {
        // While this flag is up, maybeShowHearingWarning and enforceUnlinkedAsymmetry return at
        // once, so merely binding a band neither warns nor alters the other ear.
        const FlagRestorer bindingNow (binding, true);
        bandEditor->setEQControlData (target);
    }
    refreshRemoveButtonColour();
}

void HeadsetHeadphoneEQUI::updateEqDragControlArray()
{
    // The candidate is the first enabled left band outside personalisation. It becomes the
    // selection whatever was selected before, so callers that want another band selected must call
    // setSelectedDragControl after this method, as adding and removing do.
    int candidate = -1;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        leftHandles[slot]->recomputeCoefficients();
        if (candidate < 0 && leftHandles[slot]->getEnable() != 0 && ! leftSlots[(size_t) slot].personalisation)
            candidate = slot;
    }
    for (auto* h : rightHandles)
        h->recomputeCoefficients();

    setSelectedDragControl (candidate >= 0 ? leftHandles[candidate] : nullptr);

    // In linked mode the left ear wins: its values, the enable state included, overwrite the right
    // band of the same slot. Until the stored link state has been loaded nothing is copied, so
    // differing right bands are not lost before the mode is known.
    if (linkStateLoaded && linkMode == LinkMode::linked)
        for (int slot = 0; slot < numSlots; ++slot)
        {
            if (! isSlotFreeOfPersonalisation (slot))
                continue;
            auto& l = *leftHandles[slot];
            auto& r = *rightHandles[slot];
            r.setEnable (l.getEnable());
            r.setType (l.getType());
            r.setFrequency (l.getFrequency());
            r.setGain (l.getGain());
            r.setQ (l.getQ());
        }

    // Handles are placed after the copy above, so the right ones show the values just taken from
    // the left.
    for (auto* h : leftHandles)
        leftPlot->updateDragPosition (*h);
    for (auto* h : rightHandles)
        rightPlot->updateDragPosition (*h);

    for (auto* plot : { (HeadsetHeadphoneEQPlot*) leftPlot.get(), (HeadsetHeadphoneEQPlot*) rightPlot.get() })
    {
        // The steps above may have touched bands in many slots, so the full recomputation is asked
        // for instead of the changed bands alone.
        plot->eqControlDataChanged (true);
        plot->repaint();
    }

    refreshAddButtonColour();
    presetPanel->updatePresetsComboBox();
}

IControlData* HeadsetHeadphoneEQUI::getNextAvailableEQDragControl()
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        // A slot counts as available only when it is off in both ears, even in unlinked mode: a
        // new band may need its partner as mirror or follower, and that must not overwrite a band
        // in use.
        if (leftHandles[slot]->getEnable() != 0 || rightHandles[slot]->getEnable() != 0 || ! isSlotFreeOfPersonalisation (slot))
            continue;
        // Unlinked, the new band goes to the active ear. Linked, it is the left one, from which
        // updateEqDragControlArray copies to the right.
        if (linkMode == LinkMode::unlinked && ! leftActive)
            return rightHandles[slot];
        return leftHandles[slot];
    }
    return nullptr;
}

void HeadsetHeadphoneEQUI::refreshAddButtonColour()
{
    auto& add = bandEditor->getAddButton();
    const auto* next = getNextAvailableEQDragControl();
    // The button shows the colour of the band a click would add, and the neutral colour when no
    // slot is left. It must therefore be refreshed whenever a band is switched on or off.
    add.textColour = next != nullptr ? const_cast<IControlData*> (next)->getColour() : neutralButton;
    add.repaint();
}

void HeadsetHeadphoneEQUI::refreshRemoveButtonColour()
{
    auto& remove = bandEditor->getRemoveButton();
    auto* selected = firstSelectedHandle();
    remove.textColour = selected != nullptr ? selected->getColour() : neutralButton;
    remove.repaint();
}

void HeadsetHeadphoneEQUI::refreshCaptions()
{
    const auto unlinked = linkMode == LinkMode::unlinked;
    const auto apply = [] (HeadsetHeadphoneEQPlot& plot, bool highlighted) {
        // An unchanged state returns early and saves a repaint. Linked, neither caption is
        // highlighted; unlinked, exactly the active ear's is.
        if (plot.highlighted == highlighted)
            return;
        plot.highlighted = highlighted;
        const_cast<juce::Label&> (plot.getSideLabel())
            .setColour (juce::Label::textColourId, highlighted ? highlightedCaption : plainCaption);
        plot.repaint();
    };
    apply (*leftPlot, unlinked && leftActive);
    apply (*rightPlot, unlinked && ! leftActive);
}

//==============================================================================
// Adding and removing bands

void HeadsetHeadphoneEQUI::addBandButtonClicked()
{
    auto* band = getNextAvailableEQDragControl();
    if (band == nullptr)
        return;

    // A new band is a flat peaking band at 1 kHz, so adding it does not change the sound by
    // itself. It is enabled last, once its values are set.
    band->setType (4);
    band->setGain (0.0f);
    band->setFrequency (1000.0f);
    band->setQ (0.7f);
    band->setEnable (1);

    // The rebuild selects the first enabled left band, so the new band is selected after it.
    updateEqDragControlArray();
    setSelectedDragControl (band);
    refreshAddButtonColour();
    // A new band may bring the hearing warning up again.
    hearingWarningShown = false;
}

void HeadsetHeadphoneEQUI::removeBandButtonClicked()
{
    auto* selected = firstSelectedHandle();
    if (selected == nullptr)
        return;
    const auto left = selected->getEar() == HeadsetHeadphonesEQControlData::Ear::left;
    const auto slot = selected->getBandIndex();
    // A compensation band goes only with its hearing profile.
    if (recordAt (left, slot).personalisation)
        return;

    selected->setEnable (0);
    // A follower exists only because of the band being removed, so it goes with it. When linked
    // there is no need for this: the selected handle is the left one, and updateEqDragControlArray
    // copies its disabled state to the right.
    if (recordAt (! left, slot).follower)
    {
        bandAt (! left, slot).setEnable (0);
        clearFollower (! left, slot);
    }
    updateEqDragControlArray();

    // The next selection is the last band of the unbroken run of enabled slots from slot 0 in the
    // same ear. With slots 0, 1 and 3 enabled it is slot 1; with slot 0 off it is none.
    IControlData* next = nullptr;
    for (int s = 0; s < numSlots && bandAt (left, s).getEnable() != 0; ++s)
        next = &bandAt (left, s);
    setSelectedDragControl (next);
    refreshAddButtonColour();
}

void HeadsetHeadphoneEQUI::clearFollower (bool left, int slot)
{
    // The mark lives in both the handle and the slot record. They are cleared together, since
    // other code tests one or the other.
    auto& handle = handleAt (left, slot);
    handle.follower = false;
    handle.repaint();
    recordAt (left, slot).follower = false;
}

//==============================================================================
// Band changes

void HeadsetHeadphoneEQUI::leftEqDragControlChanged (HeadsetHeadphonesEQDragControlLeft* handle) { handleChanged (*handle, true); }

void HeadsetHeadphoneEQUI::rightEqDragControlChanged (HeadsetHeadphonesEQDragControlRight* handle) { handleChanged (*handle, false); }

void HeadsetHeadphoneEQUI::handleChanged (HeadsetHeadphonesEQDragControl& handle, bool left)
{
    // Selecting comes first, so the editor already shows the band before the other ear is touched.
    // The method then makes the handle's ear active if the ears are unlinked, redraws that ear,
    // and passes the change on to the other one.
    setSelectedDragControl (&handle);
    if (linkMode == LinkMode::unlinked && leftActive != left)
    {
        leftActive = left;
        refreshCaptions();
    }
    plotOf (left).eqControlDataChanged (false);
    // Unlinked, the other ear changes only as far as the 4 dB rule asks; linked, the band is
    // copied whole to the same slot, in whichever direction the gesture came from.
    if (linkMode == LinkMode::unlinked)
        enforceUnlinkedAsymmetry (&handle, left);
    else if (left)
        updateRightDragControlFromLeft (leftHandles[handle.getBandIndex()]);
    else
        updateLeftDragControlFromRight (rightHandles[handle.getBandIndex()]);
    maybeShowHearingWarning (handle.getGain());
    presetPanel->updatePresetsComboBox();
}

void HeadsetHeadphoneEQUI::leftPlotClicked() { plotClicked (true); }

void HeadsetHeadphoneEQUI::rightPlotClicked() { plotClicked (false); }

void HeadsetHeadphoneEQUI::plotClicked (bool left)
{
    // Linked ears have no active side to switch.
    if (linkMode == LinkMode::linked)
        return;
    // Only a switch of ears moves the selection, to the first enabled band of the new ear or to
    // none. A click on the ear that is already active keeps the selection.
    if (leftActive != left)
    {
        leftActive = left;
        for (int slot = 0; slot < numSlots; ++slot)
            if (auto& other = handleAt (! left, slot); std::exchange (other.selected, false))
                other.repaint();
        IControlData* first = nullptr;
        for (int slot = 0; slot < numSlots && first == nullptr; ++slot)
            if (bandAt (left, slot).getEnable() != 0)
                first = &bandAt (left, slot);
        setSelectedDragControl (first);
    }
    refreshCaptions();
}

HeadsetHeadphoneEQPlot& HeadsetHeadphoneEQUI::plotOf (bool left) const
{
    if (left)
        return *leftPlot;
    return *rightPlot;
}

void HeadsetHeadphoneEQUI::bandEditedInEditor()
{
    // The editor does not say which band it changed; the band is found through the selection. When
    // linked this is the left band of the pair, so the copy normally goes from left to right.
    auto* selected = firstSelectedHandle();
    const auto left = selected != nullptr && selected->getEar() == HeadsetHeadphonesEQControlData::Ear::left;

    if (linkMode == LinkMode::linked)
    {
        if (selected != nullptr)
        {
            if (left)
                updateRightDragControlFromLeft (leftHandles[selected->getBandIndex()]);
            else
                updateLeftDragControlFromRight (rightHandles[selected->getBandIndex()]);
        }
        // The redraw follows the mirroring, so that both plots include the copied band. It also
        // runs when nothing is selected.
        leftPlot->eqControlDataChanged (false);
        rightPlot->eqControlDataChanged (false);
    }
    else
    {
        leftPlot->eqControlDataChanged (false);
        rightPlot->eqControlDataChanged (false);
        if (selected != nullptr)
            enforceUnlinkedAsymmetry (selected, left);
    }

    if (selected != nullptr)
        maybeShowHearingWarning (selected->getGain());
    presetPanel->updatePresetsComboBox();
}

void HeadsetHeadphoneEQUI::maybeShowHearingWarning (float gain)
{
    // The comparison is written as a negation so that a gain that is not a number also returns
    // quietly. One warning is given until a band is added or the page is shown again.
    if (binding || ! (gain > hearingWarningDb) || hearingWarningShown)
        return;
    hearingWarningShown = true;
    showToast (hearingWarningText);
}

void HeadsetHeadphoneEQUI::maybeShowDiffWarning()
{
    // The exchange marks the warning as shown and tests it in one step: the first call passes,
    // later ones return until the page is shown again.
    if (std::exchange (differentialWarningShown, true))
        return;
    showToast (differentialWarningText);
}

void HeadsetHeadphoneEQUI::showToast (const juce::String& text)
{
    OlvexToast::show (getTopLevelComponent(), text, OlvexToast::centred, 4000, true);
}

//==============================================================================
// The linked mirror

namespace
{
/** Copies one ear's band to the other ear's band of the same slot, then lets the copy land
    exactly where its handle is drawn on its plot. */
void mirrorBand (HeadsetHeadphonesEQDragControl& from, HeadsetHeadphonesEQDragControl& to, HeadsetHeadphoneEQPlot& plot)
{
    // The values are set and the handle placed first, because the steps below read its position
    // back.
    to.setFrequencyAndGain (from.getFrequency(), from.getGain());
    to.setQ (from.getQ());
    to.setType (from.getType());
    plot.updateDragPosition (to);
    plot.eqControlDataChanged (true);

    const auto area = plot.getOverlay().getBounds();
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return; // not laid out: no drawn place to match
    const auto& overlay = plot.getOverlay();
    // The handle's position is relative to the plot, while the scale belongs to the overlay's
    // area, so the area's origin is subtracted from the handle's centre.
    const auto cx = (float) (to.getX() + to.getWidth() / 2 - area.getX());
    const auto cy = (float) (to.getY() + to.getHeight() / 2 - area.getY());
    const auto span = overlay.logMaximumFrequency - overlay.logMinimumFrequency;
    // This inverts the log axis. From 20 Hz to 20 kHz the span is 3 decades, so a centre halfway
    // across gives 20 times 10 to the power 1.5, about 632 Hz.
    const auto hz = std::pow (10.0f, overlay.logMinimumFrequency + cx / (float) area.getWidth() * span);
    const auto top = HeadsetHeadphoneEQPlot::maxDb, bottom = HeadsetHeadphoneEQPlot::minDb;
    // The level axis runs downwards from +12 dB: a centre a quarter of the way down gives 12 -
    // 0.25 * 24 = 6 dB.
    const auto db = top + cy / (float) area.getHeight() * (bottom - top);
    // Whole pixel positions can land slightly outside the scale, so the values are limited before
    // they are stored.
    to.setFrequencyAndGain (juce::jlimit (HeadsetHeadphoneEQPlot::minHz, HeadsetHeadphoneEQPlot::maxHz, hz),
                            juce::jlimit (bottom, top, db));
    plot.updateDragPosition (to);
}
} // namespace

void HeadsetHeadphoneEQUI::updateRightDragControlFromLeft (HeadsetHeadphonesEQDragControlLeft* left)
{
    // The lookup also covers a null handle: it gives -1, and the method returns before the handle
    // is dereferenced. A slot in which either ear is personalised keeps both bands as they are.
    const auto slot = leftSlotOf (left);
    if (slot < 0 || ! isSlotFreeOfPersonalisation (slot))
        return;
    mirrorBand (*left, *rightHandles[slot], *rightPlot);
}

void HeadsetHeadphoneEQUI::updateLeftDragControlFromRight (HeadsetHeadphonesEQDragControlRight* right)
{
    const auto slot = rightSlotOf (right);
    if (slot < 0 || ! isSlotFreeOfPersonalisation (slot))
        return;
    mirrorBand (*right, *leftHandles[slot], *leftPlot);
}

//==============================================================================
// The unlinked rule

void HeadsetHeadphoneEQUI::enforceUnlinkedAsymmetry (IControlData* band, bool isLeft)
{
    // The rule writes to the other ear, so it is held back while a band is merely being bound to
    // the editor, and it has no place in linked mode, where the mirror does the work.
    if (binding || band == nullptr || linkMode != LinkMode::unlinked)
        return;
    const auto slot = isLeft ? leftSlotOf (band) : rightSlotOf (band);
    if (slot < 0 || ! isSlotFreeOfPersonalisation (slot))
        return;

    auto& other = handleAt (! isLeft, slot);
    const auto type = band->getType();
    // These types skip the 4 dB rule. The enable state is copied too, so switching such a band off
    // does the same in the other ear.
    if (type == 1 || type == 2 || type == 3)
    {
        // Low-pass, high-pass and notch protect the ears alike: copied as they are.
        other.setType (type);
        other.setFrequency (band->getFrequency());
        other.setGain (band->getGain());
        other.setQ (band->getQ());
        other.setEnable (band->getEnable());
    }
    else
    {
        const auto gain = band->getGain();
        // The other ear follows so that the gains differ by exactly 4 dB: +6 dB gives +2 dB, -9 dB
        // gives -5 dB. At exactly 4 dB or less no follower is needed. Above it, the other ear's
        // band in this slot is overwritten, whether or not it was a follower before.
        if (std::abs (gain) > 4.0f)
        {
            const auto wasEnabled = other.getEnable() != 0;
            other.setType (type);
            other.setFrequency (band->getFrequency());
            other.setQ (band->getQ());
            other.setGain (gain > 0.0f ? gain - 4.0f : gain + 4.0f);
            other.setEnable (1);
            other.follower = true;
            other.repaint();
            recordAt (! isLeft, slot).follower = true;
            // The notice is meant for a band that appears in the other ear, not for each further
            // step of a drag that updates a follower already enabled.
            if (! wasEnabled)
                maybeShowDiffWarning();
        }
        else if (recordAt (! isLeft, slot).follower)
        {
            // Back within 4 dB, just a band marked as follower is switched off; one the user set
            // up in that ear stays.
            other.setEnable (0);
            clearFollower (! isLeft, slot);
        }
    }

    plotOf (! isLeft).updateDragPosition (other);
    leftPlot->eqControlDataChanged (true);
    rightPlot->eqControlDataChanged (true);
}

//==============================================================================
// Link and presets

void HeadsetHeadphoneEQUI::linkFlagToDevice()
{
    if (device == nullptr)
        return;
    // The device's flag can differ from the page's mode: with an active personalisation zone 0 is
    // written even though linkMode stays linked. Code that needs the user's choice must read
    // linkMode or the persisted value.
    const auto zonesActive = personalization->getZoneMaxima().anyActive();
    device->setParameterU (Hp::HeadphoneEqLink, linkMode == LinkMode::linked && ! zonesActive ? 1u : 0u);
}

void HeadsetHeadphoneEQUI::writeBand (bool left, int slot, unsigned type, float hz, float gain, float q)
{
    // The band is enabled last, when its type and values are in place.
    auto& band = bandAt (left, slot);
    band.setType (type);
    band.setFrequency (hz);
    band.setGain (gain);
    band.setQ (q);
    band.setEnable (1);
}

void HeadsetHeadphoneEQUI::linkButtonClicked (bool linked)
{
    if (device == nullptr)
    {
        // Nothing can change: the click is undone.
        linkButton->setLinked (! linked);
        return;
    }

    const auto zonesActive = personalization->getZoneMaxima().anyActive();
    // The flag is computed from the clicked state, because linkMode is not updated until further
    // down.
    device->setParameterU (Hp::HeadphoneEqLink, linked && ! zonesActive ? 1u : 0u);

    if (linked)
    {
        struct Band
        {
            unsigned type;
            float hz, gain, q;
        };
        // The active ear supplies the bands for both ears, and those of the other ear are dropped.
        // The choice is copied here, before leftActive is set back to true below.
        const auto source = leftActive;
        juce::Array<Band> gathered;
        for (int slot = 0; slot < numSlots; ++slot)
        {
            auto& band = handleAt (source, slot);
            if (recordAt (source, slot).personalisation || band.managed || band.getEnable() == 0)
                continue;
            // The bands are gathered in full before any is written back, since writing moves them
            // to other slots and could overwrite one not yet read.
            gathered.add ({ band.getType(), band.getFrequency(), band.getGain(), band.getQ() });
            band.setEnable (0);
        }
        for (int slot = 0; slot < numSlots; ++slot)
        {
            auto& band = handleAt (! source, slot);
            if (recordAt (! source, slot).personalisation || band.managed)
                continue;
            band.setEnable (0);
        }
        // Every band of either ear outside personalisation is rewritten: no follower survives.
        for (const bool left : { true, false })
            for (int slot = 0; slot < numSlots; ++slot)
                if (recordAt (left, slot).follower || handleAt (left, slot).follower)
                    clearFollower (left, slot);

        // The bands are packed into the lowest free pairs in their old order. Source slots 0, 3
        // and 5, with slot 1 personalised, end up in 0, 2 and 3. A pair just written is enabled,
        // so the next band passes over it.
        for (const auto& b : gathered)
            for (int slot = 0; slot < numSlots; ++slot)
                if (leftHandles[slot]->getEnable() == 0 && rightHandles[slot]->getEnable() == 0
                    && isSlotFreeOfPersonalisation (slot))
                {
                    writeBand (true, slot, b.type, b.hz, b.gain, b.q);
                    writeBand (false, slot, b.type, b.hz, b.gain, b.q);
                    break;
                }
        linkMode = LinkMode::linked;
    }
    else
        linkMode = LinkMode::unlinked;
    // Linked work starts from the left ear, and after unlinking the left ear is the active one.
    leftActive = true;

    // The choice itself is persisted, without regard to active zones, so a link held back on the
    // device for personalisation is still a link when the page is next created.
    device->setPersistedHpEqLink (linkMode == LinkMode::linked ? 1 : 0);
    updateEqDragControlArray();
    refreshCaptions();
}

void HeadsetHeadphoneEQUI::presetChanged (const HeadsetHeadphoneEQPreset& preset)
{
    if (device == nullptr)
        return;

    // Preset band k goes into the k-th free slot of both ears. With slots 0 and 1 personalised, a
    // preset of three bands fills slots 2, 3 and 4.
    juce::Array<int> freeSlots;
    for (int slot = 0; slot < numSlots; ++slot)
        if (! leftSlots[(size_t) slot].personalisation && ! rightSlots[(size_t) slot].personalisation)
            freeSlots.add (slot);

    for (int k = 0; k < freeSlots.size(); ++k)
    {
        const auto slot = freeSlots[k];
        for (const bool left : { true, false })
        {
            const auto id = [&] (HeadsetEqField f) { return left ? leftId (slot, f) : rightId (slot, f); };
            if (k < preset.bands.size())
            {
                const auto& b = *preset.bands[k];
                // The values go straight to the device instead of through the handles;
                // updateEqDragControlArray at the end brings handles and plots in step.
                device->setParameterU (id (HeadsetEqField::Enable), 1);
                device->setParameterU (id (HeadsetEqField::Type), (unsigned) b.type);
                device->setParameterF (id (HeadsetEqField::Frequency), b.frequency);
                device->setParameterF (id (HeadsetEqField::Gain), b.gain);
                device->setParameterF (id (HeadsetEqField::Q), b.Q);
            }
            else
                device->setParameterU (id (HeadsetEqField::Enable), 0);
            // The preset rewrote the slot: a follower mark there would hide its band.
            if (recordAt (left, slot).follower || handleAt (left, slot).follower)
                clearFollower (left, slot);
        }
    }

    device->setParameterU (Hp::HeadphoneEqLink, 1);
    // Both ears now hold the same preset, so page, button and stored choice change to linked
    // together. The mode has to be set before the rebuild below, which copies left to right by it.
    linkMode = LinkMode::linked;
    device->setPersistedHpEqLink (1);
    linkButton->setLinked (true);
    leftActive = true;

    updateEqDragControlArray();
    refreshCaptions();
}

//==============================================================================
// Bass extension

void HeadsetHeadphoneEQUI::subWooferAmountChanged (const float& amount)
{
    if (device != nullptr)
        device->setParameterF (Hp::BassExtensionAmount, juce::jlimit (0.0f, 10.0f, amount));
}

void HeadsetHeadphoneEQUI::subWooferAmountChangedFromDevice (const float& amount)
{
    // The knob works on ten times the device's amount, so 2.5 shows as 25. No notification is
    // sent, or the value just read would be written back to the device.
    subwooferPanel->knob->setValue (amount * 10.0, juce::dontSendNotification);
    subwooferPanel->repaint();
}

//==============================================================================
// Lane mode

void HeadsetHeadphoneEQUI::laneModeChanged (int mode)
{
    const auto laneMode = static_cast<EQIconMode> (mode);
    // Lanes are rebuilt only for a plot whose mode differs, but the setting is stored on each
    // call.
    for (auto* plot : { (HeadsetHeadphoneEQPlot*) leftPlot.get(), (HeadsetHeadphoneEQPlot*) rightPlot.get() })
        if (plot->laneMode != laneMode)
        {
            plot->laneMode = laneMode;
            plot->rebuildLanes();
            plot->repaint();
        }
    SettingsFile::set (laneModeKey, mode);
}

//==============================================================================
// Keys, show and hide, tick

bool HeadsetHeadphoneEQUI::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const auto bare = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
    // Returning false lets the key travel on to other components. A modifier makes it some other
    // shortcut, so only the bare keys delete a band.
    if (! bare || (code != juce::KeyPress::backspaceKey && code != juce::KeyPress::deleteKey))
        return false;
    if (firstSelectedHandle() == nullptr)
        return false;
    // The key counts as used once a band is selected, even if that band belongs to personalisation
    // and therefore stays.
    removeBandButtonClicked();
    return true;
}

void HeadsetHeadphoneEQUI::visibilityChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isVisible())
    {
        // Hiding ends whatever works in the background, and a running hearing test gives the
        // device back, just as the destructor does.
        levelsPanel->setActive (false);
        stopTimer();
        outputSpectrum::stop (loopbackCapture.get());
        releaseHearingTest();
        return;
    }

    // Focus is requested from the message loop, after this callback has returned. By then the page
    // may be deleted or hidden again, so both are checked.
    juce::MessageManager::callAsync (
        [page = juce::Component::SafePointer<HeadsetHeadphoneEQUI> (this)] {
            if (page != nullptr && page->isShowing())
                page->grabKeyboardFocus();
        });

    hearingWarningShown = false;
    differentialWarningShown = false;
    updateEqDragControlArray();

    if (device != nullptr)
    {
        subwooferPanel->knob->setValue (device->getParameterF (Hp::BassExtensionAmount) * 10.0, juce::dontSendNotification);
        subwooferPanel->repaint();

        if (! linkStateLoaded)
        {
            // A negative value means that no choice was stored, and the device's own flag decides.
            // This is done once per page; on later showings the mode held in linkMode stands.
            auto stored = device->getPersistedHpEqLink();
            if (stored < 0)
                stored = (int) device->getParameterU (Hp::HeadphoneEqLink);
            linkMode = stored == 0 ? LinkMode::unlinked : LinkMode::linked;
            linkStateLoaded = true;
        }
        // The button and the device's flag are brought to the mode on each showing, which is why
        // this follows the loading above.
        linkButton->setLinked (linkMode == LinkMode::linked);
        linkFlagToDevice();
        reapplyPersistedHearingProfile();
    }

    refreshCaptions();
    levelsPanel->setActive (true);
    if (ampPowerPanel != nullptr)
        ampPowerPanel->syncFromDevice();
    // The tests run left to right, so the capture is started only when both it and the device
    // exist, and the timer is started here only if that succeeds.
    if (loopbackCapture != nullptr && device != nullptr && outputSpectrum::start (loopbackCapture.get(), device.get()))
        startTimer (tickMs);
    reinjectLostPersonalizationBands();
}

void HeadsetHeadphoneEQUI::timerCallback()
{
    hearingTestTick();

    if (levelsPanel != nullptr && device != nullptr)
    {
        auto& monitor = levelsPanel->getMicMonitorSlider();
        // A slider being dragged is left alone, otherwise the device's older value would pull it
        // back under the mouse. Updates are silent so that they are not sent back to the device.
        if (! monitor.isMouseButtonDown())
        {
            const auto m = device->getParameterF (Hp::MicMonitorLevel);
            if ((float) monitor.getValue() != m)
                monitor.setValue (m, juce::dontSendNotification);
        }
        auto& level = levelsPanel->getHeadphoneSlider();
        if (device->getHeadphoneEQHost() != HeadphoneEQHost::Headset && ! level.isMouseButtonDown())
        {
            const auto db = device->getParameterF (Hp::HeadphoneLevel);
            // The slider maps -70..0 dB to 0..100, so -35 dB stands at 50. Positions are compared
            // as whole numbers below, which keeps tiny differences from moving it.
            const auto position = juce::jlimit (0.0f, 100.0f, (db + 70.0f) / 70.0f * 100.0f);
            // A level that is not a number leaves the slider where it is.
            if (std::isfinite (position) && juce::roundToInt (level.getValue()) != juce::roundToInt (position))
                level.setValue (position, juce::dontSendNotification);
        }
    }

    outputSpectrum::tick (*leftPlot, *rightPlot);
}

//==============================================================================
// Painting and layout

void HeadsetHeadphoneEQUI::paint (juce::Graphics& g)
{
    g.fillAll (pageBackground);
    if (guideCaptionArea.getWidth() > 0.0f && guideCaptionArea.getHeight() > 0.0f)
        EQGuideContainer::draw (g, guideCaptionArea, "EQ GUIDES", boldFont (lookAndFeel, 13.2f), 14.0f);
}

void HeadsetHeadphoneEQUI::resized()
{
    const auto W = getWidth(), H = getHeight();

    const auto h0 = juce::jmin (H, 45);
    if (laneModeToggle != nullptr)
    {
        guideCaptionArea = juce::Rectangle<int> (W / 2 - 144, 2, 288, 41).toFloat();
        laneModeToggle->setBounds (W / 2 - 132, 18, 264, 23);
    }

    const auto margin = (int) (1.5f * juce::Font (18.0f).getStringWidthFloat ("-12"));

    // This is the width for the row of panels, starting at the left margin. For windows at least
    // 10 wide it comes to W - margin, and it never goes below 0.
    auto budget = juce::jmax (juce::jmax (W - 10, 0) - margin + 10, 0);
    const auto extra = ampPowerPanel != nullptr ? 130 : 0;
    const auto fullRow = 1627 + extra;

    // Narrower than the full row, the panels keep their widths and wrap after the binaural frame
    // to a second row (frame of presets and band editor, amplifier power), as long as the plots
    // keep a readable height; squeezed into one row they would be cut to a few letters each.
    const auto A1 = juce::jmax (juce::jmin (H - h0, (H - h0) / 2 + 48) - 10, 0);
    // With H = 900, h0 is 45 and A1 is 855 / 2 + 48 - 10 = 465, so a row is 96 high. Wrapped, the
    // block is 2 * 96 + 5 = 197.
    const auto r = juce::jmin (A1, 96);
    const bool wrap = budget < fullRow && H - h0 >= 2 * r + 5 + 2 * minimumWrappedPlotHeight;
    const auto block = wrap ? 2 * r + 5 : r;
    // The plots share the second row's height, so they keep the same proportion as over one row.
    const auto A = A1 + (block - r) / 2;
    // The plot takes what the block leaves, less a gap of up to 10. At H = 900 in one row that is
    // 465 - 96 - 10 = 359, with the row starting at 419.
    const auto p = juce::jmax (0, A - block - juce::jmin (A - block, 10));
    leftPlot->setBounds (5, h0 + 5, juce::jmax (W - 10, 0), p);
    const auto rowTop = h0 + 5 + A - block;

    // Wrapped, a row's panels shrink (by one factor) only where the row, with its fixed widths
    // and the link button's slot, is wider than the budget. In one row below the full width they
    // scale by B / (1602 + extra), and where that still leaves no room for the fixed widths (bass
    // extension, band editor, gaps) and the link button's slot at the end, they scale down
    // further so that nothing is placed over the link button.
    const auto linkSlot = 80;
    // In one row with no amplifier panel, 561 is fixed and 797 scalable. At a budget of 1400 the
    // 132 panel becomes 132 * 1400 / 1602 = 115; at 1000 the room left is 439, and 132 * 439 / 797
    // = 72 is the smaller result. Integer division rounds down, so the sum stays within the room.
    const auto scaleFor = [budget, extra, wrap, fullRow] (int fixed, int scalable)
    {
        return [=, room = juce::jmax (0, budget - fixed)] (int n)
        {
            if (budget >= fullRow)
                return n;
            if (wrap)
                return room >= scalable ? n : n * room / scalable;
            return juce::jmin (n * budget / (1602 + extra), n * room / scalable);
        };
    };
    // The fixed sums must match what startRow and place take: 10 at the start, 5 after each panel,
    // the unscaled panel (70 bass extension, 371 band editor) and the link slot. A panel added to
    // a row has to be counted here as well.
    const auto firstRowFixed = 70 + 10 + 5 * 5 + linkSlot, secondRowFixed = 371 + 10 + (extra > 0 ? 10 : 5) + linkSlot;
    const auto scaleFirst = wrap ? scaleFor (firstRowFixed, 132 + 124 + 77 + 314) : scaleFor (70 + 371 + 10 + 5 * (extra > 0 ? 7 : 6) + linkSlot, 132 + 124 + 77 + 314 + 150 + extra);
    const auto scaleSecond = wrap ? scaleFor (secondRowFixed, 150 + extra) : scaleFirst;
    // On wider windows the row keeps its full width and stays at the left, with the link button at
    // its end.
    if (budget >= fullRow)
        budget = fullRow;
    const auto rowBudget = budget;

    auto left = budget;
    // Width is handed out until none is left, after which panels get 0 instead of running past the
    // budget: with 3 left, a request for 5 gets 3.
    const auto take = [&left] (int n) {
        const auto t = juce::jmin (n, left);
        left -= t;
        return t;
    };
    auto x = 0, y = rowTop;
    const auto startRow = [&] (int top) {
        // The second row starts again with the whole budget.
        left = budget;
        x = margin - 5;
        y = top;
        x += take (5);
        x += take (5);
    };
    // Call order is the order from left to right, as each call moves x past the panel and its gap.
    const auto place = [&] (juce::Component* c, int width) {
        const auto w = take (width);
        if (c != nullptr)
            c->setBounds (x, y, w, r);
        x += w;
        x += take (5);
    };

    startRow (rowTop);
    place (levelsPanel.get(), scaleFirst (132));
    place (balancePanel.get(), scaleFirst (124));
    place (stereoMonoToggle.get(), scaleFirst (77));
    place (subwooferPanel.get(), 70);

    const auto binauralWidth = scaleFirst (314);
    // The divider depends on the scaled width, so it is set before layout. JUCE calls resized from
    // setBounds only when the size changes, hence the direct call.
    binauralPanel->dividerX = HeadsetBinauralPersonalizationContainerPanel::dividerFor (binauralWidth);
    binauralPanel->resized();
    place (binauralPanel.get(), binauralWidth);

    if (wrap)
        startRow (rowTop + r + 5);
    const auto presetWidth = scaleSecond (150);
    // Only the preset side shrinks; the band editor keeps its 371. The split has to be set before
    // the container lays out its two parts.
    editorContainer->splitX = presetWidth;
    editorContainer->resized();
    place (editorContainer.get(), presetWidth + 371);

    if (ampPowerPanel != nullptr)
        place (ampPowerPanel.get(), juce::jmin (left, scaleSecond (extra)));

    // At the end of the row, or between the two rows' ends.
    const auto k = juce::jmin (rowBudget, linkSlot);
    // With a slot of 80 the button is 40 wide, and in a row of 96 it is 46 high with 25 above and
    // below. Wrapped, (197 - 96) / 2 = 50 moves it down to sit between the rows.
    linkButton->setBounds (margin + rowBudget - k + 15, rowTop + 25 + (block - r) / 2, juce::jmax (k, 40) - 40, juce::jmax (r, 50) - 50);

    // Below the row, whose bottom the plot's top would otherwise cover by a pixel.
    const auto q = juce::jmin (H, H - leftPlot->getHeight() - 150);
    // At H = 900 in one row, q is 391 and H - q + 5 gives 514, while the row ends at 419 + 96 =
    // 515, so 515 is used and the plot is 380 high.
    const auto rightTop = juce::jmax (H - q + 5, rowTop + block);
    rightPlot->setBounds (5, rightTop, juce::jmax (W - 10, 0), juce::jmax (H - 5 - rightTop, 0));
}
