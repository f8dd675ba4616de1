#pragma once

#include "ui/OlvexRoundIconButton.h"

/** Round button: a filled disc with a question mark cut out. */
class OlvexQuestionmarkButton : public OlvexRoundClickButton
{
public:
    OlvexQuestionmarkButton();
    ~OlvexQuestionmarkButton() override;
};
