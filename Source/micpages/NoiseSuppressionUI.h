#pragma once

#include "micpages/SliderLookAndFeel.h"
#include "ui/OlvexQuestionmarkButton.h"
#include "ui/OlvexToggleButton.h"
#include "ui/SimpleButton.h"

#include "common/OrderedListenerList.h"

#include <JuceHeader.h>
#include <functional>
#include <memory>

class Tutorial;

/** The noise-suppression tab's content: the switch, the "Adaptive" or "Snapshot" style, the
    amount, the sensitivity (adaptive) or the take-snapshot button (snapshot), and the input and
    noise spectra of the microphone. It reports each user change to its listeners by id; the
    hosting tab reads the control and writes the device. */
class NoiseSuppressionUI : public juce::Component, public juce::Slider::Listener
{
public:
    enum class ParameterIds
    {
        enable = 0,
        style = 1,
        amount = 2,
        sensitivity = 3
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void noiseSuppressionParameterChanged (ParameterIds id) = 0;
    };

    /** "Take Snapshot", with the progress of a running snapshot filled from the left. */
    class SnapshotButton : public juce::Component
    {
    public:
        SnapshotButton();
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        juce::String text { "Take Snapshot" };
        float progress = 0.0f;
        std::function<void()> onClick;
    };

    explicit NoiseSuppressionUI (CustomLookAndFeel* lookAndFeel);
    ~NoiseSuppressionUI() override;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }
    void notifyParameterChanged (ParameterIds id);

    /** Chooses the style; notifies `style` only for sendNotification exactly. */
    void setStyle (bool snapshot, juce::NotificationType notification);

    /** Restyles the controls from enableButton's state; nothing is disabled. */
    void updateEnable();

    /** Sets enableButton's state as the device has it and restyles the controls; sends nothing. */
    void setEnabled (bool on)
    {
        enableButton.on = on;
        enableButton.repaint();
        updateEnable();
    }

    /** One tick of the two 14-band spectra (band powers); the flag turns the noise line yellow. */
    void update (const float* inputSpectrum, const float* noiseSpectrum, int bandCount, bool highlight);

    void setSnapshotButtonText (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    /** The path of 14 band powers, in fractions of the display (x 0..1, y 0 at 0 dB). */
    static juce::Path generateSpectrumPath (const float* bandPowers);

    static constexpr int bands = 14;

    OlvexToggleButton enableButton;
    juce::Label styleLabel, amountLabel, sensitivityLabel;
    SimpleButton adaptiveStyleButton { "Adaptive" }, snapshotStyleButton { "Snapshot" };
    juce::Slider amountSlider { "amountSlider" }, sensitivitySlider { "sensitivitySlider" };
    SnapshotButton takeSnapshotButton;
    OlvexQuestionmarkButton helpButton;
    bool snapshotStyle = false;
    std::function<void()> onTakeSnapshot;
    std::shared_ptr<Tutorial> tutorial;

    juce::Rectangle<float> getSpectrumArea() const { return spectrumArea; }

private:
    /** A spectrum path scaled onto the display. */
    juce::Path placed (const juce::Path& fractions) const;

    bool highlightNoise = false;
    juce::Rectangle<float> spectrumArea;
    juce::Path inputSpectrumPath, noiseSpectrumPath;
    olvex::OrderedListenerList<Listener> listeners;
    SliderLookAndFeel sliderLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoiseSuppressionUI)
};
