#pragma once

#include "parameters/ParameterWord.h"

#include <functional>

/** One entry of a model's address map: the word that holds a device parameter inside the same
    model, and the function that re-saves that word's section, set or band after it changed. */
struct MicValueUpdater
{
    ParameterWord* valuePointer = nullptr;
    std::function<void()> updateFunction;
};
