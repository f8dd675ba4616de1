#pragma once

#include <JuceHeader.h>

#include "ui/CustomLookAndFeel.h"

/** The two monitor toggles side by side, under the captions "Personal" and "Audience"; the
    caption of the monitored mix is lit. It adopts the two panels' own toggle buttons, which stay
    owned by their panels. Message thread. */
class MixSelectorUI : public juce::Component
{
public:
    static constexpr juce::uint32 buttonBackground = 0xff272629;

    explicit MixSelectorUI (CustomLookAndFeel* lookAndFeel = nullptr);
    ~MixSelectorUI() override;

    /** Makes both buttons children of this selector (out of their panels). */
    void adoptMixButtons (juce::Button* personal, juce::Button* audience);

    /** Set by the page: the monitored output is the personal mix. */
    void setPersonalMixActive (bool personal);
    bool isPersonalMixActive() const noexcept { return personalMixActive; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Frame
    {
        int m, W, H, t;
    };
    Frame frame() const;

    juce::Button* personalButton = nullptr;
    juce::Button* audienceButton = nullptr;
    bool personalMixActive = true;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (MixSelectorUI)
};
