#pragma once

#include "ui/OlvexRoundIconButton.h"

/** Round button: a filled disc with a right-pointing arrow cut out. */
class OlvexNextButton : public OlvexRoundClickButton
{
public:
    OlvexNextButton();
    ~OlvexNextButton() override;
};
