#pragma once

#include <JuceHeader.h>

#include "mixer/MixerRecords.h"
#include "mixerpages/MixDeviceUIInterfaces.h"

#include <memory>

/** The coloured bar in the header of a knob strip: shows the strip's colour; a right click offers
    a new colour (or a reset to the strip's default), a double click opens the colour selector. */
class MixerColourBarComponent : public juce::Component,
                                public juce::ChangeListener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void colourBarColourChanged() = 0;
    };

    static constexpr juce::uint32 buttonMutedColour = 0xffff0000;

    /** The pane and listener may be null. */
    MixerColourBarComponent (ITitleSourceColourPaneChangeListener* titlePane, Listener* listener, std::shared_ptr<faderData> fader);

    void setDefaultColour (juce::Colour c);
    /** The device screen's pane of the knob the strip is bound to; null when unbound. */
    void setTitleSourceColourPaneListener (ITitleSourceColourPaneChangeListener* pane) noexcept { titlePane = pane; }
    ITitleSourceColourPaneChangeListener* getTitleSourceColourPaneListener() const noexcept { return titlePane; }
    /** Red while the strip's mute button is on, else the chosen colour. */
    juce::Colour getColour() const;

    void showColourSelector();

    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    friend struct MixerColourBarTestAccess;

    void colourChosen (juce::Colour c);
    /** 1 "Choose Colour...", 2 "Reset to Default Colour". */
    void menuResult (int result);

    juce::Colour colour;
    juce::Colour defaultColour;
    bool hasDefaultColour = false;
    Listener* listener;
    ITitleSourceColourPaneChangeListener* titlePane;
    juce::Rectangle<int> selectorBounds { 0, 0, 100, 100 };
    std::shared_ptr<faderData> fader;

    JUCE_DECLARE_NON_COPYABLE (MixerColourBarComponent)
};
