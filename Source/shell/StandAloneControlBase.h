#pragma once

#include <JuceHeader.h>
#include "shell/HardwareIconButton.h"
#include "shell/ShellGlyphs.h"

#include <memory>

/** A control of the hardware selection bar that is not a device: one round button in the place of
    a device icon (the Mixer and Settings controls). Message thread. */
class StandAloneControlBase : public juce::Component,
                              public juce::Button::Listener
{
public:
    /** Implemented by the bar. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The button was off and is now on. */
        virtual void standAloneControlButtonPressed (StandAloneControlBase* control) = 0;
        /** The button was already on. */
        virtual void standAloneControlReclicked (StandAloneControlBase* control) = 0;
    };

    ~StandAloneControlBase() override;

    HardwareIconButton& getButton() { return *button; }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void buttonClicked (juce::Button*) override;

protected:
    StandAloneControlBase (const juce::String& buttonName, olvex::ShellGlyph glyph, olvex::ShellGlyph activeGlyph,
                           const juce::String& tooltip, Listener* listener);

private:
    std::unique_ptr<HardwareIconButton> button;
    Listener* const listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandAloneControlBase)
};

/** Opens the mixing page; inner button "standAloneMixerButton". */
class StandAloneMixerButton : public StandAloneControlBase
{
public:
    explicit StandAloneMixerButton (Listener* listener);
    static inline const juce::String buttonName { "standAloneMixerButton" };
};

/** Opens the application settings page; inner button "standAloneSettingsButton". */
class StandAloneSettingsButton : public StandAloneControlBase
{
public:
    explicit StandAloneSettingsButton (Listener* listener);
    static inline const juce::String buttonName { "standAloneSettingsButton" };
};
