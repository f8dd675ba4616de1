#pragma once

#include <JuceHeader.h>
#include "shell/EnableMixingDialog.h"

class CustomLookAndFeel;

/** The body of the "OLVEX Mixing Suite" window the Mixer control offers while nothing mixes: two
    lines, "Enable" (tells the shell to switch mixing on) and "Learn More" (opens the setting
    "mixingSuiteAddress" in the browser). The shell builds, shows and removes it. Message thread. */
class EnableMixerDialogComponent : public juce::Component, public juce::Button::Listener
{
public:
    // The shell implements it, so it lives a floor below.
    using Listener = EnableMixingDialogContent::Listener;

    EnableMixerDialogComponent (CustomLookAndFeel* lookAndFeel, Listener& listener);
    ~EnableMixerDialogComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The address "Learn More" opens: the setting "mixingSuiteAddress" (a placeholder page until
        it names the maker's). */
    static juce::String getLearnMoreAddress();

private:
    friend struct EnableMixerDialogTestAccess;

    juce::Label firstLine { "enableMixLine1", "Do you want to enable the OLVEX Mixing Suite?" };
    juce::Label secondLine { "enableMixLine2", "Doing so will enable additional audio devices on your computer." };
    juce::TextButton enableButton { "Enable", "Enable the OLVEX mixing suite" };
    juce::TextButton learnMoreButton { "Learn More", "Learn more about OLVEX mixing" };
    Listener& listener;
    CustomLookAndFeel* lookAndFeel;
};
