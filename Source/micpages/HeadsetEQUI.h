#pragma once

#include "headset/HeadsetParameterInterface.h"
#include "micpages/BassEnhancePanel.h"
#include "micpages/DeesserPanel.h"
#include "micpages/EQPlotCalculator.h"
#include "micpages/ExciterPanel.h"
#include "micpages/HeadsetEQDragControl.h"
#include "micpages/HeadsetEQPlot.h"
#include "micpages/HeadsetEQPreset.h"
#include "micpages/HeadsetEQPresetsPanel.h"
#include "micpages/HeadsetHeadphoneEQContainerPanel.h"
#include "micpages/HeadsetHeadphonesEQControlPanel.h"
#include "micpages/IEQFftSource.h"
#include "ui/EQTutorialInterface.h"
#include "ui/OlvexMicEQModeToggle.h"
#include "ui/OlvexQuestionmarkButton.h"

#include <JuceHeader.h>
#include <array>
#include <memory>

class CustomLookAndFeel;
class Tutorial;

/** The voice EQ page: the nine-band EQ of the microphone chain as a graph with a handle per
    band over the live microphone spectrum, the band editor, the voice presets, the guide lanes'
    voice range, and the de-esser, bass-enhance and exciter panels. It is written against the
    headset numbering: a headset page hands it the headset itself, a Mic or Studio page a
    MicVoiceEQParameterAdapter. It refers to the owner's device variable, so it always sees the
    device shown now (none: it reads zeros and writes nothing). Message thread. */
class HeadsetEQUI : public juce::Component,
                    public HeadsetEQPlot::Listener,
                    public EQTutorialInterface,
                    public HeadsetHeadphonesEQControlPanel::Listener
{
public:
    /** Band b's colour, also the headphone EQ's. */
    static const std::array<juce::uint32, 9> argbColourTable;

    /** The frequencies that mark the bass-enhance range of each style 0..3 on the plot. */
    struct BassEnhanceRange
    {
        float lowHz, highHz;
    };
    static const std::array<BassEnhanceRange, 4> bassEnhanceStyleLUT;

    HeadsetEQUI (std::shared_ptr<HeadsetParameterInterface>& device, IEQFftSource* source, CustomLookAndFeel* lookAndFeel);
    ~HeadsetEQUI() override;

    /** The owner's tick: the bass-enhance and exciter activity for the curve's decorations;
        refreshes the curve and the spectrum. */
    void update (float bassAmplitude, float exciterAmplitude);

    /** The tutorial for the help buttons of the page and its three effect panels. */
    void setTutorial (std::shared_ptr<Tutorial> tutorial);

    /** Refreshes the EQ mode; the page always selects the advanced mode. */
    void setAdvancedEQ (bool) override;
    juce::Array<juce::Component*> getDragControlArray() override;
    bool isHeadset() const override { return true; }

    void addBandButtonClicked() override;
    void removeBandButtonClicked() override;
    void eqDragControlChanged (HeadsetEQDragControl* control) override;

    /** Re-reads every band and brings handles, selection, editor, buttons, curve and preset
        combo in step. */
    void updateEqDragControlArray();
    /** Names the preset the device's bands match exactly, else "Select EQ Preset". */
    void updatePresetsComboBox();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** The smallest grid index whose frequency is above hz, 400 when none is. */
    static int gridIndexOf (float hz);

    HeadsetEQPlot& getPlot() { return *plot; }
    juce::ComboBox& getPresetsComboBox() { return *presetsCombo; }
    OlvexMicEQModeToggle& getVoiceModeToggle() { return *voiceModeToggle; }
    HeadsetHeadphonesEQControlPanel& getBandEditor() { return *bandEditor; }
    HeadsetHeadphoneEQContainerPanel& getEditorContainer() { return *editorContainer; }
    DeesserPanel& getDeesserPanel() { return *deesserPanel; }
    BassEnhancePanel& getBassEnhancePanel() { return *bassEnhancePanel; }
    ExciterPanel& getExciterPanel() { return *exciterPanel; }
    OlvexQuestionmarkButton& getHelpButton() { return *helpButton; }
    HeadsetEQDragControl& getHandle (int band) { return *handles[band]; }
    juce::Rectangle<float> getGuideArea() const { return guideArea; }

private:
    void refreshMode();
    void voiceModeChanged (int mode);
    void applyChosenPreset();
    void reloadEffectPanels();
    void selectOnly (HeadsetEQDragControl* control);
    void recolourRemoveButton();
    void recolourAddButton();
    void setBassStyleMarks (int style);

    std::shared_ptr<HeadsetParameterInterface>& device;
    IEQFftSource* spectrumSource;
    CustomLookAndFeel* lookAndFeel;
    EQPlotCalculator calculator;
    juce::OwnedArray<HeadsetEQDragControl> handles;
    std::unique_ptr<HeadsetEQPlot> plot;
    std::unique_ptr<juce::Label> presetsLabel;
    std::unique_ptr<juce::ComboBox> presetsCombo;
    std::unique_ptr<OlvexMicEQModeToggle> voiceModeToggle;
    juce::Rectangle<float> guideArea;
    std::unique_ptr<HeadsetHeadphonesEQControlPanel> bandEditor;
    std::unique_ptr<DeesserPanel> deesserPanel;
    std::unique_ptr<BassEnhancePanel> bassEnhancePanel;
    std::unique_ptr<ExciterPanel> exciterPanel;
    std::unique_ptr<OlvexQuestionmarkButton> helpButton;
    std::unique_ptr<HeadsetEQPresetsPanel> presetsPanel;
    std::unique_ptr<HeadsetHeadphoneEQContainerPanel> editorContainer;
    juce::OwnedArray<HeadsetEQPreset> presets;
    std::shared_ptr<Tutorial> tutorial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetEQUI)
};
