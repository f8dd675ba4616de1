#pragma once

#include <JuceHeader.h>

class CustomLookAndFeel;

/** The framed "Binaural Personalization" box of the headphone EQ page: the hearing-profile picker
    on the left and the personalisation knobs on the right, split by a thin divider. The page owns
    both children; the panel only lays them out. Message thread. */
class HeadsetBinauralPersonalizationContainerPanel : public juce::Component
{
public:
    explicit HeadsetBinauralPersonalizationContainerPanel (CustomLookAndFeel* lookAndFeel);
    ~HeadsetBinauralPersonalizationContainerPanel() override;

    /** Shows the two children (either may be null), never taking ownership, and lays them out. */
    void setContentPanels (juce::Component* left, juce::Component* right);

    /** The left child's width and the divider's x, set by the page before it lays the panel out. */
    int dividerX = 120;

    /** The divider for a panel width: the left column keeps 183 of every 313 px past the divider. */
    static int dividerFor (int width) { return (std::max (width, 1) - 1) * 183 / 313; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::Label& getTitle() const noexcept { return titleLabel; }

private:
    juce::Label titleLabel;
    juce::Component* hearingCurvePanel = nullptr;
    juce::Component* personalizationPanel = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsetBinauralPersonalizationContainerPanel)
};
