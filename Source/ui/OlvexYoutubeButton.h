#pragma once

#include "ui/OlvexRoundIconButton.h"
#include "ui/WebAddress.h"

/** Round video button: opens `url` in the default browser when it is not empty. */
class OlvexYoutubeButton : public OlvexRoundIconButton
{
public:
    OlvexYoutubeButton();
    ~OlvexYoutubeButton() override;

    juce::URL url;

    /** Opens the link; replaceable so tests need no browser. */
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& u) { openWebAddress (u.toString (true)); };

protected:
    void clicked() override;
};
