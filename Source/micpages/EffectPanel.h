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

    /** The least width at which the panel, this high, reads whole: its title on one line beside
        its help button (the page shares a narrow row by it). */
    virtual int narrowestWidth (int height) const;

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
    /** The square control size and its top that layoutColumns gives a panel of this size. */
    static Column columnFor (int w, int h);

    /** Whether the title's one line fits beside the help button at this width. */
    bool titleFitsOneLine (int w) const;
    /** The title over the whole panel, or centred left of the help button where a line would
        run under it. */
    void placeTitle (int y, int height);

private:
    int titleTextWidth (const juce::String& text) const;

    const juce::String oneLineTitle;
    const char* registryName;
    const char* helpScene;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};
} // namespace olvex::micpages
