#pragma once

#include <JuceHeader.h>

class CustomLookAndFeel;

/** A rounded frame holding two panels side by side with a divider between them. The owner sets
    both children, adds them and keeps them: the frame only places them. Message thread. */
class HeadsetHeadphoneEQContainerPanel : public juce::Component
{
public:
    explicit HeadsetHeadphoneEQContainerPanel (CustomLookAndFeel* lookAndFeel);
    ~HeadsetHeadphoneEQContainerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    CustomLookAndFeel* getCustomLookAndFeel() const { return lookAndFeel; }

    juce::Component* leftComponent = nullptr;
    juce::Component* rightComponent = nullptr;
    /** Width of the left column and x of the divider. */
    int splitX = 150;

private:
    CustomLookAndFeel* lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetHeadphoneEQContainerPanel)
};
