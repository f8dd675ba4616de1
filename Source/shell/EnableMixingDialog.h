#pragma once

// The body of the "OLVEX Mixing Suite" window the Mixer control offers when nothing mixes. The
// device mixer pages bring the real body; until then this one offers the same choice.

#include <JuceHeader.h>

class EnableMixingDialogContent : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void enableMicOrStudioMixing() {}
    };

    explicit EnableMixingDialogContent (Listener& listener);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton enableButton { "Enable" }, learnMoreButton { "Learn More" };
    juce::Label line1 { "enableMixLine1", "Do you want to enable the OLVEX Mixing Suite?" };
    juce::Label line2 { "enableMixLine2", "Doing so will enable additional audio devices on your computer." };
};
