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

    /** The least width at this height that holds both captions whole at their font, side by
        side; the page gives the selector at least this. */
    int widthForCaptions (int height) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Frame
    {
        int m, W, H, t;
    };
    static Frame frameFor (int width, int height);
    Frame frame() const { return frameFor (getWidth(), getHeight()); }
    /** The captions' font for a frame's caption band t. */
    juce::Font captionFont (int t) const;

    juce::Button* personalButton = nullptr;
    juce::Button* audienceButton = nullptr;
    bool personalMixActive = true;
    CustomLookAndFeel* look;

    JUCE_DECLARE_NON_COPYABLE (MixSelectorUI)
};
