#pragma once

#include "micpages/SliderLookAndFeel.h"
#include "ui/OlvexQuestionmarkButton.h"
#include "ui/OlvexToggleButton.h"
#include "ui/SimpleButton.h"
#include "ui/TextSlider.h"

#include <JuceHeader.h>
#include <memory>

class Tutorial;

namespace olvex::micpages
{
/** What the expander and compressor panels share: the switch, the Simple and Advanced modes,
    the threshold, the amount that stands for the ratio in Simple mode, the ratio, attack and
    release of Advanced mode, and the help button. A panel maps each change to its own ids. */
class DynamicsPanel : public juce::Component, public juce::SliderListener<juce::Slider>, public TextSlider::Listener
{
public:
    /** The controls a change can come from, in the order both panels number them. */
    enum class Control
    {
        enable,
        threshold,
        makeupGain,
        mode,
        ratio,
        attack,
        release
    };

    /** The strip over the level display through which the threshold marker is dragged. */
    class ThresholdControl;

    struct Ranges
    {
        double thresholdMinimum, ratioMaximum;
        const char* amountCaption;
        const char* helpScene;
    };

    DynamicsPanel (CustomLookAndFeel* lookAndFeel, Ranges ranges);
    ~DynamicsPanel() override;

    /** Shows one mode's controls; notifies `mode` when asked to. */
    void setMode (bool advanced, juce::NotificationType notification);

    /** Recolours the controls from enableButton's state; sends nothing. */
    void updateEnable();

    /** Sets enableButton's state as the device has it and recolours the controls; sends nothing. */
    void setEnabled (bool on)
    {
        enableButton.on = on;
        enableButton.repaint();
        updateEnable();
    }

    void sliderValueChanged (juce::Slider*) override;
    void textSliderValueChanged (TextSlider*) override;

    OlvexToggleButton enableButton;
    SimpleButton simpleButton { "Simple" }, advancedButton { "Advanced" };
    TextSlider thresholdSlider, ratioSlider, attackSlider, releaseSlider;
    juce::Slider amountSlider { "amountSlider" };
    juce::Label thresholdLabel, amountLabel, ratioLabel, attackLabel, releaseLabel;
    OlvexQuestionmarkButton helpButton;
    bool advancedMode = false;
    std::shared_ptr<Tutorial> tutorial;

protected:
    /** Tells the panel's listeners. */
    virtual void report (Control control) = 0;
    /** The ratio the amount slider stands for. */
    virtual double ratioForAmount (float amount) const = 0;
    /** The panel's own part of updateEnable. */
    virtual void enableChanged (bool on) = 0;

    /** Places a Simple mode area (caption over the amount slider) and an Advanced one (three
        captioned rows of 30) from y, both starting there; heights shrink to what is left. */
    void placeModeAreas (int x, int y, int captionWidth, int amountWidth, int advancedCaptionWidth, int sliderX,
                         int sliderWidth, int heightLeft);

    /** The text-box look of an owned juce slider: its value box beside or below it. */
    void setValueBox (juce::Slider& slider, juce::Slider::TextEntryBoxPosition position, int width);

    SliderLookAndFeel sliderLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicsPanel)
};
} // namespace olvex::micpages
