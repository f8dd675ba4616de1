#pragma once

#include "ui/OlvexPot.h"
#include "ui/OlvexQuestionmarkButton.h"

#include <JuceHeader.h>
#include <functional>
#include <memory>

class CustomLookAndFeel;
class Tutorial;

namespace olvex::micpages
{
/** What the de-esser, bass-enhance and exciter panels share: the rounded frame, a title, an
    amount knob whose changes call onAmountChanged, and a help button that opens the panel's
    tutorial scene. They never talk to a device: the voice EQ page installs the callbacks and
    writes the parameters. */
class EffectPanel : public juce::Component, public OlvexPot::Listener
{
public:
    ~EffectPanel() override;

    void paint (juce::Graphics&) override;
    void olvexPotValueChanged (OlvexPot*) override;

    /** The title row of the two-column panels: min(H / 5, 20), half as high again when narrow. */
    static int titleHeightFor (int w, int h);

    OlvexPot amountPot;
    juce::Label titleLabel;
    OlvexQuestionmarkButton helpButton;
    std::shared_ptr<Tutorial> tutorial;
    std::function<void()> onAmountChanged;

protected:
    /** Builds the common children; registers the panel with the tutorial under its name. */
    EffectPanel (double amountMaximum, const char* registryName, const char* titleName, const char* title,
                 const char* helpScene);
    void initializeComponents (CustomLookAndFeel* lookAndFeel);

    /** Places the two bottom captions and returns the square control size and its top for the
        two-column panels. */
    struct Column
    {
        int size, top;
    };
    Column layoutColumns (juce::Label& leftCaption, juce::Label& rightCaption);

private:
    const char* registryName;
    const char* helpScene;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};
} // namespace olvex::micpages
