#pragma once

#include "ui/OlvexRoundIconButton.h"

/** Round video button: opens `url` in the default browser when it is not empty, through the
    system opener with the address as one argument (never a shell). */
class OlvexYoutubeButton : public OlvexRoundIconButton
{
public:
    OlvexYoutubeButton();
    ~OlvexYoutubeButton() override;

    juce::URL url;

protected:
    void clicked() override;
};
