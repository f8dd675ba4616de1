#pragma once

#include "micpages/IControlData.h"
#include "ui/OlvexSimpleButton.h"
#include "ui/TextSlider.h"

#include <JuceHeader.h>
#include <array>
#include <functional>
#include <memory>

class CustomLookAndFeel;

/** The editor of the one EQ band selected on a plot: its filter type as six icon buttons, its
    frequency, gain and Q as text sliders, and "Add Band" / "Remove Band", whose clicks go to the
    owner. It knows nothing of devices: every edit goes into the bound band, which writes its
    device itself. Unbound (or bound to a disabled band) it greys its controls and keeps showing
    the last values. Message thread. */
class HeadsetHeadphonesEQControlPanel : public juce::Component, public TextSlider::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void addBandButtonClicked() = 0;
        virtual void removeBandButtonClicked() = 0;
    };

    static constexpr int numTypeButtons = 6;

    /** The filter type each button writes, by button index. */
    static constexpr std::array<unsigned, numTypeButtons> typeOfButton { 4, 3, 5, 6, 1, 2 };
    /** The button a filter type 0..6 lights; type 0 lights none (its entry is not used). */
    static constexpr std::array<int, 7> buttonOfType { 0, 4, 5, 1, 0, 2, 3 };

    HeadsetHeadphonesEQControlPanel (Listener* listener, CustomLookAndFeel* lookAndFeel);
    ~HeadsetHeadphonesEQControlPanel() override;

    /** Binds the band (null: none) and shows it. Owners call it after every change they made to
        the band themselves. */
    void setEQControlData (IControlData* band);
    IControlData* getEQControlData() const { return band; }

    void textSliderValueChanged (TextSlider* slider) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Run after the user changed the bound band's type, frequency, gain or Q here. */
    std::function<void()> onBandChanged;
    /** The panel paints its own rounded frame; owners that frame it switch this off. */
    bool drawBackground = true;

    juce::DrawableButton& getTypeButton (int index) { return *typeButtons[(size_t) index]; }
    TextSlider& getFrequencySlider() { return *frequencySlider; }
    TextSlider& getGainSlider() { return *gainSlider; }
    TextSlider& getQSlider() { return *qSlider; }
    OlvexSimpleButton& getAddButton() { return *addButton; }
    OlvexSimpleButton& getRemoveButton() { return *removeButton; }
    juce::Label& getFrequencyCaption() { return *frequencyCaption; }
    juce::Label& getGainCaption() { return *gainCaption; }
    juce::Label& getQCaption() { return *qCaption; }
    float getFirstDividerX() const { return firstDividerX; }
    float getSecondDividerX() const { return secondDividerX; }

private:
    void typeButtonClicked (int index);
    void showDisabled();

    std::unique_ptr<OlvexSimpleButton> addButton, removeButton;
    std::array<std::unique_ptr<juce::DrawableButton>, numTypeButtons> typeButtons;
    std::unique_ptr<TextSlider> frequencySlider, gainSlider, qSlider;
    std::unique_ptr<juce::Label> frequencyCaption, gainCaption, qCaption;
    juce::Rectangle<float> addBacking, removeBacking;
    float firstDividerX = 0.0f, secondDividerX = 0.0f, dividerTop = 0.0f, dividerBottom = 0.0f;
    IControlData* band = nullptr;
    Listener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphonesEQControlPanel)
};
