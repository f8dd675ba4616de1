#pragma once

#include <JuceHeader.h>

/** A one-line label that may be narrower than its text (a name in a narrow panel): while the
    text is cut to fit, its tooltip is the whole text; while it fits, the tooltip set on it. */
class CutTextLabel : public juce::Label
{
public:
    using juce::Label::Label;

    /** True while the text is wider than the space the look and feel draws it in. */
    bool isTextCut();

    juce::String getTooltip() override;
};
