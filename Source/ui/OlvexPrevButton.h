#pragma once

#include "ui/OlvexRoundIconButton.h"

/** Round button: a filled disc with a left-pointing arrow cut out. */
class OlvexPrevButton : public OlvexRoundClickButton
{
public:
    OlvexPrevButton();
    ~OlvexPrevButton() override;
};
