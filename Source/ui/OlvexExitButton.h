#pragma once

#include "ui/OlvexRoundIconButton.h"

/** Round button: a filled disc with an X cut out. */
class OlvexExitButton : public OlvexRoundClickButton
{
public:
    OlvexExitButton();
    ~OlvexExitButton() override;
};
