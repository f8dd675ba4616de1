#pragma once

#include "ui/OlvexPot.h"

#include <JuceHeader.h>
#include <memory>

class CustomLookAndFeel;

/** The bass-extension knob, 0 to 100 % in steps of 10, reported to the listener as 0 to 10. The
    editor sets the knob without notification when the device reports a new amount. Message
    thread. */
class SubwooferPanel : public juce::Component, public OlvexPot::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void subWooferAmountChanged (const float& amount) = 0;
    };

    SubwooferPanel (CustomLookAndFeel* lookAndFeel, Listener* listener);
    ~SubwooferPanel() override;

    void olvexPotValueChanged (OlvexPot* knob) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label& getCaption() { return *caption; }

    std::unique_ptr<OlvexPot> knob;

private:
    std::unique_ptr<juce::Label> caption;
    Listener* listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubwooferPanel)
};
