#pragma once

#include "common/ClockTimer.h"
#include "common/HearingAssessmentResults.h"
#include "common/SpectrumCaptures.h"
#include "headphonepages/EQBandLanes.h"
#include "headphonepages/EQSlotRecord.h"
#include "headphonepages/HeadsetBinauralPersonalizationContainerPanel.h"
#include "headphonepages/HeadsetHeadphoneEQAmpPowerPanel.h"
#include "headphonepages/HeadsetHeadphoneEQBalancePanel.h"
#include "headphonepages/HeadsetHeadphoneEQLevelsPanel.h"
#include "headphonepages/HeadsetHeadphoneEQPlot.h"
#include "headphonepages/HeadsetHeadphoneEQStereoMonoToggle.h"
#include "headphonepages/HeadsetHeadphonePersonalizationPanel.h"
#include "headphonepages/HeadsetHearingCurvePanel.h"
#include "headphonepages/HeadsetHeadphonesEQDragControl.h"
#include "headphonepages/HeadsetHeadphonesEQPresetPanel.h"
#include "headphonepages/HeadsetHeadphonesUILinkButton.h"
#include "headphonepages/HearingPersonalization.h"
#include "headphonepages/SubwooferPanel.h"
#include "headset/HeadsetParameterInterface.h"
#include "micpages/EQPlotCalculator.h"
#include "micpages/HeadsetHeadphoneEQContainerPanel.h"
#include "micpages/HeadsetHeadphonesEQControlPanel.h"
#include "ui/OlvexEQModeToggle.h"

#include <JuceHeader.h>
#include <array>
#include <memory>

class CustomLookAndFeel;

/** The headphone EQ page of one device: a plot per ear with nine band handles each, the band
    editor, presets, bass extension, level, balance, output mode, the binaural personalisation
    block, on a Mic or Studio the amplifier power, and the link between the ears. It refers to
    the host's device variable and reads it at every use, so binding or unbinding a device is an
    assignment there (none: nothing is read or written). Message thread only. */
class HeadsetHeadphoneEQUI : public juce::Component,
                             private olvex::ClockTimer,
                             private HeadsetHeadphoneEQPlotLeft::Listener,
                             private HeadsetHeadphoneEQPlotRight::Listener,
                             private SubwooferPanel::Listener,
                             public HeadsetHeadphonesEQPresetPanel::Listener,
                             private HeadsetHeadphonesEQControlPanel::Listener,
                             private HeadsetHeadphonesUILinkButton::Listener,
                             private HeadsetHeadphonePersonalizationPanel::Listener,
                             private HeadsetHearingCurvePanel::Listener,
                             public HeadsetParameterInterface::SubWooferChangeListener
{
public:
    static constexpr int numSlots = 9;
    static constexpr int tickMs = 33;
    static constexpr float hearingWarningDb = 6.0f;
    static constexpr const char* laneModeKey = "headphoneEQIconMode";
    static constexpr const char* hearingWarningText = "Hearing Warning: boosting EQ raises your headphone level - lower your output to compensate.";
    static constexpr const char* differentialWarningText = "WARNING: EQ Differential Too Great";

    enum class LinkMode : int
    {
        linked = 0,
        unlinked = 1
    };

    /** device is the host's variable and must outlive the page; neither it nor the look and
        feel is owned. Reads the device (when there is one) and the lane-mode setting; writes
        nothing to the device and starts nothing. */
    HeadsetHeadphoneEQUI (std::shared_ptr<HeadsetParameterInterface>& device, CustomLookAndFeel* lookAndFeel);
    ~HeadsetHeadphoneEQUI() override;

    /** After a device profile was loaded or another device is shown: forgets the slot records
        and markings and re-applies the device's persisted hearing profile and zone values,
        persisting nothing. Nothing without a device. */
    void profileChanged();

    // Band selection and rebuilding.
    void setSelectedDragControl (IControlData* band);
    /** Re-reads every band from the device and brings curves, handles, selection, the linked
        right ear, buttons and the preset name in step. */
    void updateEqDragControlArray();
    /** The band "Add Band" would use, or null. */
    IControlData* getNextAvailableEQDragControl();

    // The linked mirror and the unlinked rule.
    void updateRightDragControlFromLeft (HeadsetHeadphonesEQDragControlLeft* left);
    void updateLeftDragControlFromRight (HeadsetHeadphonesEQDragControlRight* right);
    void enforceUnlinkedAsymmetry (IControlData* band, bool isLeft);
    void maybeShowDiffWarning();

    // HeadsetHeadphonesEQPresetPanel::Listener
    void presetChanged (const HeadsetHeadphoneEQPreset& preset) override;
    bool isManagedSlot (int slot) const override;

    // HeadsetParameterInterface::SubWooferChangeListener
    void subWooferAmountChangedFromDevice (const float& amount) override;

    // The controls' reports, public for the hosts' and tests' sake.
    void addBandButtonClicked() override;
    void removeBandButtonClicked() override;
    void leftEqDragControlChanged (HeadsetHeadphonesEQDragControlLeft* handle) override;
    void leftPlotClicked() override;
    void rightEqDragControlChanged (HeadsetHeadphonesEQDragControlRight* handle) override;
    void rightPlotClicked() override;
    void subWooferAmountChanged (const float& amount) override;
    void linkButtonClicked (bool linked) override;

    // Hearing personalisation.
    void personalizationKnobChanged (HeadsetHeadphonePersonalizationPanel::Band zone, float value) override;
    /** The picker's choice (empty: "None"), and the reload's re-application. */
    void hearingCurveProfileChanged (const juce::String& name) override;
    void applyKnobToBands (HeadsetHeadphonePersonalizationPanel::Band zone, float value);
    void injectPersonalizationBandsBothSides();
    /** A slot of that ear for a compensation band, or -1. */
    int claimBandIndex (bool left);
    void clearOurManagedBands();
    void persistPersonalizationSlots();
    void restoreHeadphoneAfterHearingTest();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    /** The panel row wraps to two rows only where each plot keeps at least this height. */
    static constexpr int minimumWrappedPlotHeight = 100;

    // State, read by the hosts and tests.
    LinkMode getLinkMode() const { return linkMode; }
    bool isLinkStateLoaded() const { return linkStateLoaded; }
    bool isLeftActive() const { return leftActive; }
    const EQSlotRecord& getSlotRecord (bool left, int slot) const { return (left ? leftSlots : rightSlots)[(size_t) slot]; }
    const juce::String& getAppliedHearingProfile() const { return personalization->getAppliedProfileName(); }
    float getLowZoneMaximum() const { return personalization->getZoneMaxima().low; }
    float getHighZoneMaximum() const { return personalization->getZoneMaxima().high; }
    bool isProfileReloadInProgress() const { return personalization->isReloading(); }
    bool wasHearingWarningShown() const { return hearingWarningShown; }
    bool wasDifferentialWarningShown() const { return differentialWarningShown; }
    bool isTicking() const { return isTimerRunning(); }
    juce::Rectangle<float> getGuideCaptionArea() const { return guideCaptionArea; }

    // Children.
    HeadsetHeadphoneEQPlotLeft& getLeftPlot() { return *leftPlot; }
    HeadsetHeadphoneEQPlotRight& getRightPlot() { return *rightPlot; }
    HeadsetHeadphonesEQDragControlLeft& getLeftHandle (int slot) { return *leftHandles[slot]; }
    HeadsetHeadphonesEQDragControlRight& getRightHandle (int slot) { return *rightHandles[slot]; }
    olvex::IHeadphoneLoopbackCapture* getLoopbackCapture() const { return loopbackCapture.get(); }
    SubwooferPanel& getSubwooferPanel() { return *subwooferPanel; }
    HeadsetHeadphoneEQLevelsPanel& getLevelsPanel() { return *levelsPanel; }
    /** Null unless a Mic or Studio was present at construction. */
    HeadsetHeadphoneEQAmpPowerPanel* getAmpPowerPanel() { return ampPowerPanel.get(); }
    HeadsetHeadphoneEQBalancePanel& getBalancePanel() { return *balancePanel; }
    HeadsetHeadphoneEQStereoMonoToggle& getStereoMonoToggle() { return *stereoMonoToggle; }
    OlvexEQModeToggle& getLaneModeToggle() { return *laneModeToggle; }
    HeadsetHeadphonesEQPresetPanel& getPresetPanel() { return *presetPanel; }
    HeadsetHeadphonePersonalizationPanel& getPersonalizationPanel() { return *personalizationPanel; }
    HeadsetHearingCurvePanel& getHearingCurvePanel() { return *hearingCurvePanel; }
    HeadsetBinauralPersonalizationContainerPanel& getBinauralPanel() { return *binauralPanel; }
    HeadsetHeadphonesUILinkButton& getLinkButton() { return *linkButton; }
    HeadsetHeadphonesEQControlPanel& getBandEditor() { return *bandEditor; }
    HeadsetHeadphoneEQContainerPanel& getEditorContainer() { return *editorContainer; }

private:
    friend struct HeadsetHeadphoneEQUITestAccess;

    void timerCallback() override;

    /** A handle of that ear was selected, dragged, reshaped or reset. */
    void handleChanged (HeadsetHeadphonesEQDragControl& handle, bool left);
    /** A click on an empty place of that ear's plot. */
    void plotClicked (bool left);
    HeadsetHeadphoneEQPlot& plotOf (bool left) const;

    /** Runs after the user edited the bound band in the band editor. */
    void bandEditedInEditor();
    /** Lane mode m on both plots, and into the settings. */
    void laneModeChanged (int mode);

    /** The slot of a band on its ear, or -1. */
    int leftSlotOf (const IControlData* band) const;
    int rightSlotOf (const IControlData* band) const;
    HeadsetHeadphonesEQControlData& bandAt (bool left, int slot) const;
    HeadsetHeadphonesEQDragControl& handleAt (bool left, int slot) const;
    EQSlotRecord& recordAt (bool left, int slot) { return (left ? leftSlots : rightSlots)[(size_t) slot]; }
    /** Neither ear's record of the slot is personalisation, neither handle is managed. */
    bool isSlotFreeOfPersonalisation (int slot) const;
    /** The first selected handle, left ear first, or null. */
    HeadsetHeadphonesEQDragControl* firstSelectedHandle() const;
    void clearFollower (bool left, int slot);
    void refreshCaptions();
    void refreshAddButtonColour();
    void refreshRemoveButtonColour();
    /** The hearing warning for a band's gain, once until the next show or "Add Band". */
    void maybeShowHearingWarning (float gain);
    void showToast (const juce::String& text);
    /** Writes a band {type, frequency, gain, Q} and enables it on one ear's slot. */
    void writeBand (bool left, int slot, unsigned type, float hz, float gain, float q);
    void linkFlagToDevice();

    // Hearing personalisation's share of construction, show, hide and the tick.
    void createPersonalization();
    void reapplyPersistedHearingProfile();
    void reinjectLostPersonalizationBands();
    void hearingTestTick();
    void releaseHearingTest();

    std::shared_ptr<HeadsetParameterInterface>& device;
    CustomLookAndFeel* lookAndFeel;

    std::unique_ptr<EQPlotCalculator> calculator;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlLeft> leftHandles;
    juce::OwnedArray<HeadsetHeadphonesEQDragControlRight> rightHandles;
    // The plots' views of the handle lists.
    juce::Array<HeadsetHeadphonesEQDragControlLeft*> leftHandleList;
    juce::Array<HeadsetHeadphonesEQDragControlRight*> rightHandleList;
    std::unique_ptr<HeadsetHeadphoneEQPlotLeft> leftPlot;
    std::unique_ptr<HeadsetHeadphoneEQPlotRight> rightPlot;
    std::unique_ptr<olvex::IHeadphoneLoopbackCapture> loopbackCapture;
    std::unique_ptr<SubwooferPanel> subwooferPanel;
    std::unique_ptr<HeadsetHeadphoneEQLevelsPanel> levelsPanel;
    std::unique_ptr<HeadsetHeadphoneEQAmpPowerPanel> ampPowerPanel;
    std::unique_ptr<HeadsetHeadphoneEQBalancePanel> balancePanel;
    std::unique_ptr<HeadsetHeadphoneEQStereoMonoToggle> stereoMonoToggle;
    std::unique_ptr<OlvexEQModeToggle> laneModeToggle;
    std::unique_ptr<HeadsetHeadphonesEQPresetPanel> presetPanel;
    std::unique_ptr<HeadsetHearingCurvePanel> hearingCurvePanel;
    std::unique_ptr<HeadsetHeadphonePersonalizationPanel> personalizationPanel;
    std::unique_ptr<HeadsetBinauralPersonalizationContainerPanel> binauralPanel;
    std::unique_ptr<HeadsetHeadphonesUILinkButton> linkButton;
    std::unique_ptr<HeadsetHeadphonesEQControlPanel> bandEditor;
    std::unique_ptr<HeadsetHeadphoneEQContainerPanel> editorContainer;

    juce::Rectangle<float> guideCaptionArea;

    LinkMode linkMode = LinkMode::linked;
    bool linkStateLoaded = false;
    bool leftActive = true;

    EQSlotRecords leftSlots {}, rightSlots {};
    /** What the personalisation sees of the page. */
    class PersonalizationPage : public HearingPersonalization::Page
    {
    public:
        explicit PersonalizationPage (HeadsetHeadphoneEQUI& p) : page (p) {}
        void updateEqDragControlArray() override;
        void setGhostBands (HearingPersonalization::Ear, const juce::Array<HearingCompensationBand>&) override;
        void setCurrentBands (HearingPersonalization::Ear, const juce::Array<HearingCompensationBand>&) override;
        HeadsetHeadphonePersonalizationPanel* getPersonalizationPanel() override;
        HeadsetHeadphoneEQBalancePanel* getBalancePanel() override;
        bool hasHearingProfilePicker() override;
        void selectHearingProfileFile (const juce::String& fileName) override;

    private:
        HeadsetHeadphoneEQPlot* plotOf (HearingPersonalization::Ear) const;
        HeadsetHeadphoneEQUI& page;
    } personalizationPage { *this };
    /** The applied profile, zone maxima, reload flag and what a hearing test holds. */
    std::unique_ptr<HearingPersonalization> personalization;

    bool hearingWarningShown = false;
    bool differentialWarningShown = false;
    bool binding = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneEQUI)
};
